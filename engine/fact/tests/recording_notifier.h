// A progress notifier that records every report; a ping sees a cancel request when one is
// pending.
#ifndef ORVIK_ENGINE_FACT_TESTS_RECORDING_NOTIFIER_H
#define ORVIK_ENGINE_FACT_TESTS_RECORDING_NOTIFIER_H

#include "engine/fact/request/progress.h"

#include <ostream>
#include <string>
#include <vector>

namespace orvik::test {

struct Report {
    int percent;
    std::wstring phase;
    std::wstring text;
    bool operator==(const Report&) const = default;
};

inline void PrintTo(const Report& r, std::ostream* out)
{
    *out << r.percent << " '" << std::string(r.phase.begin(), r.phase.end()) << "' '"
         << std::string(r.text.begin(), r.text.end()) << "'";
}

// Records every report; a ping sees a cancel request when one is pending.
class RecordingNotifier : public zeltMSCV2::NotifyMSCV2 {
public:
    using zeltMSCV2::NotifyMSCV2::NotifyMSCV2;

    void ping_for_cancels() override
    {
        ++pings;
        if (cancelPending)
            zeltMSCV2::execute_statusMSCV2::cancel();
    }
    void send_progress(double percentage, std::wstring phase, std::wstring text) override
    {
        reports.push_back({static_cast<int>(percentage), phase, text});
    }

    std::vector<int> Percents() const
    {
        std::vector<int> out;
        for (const Report& r : reports)
            out.push_back(r.percent);
        return out;
    }

    std::vector<Report> reports;
    int pings = 0;
    bool cancelPending = false;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_RECORDING_NOTIFIER_H

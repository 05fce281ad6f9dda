// Progress and cancellation of a fact-generation request.
//
// NotifyMSCV2 turns the run over all (period, scenario) pairs into one percentage from 0 to 100:
// each pair runs through a fixed list of weighted phases, and each phase through heartbeats of
// which it expects a number. A report goes out (send_progress) whenever the whole percentage or
// the text changes, or when forced; a heartbeat that reports also looks for a cancel request
// (ping_for_cancels). Both are left to the request driver's notifier.
//
// execute_statusMSCV2 is the process-wide run status: running while a request holds one, cancel
// requested once the notifier saw a cancel request; every later check_for_cancel() then throws
// algo_cancel until the request ends.
#ifndef ORVIK_ENGINE_FACT_REQUEST_PROGRESS_H
#define ORVIK_ENGINE_FACT_REQUEST_PROGRESS_H

#include "engine/report/cancel.h"

#include <list>
#include <string>

namespace zeltMSCV2 {

// One weighted phase of a pair.
class WorkPhaseMSCV2 {
public:
    WorkPhaseMSCV2(const std::wstring& message, double weight) : m_strMessage(message), m_dWeight(weight)
    {
    }

    std::wstring m_strMessage;  // shown with every report of the phase
    double m_dWeight;
    double m_dFraction = 0.0;   // weight / sum of all weights
    double m_dStart = 0.0;      // sum of the fractions of the earlier phases
    double m_dExpected = 0.0;   // heartbeats expected in the phase
    double m_dCount = 0.0;      // heartbeats counted for the current pair
    double m_dNextReport = -1.0; // heartbeat count at which the next report is due
};

class NotifyMSCV2 {
public:
    using phase_iterator = std::list<WorkPhaseMSCV2>::iterator;

    // The five phases of a pair (preparing, loading 10, reducing 30, writing 50, finished), the
    // weights normalised; the first phase is current.
    explicit NotifyMSCV2(unsigned long pairCount);
    NotifyMSCV2(const NotifyMSCV2&) = delete;
    NotifyMSCV2& operator=(const NotifyMSCV2&) = delete;

    // Looks for a cancel request (and calls execute_statusMSCV2::cancel() when there is one).
    virtual void ping_for_cancels() = 0;
    // Sends one report.
    virtual void send_progress(double percentage, std::wstring phaseMessage, std::wstring text) = 0;

    phase_iterator current() { return m_itCurrent; }
    // Starts pair index: every phase's count 0, the first phase current.
    void set_persc(unsigned long index);
    // Announces the current phase's expected heartbeats and reports its start (forced) with the
    // text of message id (none below 1).
    void phase_start(double expected, long id);
    void phase_start(double expected, const std::wstring& text);
    // One heartbeat, with the text of message id (none below 1).
    void heartbeat(long id, bool force);
    void heartbeat(const std::wstring& text, bool force);
    // Reports the fraction of the current phase.
    void progress(double fraction, const std::wstring& text);
    // Reports the current phase complete when it counted a heartbeat.
    void phase_complete(const std::wstring& text);
    // Completes the current phase (when it counted a heartbeat) and makes the next one current.
    // At most four times per pair: the fifth phase has no successor.
    phase_iterator next_phase();
    // Completes the current phase; after the last pair's last phase this reports 100.
    void complete();
    phase_iterator add(double weight, long id);
    phase_iterator add(double weight, const std::wstring& text);
    // The report step; a percentage that is not finite is sent as 2147483647.
    void do_progress(const double& fraction, const std::wstring& text, bool force);
    void verify() {}

    static const std::wstring s_empty;

protected:
    // Not virtual: a notifier is never deleted through this base.
    ~NotifyMSCV2() = default;

    phase_iterator m_itPrepare;
    phase_iterator m_itLoad;
    phase_iterator m_itReduce;
    phase_iterator m_itWrite;
    phase_iterator m_itFinish;
    std::list<WorkPhaseMSCV2> m_lstPhases;
    phase_iterator m_itCurrent;
    std::wstring m_strLastText;
    int m_nLastPercentage = -1000;
    double m_dPairCount;
    double m_dPairIndex = -1.0;
};

class execute_statusMSCV2 {
public:
    // Running for the life of the object.
    execute_statusMSCV2() { s_eCancelStatus = eCmdStatusRunning; }
    ~execute_statusMSCV2() { s_eCancelStatus = eCmdStatusFinished; }
    execute_statusMSCV2(const execute_statusMSCV2&) = delete;
    execute_statusMSCV2& operator=(const execute_statusMSCV2&) = delete;

    static void cancel() { s_eCancelStatus = eCmdStatusCancelRequested; }
    static ECommandStatus status() { return s_eCancelStatus; }
    // Throws algo_cancel once a cancel was requested.
    static void check_for_cancel();

    static ECommandStatus s_eCancelStatus;
};

// The version texts of a file. The version words are never read from the file: every part reads 0.
class file_versionMSCV2 {
public:
    explicit file_versionMSCV2(const std::wstring& file) : m_strFile(file) {}

    std::wstring file() const { return m_strFile; }
    // "%d.%d.%d.%d" of the file version words.
    std::wstring fileVersion() const;
    std::wstring productVersion() const;
    void getFileVer(unsigned long& a, unsigned long& b, unsigned long& c, unsigned long& d) const;
    void getProductVer(unsigned long& a, unsigned long& b, unsigned long& c, unsigned long& d) const;
    // The high and low 16 bits of ms, then of ls.
    static void getVer(unsigned long ms, unsigned long ls, unsigned long& a, unsigned long& b,
                       unsigned long& c, unsigned long& d);

private:
    struct VersionWords {
        unsigned long fileMS = 0;
        unsigned long fileLS = 0;
        unsigned long productMS = 0;
        unsigned long productLS = 0;
    };
    static std::wstring Text(unsigned long ms, unsigned long ls);

    std::wstring m_strFile;
    VersionWords m_oVersion;
    long m_nVersionSize = 0;
};

// 0 when left is a prefix of right, ignoring case; else the difference of the first differing
// characters as they stand.
int cmplefti(const wchar_t* left, const wchar_t* right);

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_REQUEST_PROGRESS_H

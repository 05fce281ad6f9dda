/*
 * Maps the run over all pairs onto one overall percentage and reports it. The constructor
 * normalises the phase weights into fractions and start offsets. Each pair begins with set_persc,
 * and then phase_start, heartbeat, progress, phase_complete, next_phase and complete feed
 * do_progress, which places the current phase's fraction inside the pair and the pair inside the
 * run. Heartbeats are throttled by a per-phase report threshold, and reporting heartbeats also
 * poll for cancels. The file also holds the static cancel check and the splitting of version words
 * into four 16-bit parts.
 */
#include "engine/fact/request/progress.h"

#include "engine/db/string_stream.h"
#include "engine/fact/request/algo_except.h"
#include "engine/foundation/bridge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

namespace zeltMSCV2 {

// The shared empty text that complete() reports with.
const std::wstring NotifyMSCV2::s_empty;
// Finished until an execute_statusMSCV2 object sets it to running, so check_for_cancel() does not
// throw outside a request.
ECommandStatus execute_statusMSCV2::s_eCancelStatus = eCmdStatusFinished;

namespace {

constexpr int kPhaseTextCapacity = 1024;

// The catalogue text of message id; the empty text for an id below 1.
std::wstring PhaseText(long id)
{
    if (id < 1)
        return std::wstring();
    wchar_t buffer[kPhaseTextCapacity];
    return GetMessageText(static_cast<int>(id), buffer, kPhaseTextCapacity);
}

} // namespace

// ---- NotifyMSCV2 -------------------------------------------------------------------------------

NotifyMSCV2::NotifyMSCV2(unsigned long pairCount) : m_dPairCount(static_cast<double>(pairCount))
{
    // Weights 0, 10, 30, 50 and 0 sum to 90, so the fractions are 0, 1/9, 1/3, 5/9 and 0 and the
    // starts are 0, 0, 1/9, 4/9 and 1; the first and last phases move the percentage by nothing.
    m_itPrepare = add(0, 3303);
    m_itLoad = add(10, 3303);
    m_itReduce = add(30, 3304);
    m_itWrite = add(50, 3305);
    m_itFinish = add(0, 3306);
    // One expected heartbeat lets complete() report these two phases, since it reports only when
    // the expected count is positive.
    m_itPrepare->m_dExpected = 1;
    m_itFinish->m_dExpected = 1;
    double sum = 0.0;
    for (const WorkPhaseMSCV2& phase : m_lstPhases)
        sum += phase.m_dWeight;
    double start = 0.0;
    for (WorkPhaseMSCV2& phase : m_lstPhases) {
        phase.m_dFraction = phase.m_dWeight / sum;
        phase.m_dStart = start;
        start += phase.m_dFraction;
    }
    m_itCurrent = m_lstPhases.begin();
}

void NotifyMSCV2::set_persc(unsigned long index)
{
    // Only the pair index and the counts are reset; the last text and the last percentage carry
    // over, so a report identical to the previous one is not resent.
    m_dPairIndex = static_cast<double>(index);
    for (WorkPhaseMSCV2& phase : m_lstPhases)
        phase.m_dCount = 0;
    m_itCurrent = m_lstPhases.begin();
}

void NotifyMSCV2::phase_start(double expected, long id) { phase_start(expected, PhaseText(id)); }

void NotifyMSCV2::phase_start(double expected, const std::wstring& text)
{
    // Expected is set before the forced report because do_progress derives the next report
    // threshold from it.
    m_itCurrent->m_dExpected = expected;
    do_progress(0.0, text, true);
}

void NotifyMSCV2::heartbeat(long id, bool force) { heartbeat(PhaseText(id), force); }

void NotifyMSCV2::heartbeat(const std::wstring& text, bool force)
{
    WorkPhaseMSCV2& phase = *m_itCurrent;
    // The count is raised before the threshold test; m_dNextReport starts at -1, so a phase's
    // first heartbeat reports.
    phase.m_dCount += 1;
    if (phase.m_dCount < phase.m_dNextReport && !force)
        return;
    // Counts beyond the expected number read as 1, and a phase without a positive expected count
    // reads as complete.
    const double f =
        phase.m_dExpected > 0 ? std::min(phase.m_dCount, phase.m_dExpected) / phase.m_dExpected : 1.0;
    do_progress(f, text, force);
    // Cancels are polled only on heartbeats that report, so polling follows the report rate.
    ping_for_cancels();
}

void NotifyMSCV2::progress(double fraction, const std::wstring& text)
{
    do_progress(fraction, text, false);
}

void NotifyMSCV2::phase_complete(const std::wstring& text)
{
    // A phase that counted no heartbeat sends nothing.
    if (m_itCurrent->m_dCount > 0)
        do_progress(1.0, text, false);
}

NotifyMSCV2::phase_iterator NotifyMSCV2::next_phase()
{
    if (m_itCurrent->m_dCount > 0) {
        // Repeats the last text, so the completion report goes out only when the percentage
        // changes.
        const std::wstring last = m_strLastText;
        do_progress(1.0, last, false);
    }
    return ++m_itCurrent;
}

void NotifyMSCV2::complete()
{
    m_itCurrent->m_dCount = m_itCurrent->m_dExpected;
    if (m_itCurrent->m_dExpected > 0)
        do_progress(1.0, s_empty, false);
}

NotifyMSCV2::phase_iterator NotifyMSCV2::add(double weight, long id)
{
    return add(weight, PhaseText(id));
}

NotifyMSCV2::phase_iterator NotifyMSCV2::add(double weight, const std::wstring& text)
{
    // List iterators stay valid as later phases are appended, which the stored phase iterators and
    // m_itCurrent rely on.
    return m_lstPhases.insert(m_lstPhases.end(), WorkPhaseMSCV2(text, weight));
}

void NotifyMSCV2::do_progress(const double& fraction, const std::wstring& text, bool force)
{
    WorkPhaseMSCV2& phase = *m_itCurrent;
    // Position within the pair, 0 to 1: halfway through the reduce phase gives 1/9 + 1/3 * 0.5 ≈
    // 0.278.
    const double x = phase.m_dStart + phase.m_dFraction * fraction;
    // With 4 pairs at index 1, that gives (1 + 0.278) / 4 * 100 ≈ 31.9, truncated to 31 below.
    const double y = (m_dPairIndex + x) / m_dPairCount * 100.0;
    // Infinity (no pairs) and NaN have no whole percentage; converting them to int is undefined.
    const int percentage = std::isfinite(y) && std::fabs(y) < static_cast<double>(INT_MAX)
                               ? static_cast<int>(y)
                               : INT_MAX;
    // A report is sent only when the whole percentage or the text changes, or when forced.
    if (percentage != m_nLastPercentage || text != m_strLastText || force) {
        m_nLastPercentage = percentage;
        m_strLastText = text;
        send_progress(percentage, phase.m_strMessage, text);
    }
    // With 200 expected heartbeats at fraction 0.5 the next report is due at 102, about every 1%
    // of the phase; with no positive expected count, every heartbeat reports.
    phase.m_dNextReport = phase.m_dExpected > 0 ? (fraction + 0.01) * phase.m_dExpected : 1.0;
}

// ---- execute_statusMSCV2 -----------------------------------------------------------------------

void execute_statusMSCV2::check_for_cancel()
{
    // The flag is set by cancel(), which the notifier calls from ping_for_cancels.
    if (s_eCancelStatus == eCmdStatusCancelRequested)
        throw algo_cancel();
}

// ---- file_versionMSCV2 -------------------------------------------------------------------------

void file_versionMSCV2::getVer(unsigned long ms, unsigned long ls, unsigned long& a,
                               unsigned long& b, unsigned long& c, unsigned long& d)
{
    // For ms 0x00020005, a is 2 and b is 5; ls splits the same way into c and d.
    a = (ms >> 16) & 0xFFFF;
    b = ms & 0xFFFF;
    c = (ls >> 16) & 0xFFFF;
    d = ls & 0xFFFF;
}

std::wstring file_versionMSCV2::Text(unsigned long ms, unsigned long ls)
{
    unsigned long a = 0, b = 0, c = 0, d = 0;
    getVer(ms, ls, a, b, c, d);
    // 30 characters hold four five-digit parts, three dots and the terminator.
    wchar_t text[30];
    std::swprintf(text, 30, L"%d.%d.%d.%d", static_cast<int>(a), static_cast<int>(b),
                  static_cast<int>(c), static_cast<int>(d));
    return text;
}

std::wstring file_versionMSCV2::fileVersion() const
{
    return Text(m_oVersion.fileMS, m_oVersion.fileLS);
}

std::wstring file_versionMSCV2::productVersion() const
{
    return Text(m_oVersion.productMS, m_oVersion.productLS);
}

void file_versionMSCV2::getFileVer(unsigned long& a, unsigned long& b, unsigned long& c,
                                   unsigned long& d) const
{
    getVer(m_oVersion.fileMS, m_oVersion.fileLS, a, b, c, d);
}

void file_versionMSCV2::getProductVer(unsigned long& a, unsigned long& b, unsigned long& c,
                                      unsigned long& d) const
{
    getVer(m_oVersion.productMS, m_oVersion.productLS, a, b, c, d);
}

// Forwards to the global-namespace function of the same name; the qualified call keeps it from
// calling itself.
int cmplefti(const wchar_t* left, const wchar_t* right) { return ::cmplefti(left, right); }

} // namespace zeltMSCV2

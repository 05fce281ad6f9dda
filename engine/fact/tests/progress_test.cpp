/*
 * Checks the progress notifier that maps a run of pairs onto 0 to 100: each pair gets an equal
 * share, split into preparation, loading, reducing and writing phases, and heartbeats advance a
 * phase against its expected count. A RecordingNotifier keeps every report as percent, phase text
 * and item text, and counts pings. Further tests cover the cancel status, file version words and a
 * case-insensitive prefix compare.
 */
#include "engine/fact/request/progress.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/tests/recording_notifier.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using zeltMSCV2::execute_statusMSCV2;
using zeltMSCV2::NotifyMSCV2;

using orvik::test::RecordingNotifier;
using orvik::test::Report;

class ProgressTest : public orvik::test::FakeHostTest {
protected:
    ProgressTest()
    {
        // Reports take their phase texts from these messages; 3307 is the item text the loading
        // heartbeats pass.
        host.SetMessage(3303, L"Loading");
        host.SetMessage(3304, L"Reducing");
        host.SetMessage(3305, L"Writing");
        host.SetMessage(3306, L"Done");
        host.SetMessage(3307, L"Accounts");
    }

    // One pair as the driver runs it: preparing, loading with eleven heartbeats, reducing,
    // writing with `edges` heartbeats, finishing.
    static void RunPair(RecordingNotifier& n, unsigned long index, int edges)
    {
        // Only next_phase moves on, so the four calls step through preparation, loading, reducing
        // and writing, then past writing.
        n.set_persc(index);
        n.phase_start(1, 0);
        n.heartbeat(0, false);
        n.next_phase();
        n.phase_start(11, 0);
        for (int i = 0; i < 11; ++i)
            n.heartbeat(3307, false);
        n.next_phase();
        n.progress(0.5, L"reducing");
        n.next_phase();
        n.phase_start(edges, 0);
        for (int i = 0; i < edges; ++i)
            n.heartbeat(0, false);
        n.next_phase();
    }
};

TEST_F(ProgressTest, OnePairThroughThePhases)
{
    RecordingNotifier n(1);
    RunPair(n, 0, 3);
    n.complete();
    // Percentages are truncated: loading spans the first ninth, so heartbeat k reports 100 * k /
    // 99, from 1 to 11; writing starts at 44.4 and each of 3 edges adds 18.5, giving 62.96, 81.48
    // and 100.
    const std::vector<Report> expected = {
        {0, L"Loading", L""},           // the preparation starts, forced; its heartbeat
                                        // changes neither percentage nor text
        {0, L"Loading", L""},           // loading starts, forced
        {1, L"Loading", L"Accounts"},   // 1/11 of 1/9
        {2, L"Loading", L"Accounts"},  {3, L"Loading", L"Accounts"},
        {4, L"Loading", L"Accounts"},  {5, L"Loading", L"Accounts"},
        {6, L"Loading", L"Accounts"},  {7, L"Loading", L"Accounts"},
        {8, L"Loading", L"Accounts"},  {9, L"Loading", L"Accounts"},
        {10, L"Loading", L"Accounts"}, {11, L"Loading", L"Accounts"},
        {27, L"Reducing", L"reducing"}, // 1/9 + 1/3 * 0.5
        {44, L"Writing", L""},          // writing starts at 4/9, forced
        {62, L"Writing", L""},         {81, L"Writing", L""},
        {100, L"Writing", L""},         // complete() finds 100 already sent
    };
    EXPECT_EQ(n.reports, expected);
    EXPECT_EQ(n.pings, 1 + 11 + 3);
}

TEST_F(ProgressTest, TwoPairsShareTheScale)
{
    // With two pairs each gets half the scale, so pair 0 ends at 50 and pair 1 runs from 50 to
    // 100.
    RecordingNotifier n(2);
    RunPair(n, 0, 1);
    EXPECT_EQ(n.reports.back().percent, 50);
    n.reports.clear();
    n.set_persc(1);
    n.phase_start(1, 0);
    n.heartbeat(0, false);
    n.next_phase();
    n.phase_start(11, 0);
    EXPECT_EQ(n.reports.back().percent, 50); // the second pair's loading starts half way
    n.heartbeat(3307, false);
    EXPECT_EQ(n.reports.back().percent, 50); // 50 + 100/2 * 1/9 * 1/11 = 50.5
    for (int i = 0; i < 10; ++i)
        n.heartbeat(3307, false);
    // Eleven loading heartbeats reach 50 + 50 / 9 = 55.6, truncated to 55.
    EXPECT_EQ(n.reports.back().percent, 55);
    n.next_phase();
    n.next_phase();
    n.next_phase();
    n.complete();
    EXPECT_EQ(n.reports.back().percent, 100);
}

TEST_F(ProgressTest, HeartbeatsReportAboutOncePerHundredth)
{
    RecordingNotifier n(1);
    n.set_persc(0);
    n.next_phase();
    n.next_phase();
    n.next_phase(); // writing: 4/9 to 1 of the scale
    // Writing spans 5/9 of the scale, so each hundredth of the phase is 0.56 percent and only
    // about every other due report moves the whole percent, giving the 50 to 57 sent.
    n.phase_start(10000, L"edges");
    const size_t started = n.reports.size();
    for (int i = 0; i < 10000; ++i)
        n.heartbeat(L"edges", false);
    // A report is due about every 100 heartbeats (the due count is a double: the last one may
    // fall just behind the 10000th); it is sent when the whole percent moved.
    EXPECT_GE(n.pings, 99);
    EXPECT_LE(n.pings, 100);
    const size_t sent = n.reports.size() - started;
    EXPECT_GE(sent, 50u);
    EXPECT_LE(sent, 57u);
    EXPECT_GE(n.reports.back().percent, 99);

    // A forced heartbeat always reports and pings.
    const int pings = n.pings;
    n.heartbeat(L"edges", true);
    EXPECT_EQ(n.pings, pings + 1);
    EXPECT_EQ(n.reports.back().percent, 100);

    // A phase without an expected count is complete at its first heartbeat.
    RecordingNotifier m(1);
    m.set_persc(0);
    m.next_phase();
    m.heartbeat(L"x", false);
    EXPECT_EQ(m.reports.back().percent, 11);
}

TEST_F(ProgressTest, APercentageWithoutPairsIsTheLargestInt)
{
    RecordingNotifier n(0);
    n.set_persc(0);
    n.next_phase();
    n.phase_start(1, 0);      // 0 / 0: not a number
    n.heartbeat(L"x", false); // 1/9 / 0: infinity
    ASSERT_EQ(n.reports.size(), 2u);
    for (const Report& r : n.reports)
        EXPECT_EQ(r.percent, INT_MAX);
}

TEST_F(ProgressTest, ACancelSeenByAPingStopsEveryLaterCheck)
{
    RecordingNotifier n(1);
    {
        // The status object's scope marks the command running; its end marks it finished.
        execute_statusMSCV2 running;
        EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusRunning);
        execute_statusMSCV2::check_for_cancel();
        n.set_persc(0);
        n.phase_start(2, 0);
        // The recorder's pending cancel is taken up at the next ping, which sets the status to
        // cancel requested.
        n.cancelPending = true;
        n.heartbeat(0, false);
        EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusCancelRequested);
        // Once requested, every later check throws, not just the first.
        for (int i = 0; i < 2; ++i) {
            try {
                execute_statusMSCV2::check_for_cancel();
                FAIL() << "the cancel was not seen";
            } catch (const zeltMSCV2::algo_cancel& e) {
                EXPECT_EQ(e.what(), L"E_USER_CANCEL");
            }
        }
    }
    EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);
    EXPECT_NO_THROW(execute_statusMSCV2::check_for_cancel());
}

TEST(FileVersion, NoVersionWordsReadAsZero)
{
    const zeltMSCV2::file_versionMSCV2 version(L"liballocore.so");
    EXPECT_EQ(version.file(), L"liballocore.so");
    EXPECT_EQ(version.fileVersion(), L"0.0.0.0");
    EXPECT_EQ(version.productVersion(), L"0.0.0.0");
    unsigned long a = 9, b = 9, c = 9, d = 9;
    // Each 32-bit word splits into its high and low 16 bits: 0x00060003 gives 6 and 3, 0x00020011
    // gives 2 and 17.
    zeltMSCV2::file_versionMSCV2::getVer(0x00060003, 0x00020011, a, b, c, d);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(d, 17u);
}

TEST(PrefixCompare, LeftPrefixIgnoringCase)
{
    // Only the left string's length is compared, ignoring case; a mismatch returns the raw
    // difference, 'q' - 'Z', and a longer left string meets the right's end, giving 'c'.
    EXPECT_EQ(zeltMSCV2::cmplefti(L"xy", L"XYZ"), 0);
    EXPECT_EQ(zeltMSCV2::cmplefti(L"xyq", L"XYZ"), L'q' - L'Z');
    EXPECT_EQ(zeltMSCV2::cmplefti(L"", L"abc"), 0);
    EXPECT_EQ(zeltMSCV2::cmplefti(L"abc", L"ab"), L'c');
}

} // namespace

/*
 * Tests cancellation bookkeeping: how model/period/scenario keys order and validate, a
 * process-wide status registry that every CCancel handle on the same key shares, and the SQL round
 * trip that polls for a cancel request and then acknowledges it. The last test runs on a fake host
 * that queues the poll's result set and records each statement sent.
 */
#include "engine/report/cancel.h"

#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
namespace slot = orvik::test::slot;

TEST(CancelKeys, ValidityAndOrder)
{
    EXPECT_FALSE(MdlPerSc().IsValid());
    EXPECT_TRUE(MdlPerSc(5, 0, 0).IsValid());
    EXPECT_FALSE(MdlPerSc(5, -1, 0).IsValid());
    // A default key equals (-1, -1, -1) and is invalid, and the case above shows that one negative
    // part is enough to make a key invalid.
    EXPECT_EQ(MdlPerSc(), MdlPerSc(-1, -1, -1));
    EXPECT_LT(MdlPerSc(1, 2, 3), MdlPerSc(1, 2, 4));
    EXPECT_LT(MdlPerSc(1, 2, 4), MdlPerSc(1, 3, 0));
    // Keys compare field by field, so the first field decides even when later fields are negative:
    // (1, 3, 0) sorts before (2, -5, -5).
    EXPECT_LT(MdlPerSc(1, 3, 0), MdlPerSc(2, -5, -5));
    EXPECT_FALSE(MdlPerSc(2, -5, -5) < MdlPerSc(1, 3, 0));

    EXPECT_LT(CPerScKey(-1, 5), CPerScKey(0, 0));
    EXPECT_LT(CPerScKey(0, 0), CPerScKey(3, 1));
    EXPECT_LT(CPerScKey(3, 1), CPerScKey(3, 2));
    EXPECT_FALSE(CPerScKey(3, 2) < CPerScKey(3, 1));
}

TEST(CancelRegistry, OneStatusPerKeyForTheWholeProcess)
{
    CCancel unset;
    EXPECT_EQ(unset.GetStatus(), eCmdStatusUnknown);

    CCancel first(MdlPerSc(77, 1, 2));
    CCancel second;
    second.SetMdlPerSc(77, 1, 2);
    // Giving a second handle the same key reads the shared entry, which stays unknown until the
    // first handle writes a status.
    EXPECT_EQ(second.GetStatus(), eCmdStatusUnknown);
    first.SetStatus(eCmdStatusRunning);
    first.SetStatus(eCmdStatusCancelRequested);
    EXPECT_EQ(second.GetStatus(), eCmdStatusCancelRequested);
    EXPECT_EQ(CCancel(MdlPerSc(77, 1, 3)).GetStatus(), eCmdStatusUnknown);

    CCSLock lock(CCancel::m_csMdlPerSc);
    const CPerScData data(ECalculateStatus(1), ECubeStatus(2), ECubeDataStatus(5));
    EXPECT_EQ(data.m_eCubeDataStatus, 5);
}

using CancelTest = orvik::test::FakeHostTest;

TEST_F(CancelTest, PollsAndAcknowledgesForTheGivenPeriodAndScenario)
{
    host.SetMessage(3175, L"Cancelled");
    // The single queued row with count 1 is what makes the poll report a cancel request.
    host.Queue(ResultSet({Num("count")}).Row({1}));
    const CCancel cancel(MdlPerSc(1, 1, 1));
    EXPECT_TRUE(cancel.IsOperationCancelRequested(12, 9, 2, "OP", 4));
    cancel.SetOperationCancelComplete(12, 9, 2, "OP", 4);
    const std::vector<std::string> sql = host.Sql();
    // Three statements are expected: the poll, an update, and an insert carrying the text set for
    // message 3175.
    ASSERT_EQ(sql.size(), 3u);
    // The handle's own key is not consulted; the poll names its period and scenario.
    EXPECT_NE(sql[0].find("PERIODID = 9 AND SCENARIOID = 2 AND CUBECONFIGID = 4"),
              std::string::npos);
    EXPECT_NE(sql[1].find("UPDATE M12_OPERATIONCANCEL"), std::string::npos);
    EXPECT_NE(sql[1].find("PERIODID = 9 AND SCENARIOID = 2"), std::string::npos);
    EXPECT_NE(sql[2].find("VALUES('OP', 9, 2, 100, 4, 'Cancelled')"), std::string::npos);
    // Once the poll's result set has been read, no view is left open.
    EXPECT_FALSE(host.ViewOpen());
}

} // namespace

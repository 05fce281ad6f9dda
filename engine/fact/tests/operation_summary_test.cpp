/*
 * Checks the operation summary of a fact request: messages posted through xmlcmd during a run are
 * grouped by level and resource number, and Commit returns the request's result code, writes the
 * host log, builds the XML report and stores it with an INSERT. The fixture registers the message
 * texts the tests use. Each Start begins a new request and summary and resets the static error
 * level and flag. Xml reads the report back from the command, Stored picks the report statements
 * from the host's SQL record, and Log returns the host log lines with their slots.
 */
#include "engine/fact/request/operation_summary.h"

#include "engine/db/model_query.h"
#include "engine/fact/request/summary_formatters.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvik::test::TestFact;
using zeltMSCV2::COperationSummaryMSCV2;
using zeltMSCV2::xmlcmd;
namespace slot = orvik::test::slot;

class FactSummaryTest : public orvik::test::FactTest {
protected:
    FactSummaryTest()
    {
        // These texts become each message's Description in the XML and its heading in the log;
        // 3282 holds angle brackets, which the XML escapes and the log does not.
        host.SetMessage(3216, L"Dimension not in stage");
        host.SetMessage(3217, L"Duplicate stage");
        host.SetMessage(3282, L"Attribute <missing>");
        host.SetMessage(3288, L"No accounts");
    }

    std::wstring Xml() const { return cmd->GetOperationSummary(); }

    // The statements that stored the report.
    std::vector<std::string> Stored() const
    {
        std::vector<std::string> stored;
        // Only statements naming the OPERATIONSUMMARY table count, so other SQL the request runs
        // is ignored.
        for (const std::string& sql : host.Sql(slot::ExecuteSQL))
            if (sql.find("OPERATIONSUMMARY") != std::string::npos)
                stored.push_back(sql);
        return stored;
    }

    // The host log as (slot, text) from the first line of the summary on.
    std::vector<std::pair<int, std::string>> Log() const
    {
        std::vector<std::pair<int, std::string>> lines;
        for (const auto& line : host.Log())
            lines.emplace_back(line.slot, line.text);
        return lines;
    }
};

TEST_F(FactSummaryTest, CommitReturnsTheRequestsCode)
{
    struct Case {
        const char* name;
        std::function<void(xmlcmd&)> post;
        bool additional;
        long code;
        int worst;
    };
    // Nothing, or only information and warnings, gives 0, an error 2 and a fatal 3; the additional
    // flag turns 0 or 2 into 1 but leaves 3. The worst level stays -1 when nothing was posted, and
    // information plus a warning make it 1.
    const Case cases[] = {
        {"nothing posted", [](xmlcmd&) {}, false, 0, -1},
        {"information and warnings",
         [](xmlcmd& c) {
             c.CycleInterior(L"a");
             c.DimNotInStage(1, L"S", L"D");
         },
         false, 0, 1},
        {"an error", [](xmlcmd& c) { c.DupStage(L"S"); }, false, 2, 2},
        {"a fatal", [](xmlcmd& c) { c.NoAccts(); }, false, 3, 3},
        {"errors and the additional flag", [](xmlcmd& c) { c.DupStage(L"S"); }, true, 1, 2},
        {"a fatal and the additional flag", [](xmlcmd& c) { c.NoAccts(); }, true, 3, 3},
        {"warnings and the additional flag",
         [](xmlcmd& c) { c.DimNotInStage(1, L"S", L"D"); }, true, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh summary, so earlier postings and the static flag do not carry
        // over.
        Start(TestFact());
        c.post(*cmd);
        if (c.additional)
            COperationSummaryMSCV2::SetAdditionalErrorCondition();
        EXPECT_EQ(summary->Commit(), c.code) << c.name;
        EXPECT_EQ(COperationSummaryMSCV2::m_eErrorLevel, c.worst) << c.name;
    }
    // A new summary starts again from -1 and flag 0.
    Start(TestFact());
    EXPECT_EQ(COperationSummaryMSCV2::m_eErrorLevel, -1);
    EXPECT_EQ(COperationSummaryMSCV2::m_nAdditionalErrorCondition, 0);
}

TEST_F(FactSummaryTest, XmlReportOfAWorkedExample)
{
    // TestFact(2) limits each message to 2 stored entries.
    Start(TestFact(2));
    cmd->DimNotInStage(4, L"Stage A", L"Dim <one>");
    cmd->NoAccts();
    cmd->AttrNotFound(7);
    cmd->DupStage(L"Tom's & \"Jerry's\"");
    cmd->RowCount(123.0);
    cmd->AttrNotFound(7);
    cmd->DimNotInStage(4, L"Stage A", L"Dim two");
    cmd->AttrNotFound(7); // over the limit of 2 postings of 3282

    EXPECT_EQ(summary->Commit(), 3);
    // Messages are ordered by level, then number: information 3297, warning 3216, errors 3217 and
    // 3282, fatal 3288. Counts count stored entries: ErrorCount is 1 + 2 because the third posting
    // of 3282 was dropped, while the fatal without entries still counts 1. Entry text is escaped:
    // <, >, &, ' and " become entities.
    const std::wstring expected =
        L"<REPORT FatalCount=\"1\" ErrorCount=\"3\" WarningCount=\"2\" InformationCount=\"1\">"
        L"<MESSAGE ResourceId=\"3297\" Period=\"March\" Scenario=\"Actual\" ErrorLevel=\"0\" "
        L"Description=\"123: rows counted\" EntryCount=\"1\">"
        L"<ENTRY>123 rows for Cube</ENTRY></MESSAGE>"
        L"<MESSAGE ResourceId=\"3216\" Period=\"March\" Scenario=\"Actual\" ErrorLevel=\"1\" "
        L"Description=\"Dimension not in stage\" EntryCount=\"2\">"
        L"<ENTRY>Stage A in Dim &lt;one&gt;</ENTRY><ENTRY>Stage A in Dim two</ENTRY></MESSAGE>"
        L"<MESSAGE ResourceId=\"3217\" Period=\"March\" Scenario=\"Actual\" ErrorLevel=\"2\" "
        L"Description=\"Duplicate stage\" EntryCount=\"1\">"
        L"<ENTRY>Tom&apos;s &amp; &quot;Jerry&apos;s&quot;</ENTRY></MESSAGE>"
        L"<MESSAGE ResourceId=\"3282\" Period=\"March\" Scenario=\"Actual\" ErrorLevel=\"2\" "
        L"Description=\"Attribute &lt;missing&gt;\" EntryCount=\"2\">"
        L"<ENTRY></ENTRY><ENTRY></ENTRY></MESSAGE>"
        L"<MESSAGE ResourceId=\"3288\" Period=\"March\" Scenario=\"Actual\" ErrorLevel=\"3\" "
        L"Description=\"No accounts\" EntryCount=\"0\"></MESSAGE>"
        L"</REPORT>";
    EXPECT_EQ(Xml(), expected);

    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // The stored statement embeds the same report; ErrorLevel 3 is the worst level, which an empty
    // summary stores as -1.
    EXPECT_EQ(stored[0],
              "INSERT INTO M12_OPERATIONSUMMARY(SNO, OperationId, PeriodId, ScenarioId, "
              "ErrorLevel, Source, CubeConfigId, OperationSummary) VALUES(1, 'F7', 3, 1, 3, 1, "
              "4, '" +
                  std::string(expected.begin(), expected.end()) + "')");
}

TEST_F(FactSummaryTest, HostLogOfAWorkedExample)
{
    Start(TestFact(2));
    cmd->DimNotInStage(4, L"Stage A", L"Dim <one>");
    cmd->RowCount(5.0);
    cmd->RowCount(123.0);
    cmd->AttrNotFound(7);
    cmd->AttrNotFound(7);
    // Clearing the host's records just before Commit leaves only the summary's own output to
    // compare.
    host.ClearRecords();
    summary->Commit();

    // Count lines count messages, not entries: Error messages is 1 for the two postings of 3282.
    // Shown entries are numbered as "    1. text".
    const std::vector<std::pair<int, std::string>> expected = {
        {slot::LogText, ""},
        {slot::LogText, ""},
        {slot::LogNonFormatMessage, "Operation summary"},
        {slot::LogNonFormatMessage, "================="},
        {slot::LogText, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "Model = Costing; Period = March; Scenario = Actual"},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "Fatal messages: 0"},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "Error messages: 1"},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "  Attribute <missing>"},
        // Two entries without text: no lines, but the limit of 2 is reached.
        {slot::WriteMessageToLog, "    ... 0 more"},
        {slot::WriteMessageToLog, "    "},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "Warning messages: 1"},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "  Dimension not in stage"},
        {slot::WriteMessageToLog, "    1. Stage A in Dim <one>"},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, ""},
        {slot::WriteMessageToLog, "Information messages: 1"},
        {slot::WriteMessageToLog, ""},
        // The row counts of one pair form one message; its line is the last count.
        {slot::WriteMessageToLog, "  123 rows for Cube"},
        {slot::WriteMessageToLog, ""},
    };
    const auto log = Log();
    // The stored report's statement comes after the log.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(FactSummaryTest, EntriesBeyondTheSummarysLimit)
{
    host.SetMessage(3277, L"Interior");
    // TestFact(-1) sets no request limit, so all five postings of 3217 are stored.
    Start(TestFact(-1));
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"})
        cmd->DupStage(name);
    cmd->CycleInterior(L"x"); // exactly at the limit: all shown, and the 3066 line with 0
    cmd->CycleInterior(L"y");
    // The static limit set before Commit only caps what is shown: the XML keeps EntryCount 5 and
    // ErrorCount 5 but lists two entries, and the log shows two then "... 3 more".
    COperationSummaryMSCV2::m_nMsgLimit = 2;
    summary->Commit();

    const std::wstring xml = Xml();
    EXPECT_NE(xml.find(L"ErrorCount=\"5\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"EntryCount=\"5\"><ENTRY>a</ENTRY><ENTRY>b</ENTRY></MESSAGE>"),
              std::wstring::npos);
    const auto lines = LogLines();
    const std::vector<std::pair<int, std::string>> errors = {
        {1, "  Duplicate stage"}, {2, "    1. a"},   {2, "    2. b"},
        {2, "    ... 3 more"},    {2, "    "},      {0, ""},
    };
    // std::search needs these lines in a row: heading, shown entries, the more line, a blank and
    // the empty line.
    const auto at = std::search(lines.begin(), lines.end(), errors.begin(), errors.end());
    EXPECT_NE(at, lines.end());
    const std::vector<std::pair<int, std::string>> information = {
        {2, "    1. x"}, {2, "    2. y"}, {2, "    ... 0 more"}, {2, "    "}};
    EXPECT_NE(std::search(lines.begin(), lines.end(), information.begin(), information.end()),
              lines.end());

    // Without a limit every entry is written and no 3066 line.
    Start(TestFact(-1));
    for (const wchar_t* name : {L"a", L"b", L"c"})
        cmd->DupStage(name);
    host.ClearRecords();
    summary->Commit();
    EXPECT_NE(Xml().find(L"<ENTRY>c</ENTRY>"), std::wstring::npos);
    for (const auto& [level, text] : LogLines())
        EXPECT_EQ(text.find("more"), std::string::npos) << text;
}

// With the request's own limit the entries beyond it are never stored; the host log's line after
// the shown entries still counts every entry posted that it does not show.
TEST_F(FactSummaryTest, EntriesLeftOutByTheRequestsLimitAreCounted)
{
    struct Case {
        long limit;
        int posted;
        std::string more; // the host log's line after the shown entries; empty: none
    };
    // Limit 50 with 99 postings shows entries 1 to 50 and counts 99 - 50 = 49 more; a limit equal
    // to the postings still writes "... 0 more"; a limit above them writes no such line.
    const Case cases[] = {
        {2, 5, "    ... 3 more"},
        {50, 99, "    ... 49 more"},
        {2, 2, "    ... 0 more"},
        {5, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posted);
        Start(TestFact(c.limit));
        for (int i = 0; i < c.posted; ++i)
            cmd->DupStage(L"s" + std::to_wstring(i));
        host.ClearRecords();
        summary->Commit();
        const auto lines = LogLines();
        // The last shown line is numbered min(limit, posted) and names s(min - 1), e.g. "    2.
        // s1" for limit 2 and 5 postings.
        const std::string last = "    " + std::to_string(std::min<long>(c.limit, c.posted)) + ". s" +
                                 std::to_string(std::min<long>(c.limit, c.posted) - 1);
        const auto at = std::find(lines.begin(), lines.end(), std::pair<int, std::string>{2, last});
        ASSERT_NE(at, lines.end());
        // If that entry is the final log line, the default pair is compared, which has no more
        // text.
        const std::pair<int, std::string> next = at + 1 == lines.end() ? std::pair<int, std::string>{} : *(at + 1);
        if (c.more.empty())
            EXPECT_EQ(next.second.find("more"), std::string::npos) << next.second;
        else
            EXPECT_EQ(next, (std::pair<int, std::string>{2, c.more}));
    }
}

TEST_F(FactSummaryTest, EmptySummaryAndSingleLevels)
{
    Start(TestFact());
    EXPECT_EQ(summary->Commit(), 0);
    // With no messages the report has no count attributes and no children.
    EXPECT_EQ(Xml(), L"<REPORT></REPORT>");
    ASSERT_EQ(Stored().size(), 1u);
    // An empty summary still stores a row, with worst level -1.
    EXPECT_NE(Stored()[0].find("VALUES(1, 'F7', 3, 1, -1, 1, 4, '<REPORT></REPORT>')"),
              std::string::npos);
    std::vector<std::string> counts;
    for (const auto& [level, text] : LogLines())
        if (text.find("messages:") != std::string::npos)
            counts.push_back(text);
    // Fatal, Error and Warning count lines are written even at 0; an Information line appears only
    // with information messages.
    EXPECT_EQ(counts, (std::vector<std::string>{"Fatal messages: 0", "Error messages: 0",
                                                "Warning messages: 0"}));

    // Warnings only: one attribute; Fatal and Error count lines with 0, no Information line.
    Start(TestFact());
    host.ClearRecords();
    cmd->DimNotInStage(1, L"S", L"D");
    summary->Commit();
    // Only nonzero counts become attributes of REPORT, so WarningCount is its only attribute here.
    EXPECT_EQ(Xml().substr(0, 26), L"<REPORT WarningCount=\"1\"><");
    counts.clear();
    for (const auto& [level, text] : LogLines())
        if (text.find("messages:") != std::string::npos)
            counts.push_back(text);
    EXPECT_EQ(counts, (std::vector<std::string>{"Fatal messages: 0", "Error messages: 0",
                                                "Warning messages: 1"}));
}

TEST_F(FactSummaryTest, StandAloneRequestsStoreNothingButWriteTheLog)
{
    FACTCMD request = TestFact();
    // With m_nQuiet set, Commit still returns the fatal code 3 and writes the host log, but builds
    // no XML and stores no row.
    request.m_nQuiet = 1;
    Start(request);
    cmd->NoAccts();
    EXPECT_EQ(summary->Commit(), 3);
    EXPECT_EQ(Xml(), L"");
    EXPECT_TRUE(Stored().empty());
    EXPECT_FALSE(LogLines().empty());
}

TEST_F(FactSummaryTest, TheFileFormatterRendersAndDeliversNothing)
{
    Start(TestFact());
    cmd->NoAccts();
    cmd->DupStage(L"S");
    // The summary renders through the host log and the XML report only.
    std::vector<std::wstring> types;
    // A summary renders through the log formatter then the XML formatter.
    for (const auto& formatter : summary->Formatters())
        types.push_back(formatter->GetType());
    EXPECT_EQ(types, (std::vector<std::wstring>{L"OrvikLogFormatter", L"XMLFormatter"}));

    // Running a separately made file formatter over the same messages yields no summary text,
    // keeps no lines, adds nothing to the host log and stores nothing.
    zeltMSCV2::COperationSummaryFileFormatterMSCV2 file(summary->Command());
    EXPECT_EQ(file.GetType(), L"FileFormatter");
    const size_t logged = host.Log().size();
    file.FormatSummary(summary->Messages());
    file.ProcessSummary();
    EXPECT_EQ(file.GetSummary(), L"");
    EXPECT_TRUE(file.Lines().empty());
    EXPECT_EQ(host.Log().size(), logged);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(FactSummaryTest, ARequestOutsideTheKeysStoresNoReport)
{
    FACTCMD request = TestFact();
    // 70003 exceeds 65535; the XML report is still built and only the store is skipped.
    request.m_nPeriodId = 70003; // would be stored as period 4467
    Start(request);
    summary->Commit();
    EXPECT_NE(Xml(), L"");
    EXPECT_TRUE(Stored().empty());
}

TEST_F(FactSummaryTest, AFailingStoreIsFatalAndLoggedAndLeavesNothing)
{
    host.SetErrorText(5, "table is locked");
    // Every ExecuteSQL call fails with error 5, so storing the report fails.
    host.FailAlways(slot::ExecuteSQL, 5);
    Start(TestFact());
    cmd->NoAccts();
    // The store failure leaves the fatal code 3; the log was already written and an error line is
    // added to it.
    EXPECT_EQ(summary->Commit(), 3);
    EXPECT_FALSE(LogLines().empty()); // the host log was written first
    bool logged = false;
    for (const std::string& line : host.LogTexts())
        logged = logged || line.find("ERROR: The operation summary could not be completed") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(FactSummaryTest, MessagesOrderedByNumberPeriodAndScenario)
{
    using zeltMSCV2::CErrorMessageMSCV2;
    const zeltMSCV2::lessOpEMMSCV2 less;
    // Each case must sort strictly before the next: the first field decides first (0 before 1,
    // even against 9000 before 5), then the number, then the period strings, where "" < "A" < "AB"
    // < "B".
    const CErrorMessageMSCV2 cases[] = {
        {0, 9000, L"Z", L"Z"},    {1, 5, L"A", L"A"},        {1, 6, L"", L""},
        {1, 6, L"A", L"B"},       {1, 6, L"AB", L"A"},       {1, 6, L"B", L""},
    };
    for (size_t i = 0; i + 1 < std::size(cases); ++i) {
        EXPECT_TRUE(less(cases[i], cases[i + 1])) << i;
        EXPECT_FALSE(less(cases[i + 1], cases[i])) << i;
    }
    CErrorMessageMSCV2 described(1, 6, L"A", L"B");
    // The description takes no part in ordering or equality.
    described.SetDescription(L"other");
    EXPECT_FALSE(less(described, cases[3]));
    EXPECT_FALSE(less(cases[3], described));
    EXPECT_EQ(described, cases[3]);
}

TEST_F(FactSummaryTest, ItemDetailRowsFillTheIdTexts)
{
    Start(TestFact());
    // The map is static and persists across summaries, so it is cleared first.
    COperationSummaryMSCV2::m_mapIdStrings.clear();
    host.Queue(orvik::test::ResultSet({orvik::test::Num("Id"), orvik::test::Text("Name")})
                   .Row({7, "Labor"})
                   .Row({8, "Rent"}));
    CModelQuery query;
    query.OpenRowset(L"SELECT Id, Name FROM M12_AccountCenter");
    // Each row's Id and Name become one entry of the static id-text map.
    summary->ProcessItemDetail(query);
    EXPECT_EQ(COperationSummaryMSCV2::m_mapIdStrings,
              (std::map<long, std::wstring>{{7, L"Labor"}, {8, L"Rent"}}));
    EXPECT_EQ(summary->Process(), 0);
}

TEST(FactSummaryNode, TreeAndLookup)
{
    zeltMSCV2::CMSCV2Node root(L"REPORT");
    // Node names compare without regard to case, so both children match the lookups for message.
    auto* first = new zeltMSCV2::CMSCV2Node(L"Message", {L"Id", L"1"});
    auto* second = new zeltMSCV2::CMSCV2Node(L"MESSAGE", {L"Id", L"2"});
    root.AddChildNode(first);
    root.AddChildNode(second);
    EXPECT_TRUE(root.IsEqual(L"report"));
    EXPECT_EQ(root.GetNode(L"nothing"), nullptr);
    EXPECT_NE(root.GetNode(L"message"), nullptr);
    // Attribute names match regardless of case (id, ID) and the value picks between the two
    // children; no child with Id 3 gives null.
    EXPECT_EQ(root.GetNode(L"message\\\\x", L"id", L"2"), second);
    EXPECT_EQ(root.GetNode(L"message\\\\x", {L"ID", L"1"}), first);
    EXPECT_EQ(root.GetNode(L"message\\\\x", L"Id", L"3"), nullptr);

    for (const wchar_t* name : {L"warningcount", L"WarningCount", L"FatalCount", L"Other"})
        root.IncrementCount(name);
    EXPECT_EQ(root.WarningCount(), 2);
    EXPECT_EQ(root.FatalCount(), 1);
    EXPECT_EQ(root.InformationCount() + root.ErrorCount(), 0);
    root.SetAttribute(L"b", L"2");
    root.SetAttribute(L"a", L"1");
    // Attributes keep the order they were set in, not name order.
    ASSERT_EQ(root.Attributes().size(), 2u);
    EXPECT_EQ(root.Attributes()[0].GetName(), L"b");
}

} // namespace

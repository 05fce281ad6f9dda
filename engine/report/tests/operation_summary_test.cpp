/*
 * Tests COperationSummary, which collects messages posted through a command's report context and
 * looks up reference texts for the ids they mention. On Commit it builds an XML report, stores it
 * with an INSERT and writes a host log. Each test runs on the fake host of ReportTest, which
 * records SQL by slot and serves scripted result sets to the lookups. Some summary state lives in
 * statics: the error level, the message limit and the id-to-text map. A new summary resets these,
 * except the map. Commit returns a code that reflects the levels posted, and quiet commands build
 * and store no report.
 */
#include "engine/report/operation_summary.h"

#include "engine/report/command_context.h"
#include "engine/report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::TestRecord;
using orvik::test::Text;
namespace slot = orvik::test::slot;

using Lines = std::vector<std::pair<int, std::string>>;

// A summary of a command with its command context, built per test.
class OperationSummaryTest : public orvik::test::ReportTest {
protected:
    // Builds the record, then the summary, then the command context that takes a raw pointer to
    // that summary; cc is declared after summary, so it is destroyed first.
    void Start(long messageLimit = -1, bool quiet = false)
    {
        record = TestRecord(messageLimit, quiet);
        summary = std::make_unique<COperationSummary>(record, operationId);
        cc = std::make_unique<CCommandContext>(record, L"Calculate", summary.get());
    }

    const CReportContext& rc() const { return cc->m_oReportContext; }
    std::wstring Xml() const { return cc->GetOperationSummary(); }

    // The statements that stored the report.
    std::vector<std::string> Stored() const
    {
        std::vector<std::string> stored;
        // Only statements sent through ExecuteSQL that mention OPERATIONSUMMARY count as storing
        // the report.
        for (const std::string& sql : host.Sql(slot::ExecuteSQL))
            if (sql.find("OPERATIONSUMMARY") != std::string::npos)
                stored.push_back(sql);
        return stored;
    }

    std::wstring operationId = L"A7";
    CXML record;
    std::unique_ptr<COperationSummary> summary;
    std::unique_ptr<CCommandContext> cc;
};

TEST_F(OperationSummaryTest, XmlReportOfTheWorkedExample)
{
    host.SetMessage(3013, L"No parent");
    host.SetMessage(3100, L"Problem");
    Start();
    // This call and the next one both use message 3013, so they merge into one MESSAGE element
    // with EntryCount 2.
    rc().CostElementWithoutParent(12);
    rc().CreateEntryAndAppendParam(3013, eLevelWarning, L"", 0, 4, 5, eItemAssignment, L"flow",
                                   false);
    // A message posted without entries still appears, with EntryCount 0.
    rc().CreateEntryAndAppendParam(3100, eLevelError, L"", false);
    rc().EqnError(CItemValue(eErrDivideByZero, L"x/0"), eItemDriver, 7, 0);

    // The two errors (3100 and the equation error) and the two warnings lead to the error code.
    EXPECT_EQ(summary->Commit(), kSummaryErrors);
    const std::wstring expected =
        L"<REPORT ErrorCount=\"2\" WarningCount=\"2\">"
        L"<MESSAGE ResourceId=\"3013\" Period=\"P\" Scenario=\"S\" ErrorLevel=\"1\" "
        L"Description=\"No parent\" EntryCount=\"2\">"
        L"<ENTRY><PARAM Description=\"\" ItemId=\"12\" ItemType=\"46\"></PARAM></ENTRY>"
        L"<ENTRY><PARAM Description=\"flow\" SourceId=\"4\" DestinationId=\"5\" ItemType=\"5\">"
        L"</PARAM></ENTRY></MESSAGE>"
        L"<MESSAGE ResourceId=\"3100\" Period=\"P\" Scenario=\"S\" ErrorLevel=\"2\" "
        L"Description=\"Problem\" EntryCount=\"0\"></MESSAGE>"
        L"<MESSAGE ResourceId=\"3436\" Period=\"P\" Scenario=\"S\" ErrorLevel=\"2\" "
        L"Description=\"Divide by zero\" EntryCount=\"1\">"
        L"<ENTRY><PARAM Description=\"x/0\" ItemId=\"7\" SourceId=\"7\" ItemType=\"6\"></PARAM>"
        L"</ENTRY></MESSAGE></REPORT>";
    EXPECT_EQ(Xml(), expected);

    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // The stored row carries SNO 1, operation id A7, period 3, scenario 1 and error level 2,
    // followed by the XML text; the wide XML is narrowed character by character for the
    // comparison.
    EXPECT_EQ(stored[0],
              "INSERT INTO M12_OPERATIONSUMMARY(SNO, OperationId, PeriodId, ScenarioId, "
              "ErrorLevel, Source, CubeConfigId, OperationSummary) VALUES(1, 'A7', 3, 1, 2, 0, "
              "0, '" +
                  std::string(expected.begin(), expected.end()) + "')");
}

TEST_F(OperationSummaryTest, ReturnCodesOfCommit)
{
    struct Case {
        const char* name;
        std::function<void(const CReportContext&)> post;
        bool quiet;
        long code;
    };
    const CItemValue error(eErrDivideByZero);
    // Nothing, information and warnings give 0. Errors give 2, and errors with a partial
    // calculation give 1. Anything fatal gives 3, even with a partial calculation.
    const Case cases[] = {
        {"nothing posted", [](const CReportContext&) {}, false, 0},
        {"information", [](const CReportContext& r) { r.AppendLogMsg(1, eLevelInformation, L"i"); },
         false, 0},
        {"warnings only",
         [](const CReportContext& r) {
             r.CycleToSelf(1);
             r.ZeroCostAccount(2);
         },
         false, 0},
        {"errors",
         [](const CReportContext& r) {
             r.CycleToSelf(1);
             r.Over100Percent(2);
         },
         false, 2},
        {"errors and partial calculation",
         [](const CReportContext& r) {
             r.Over100Percent(2);
             r.SeqDriverLimit_PartialCalc(5, 7);
         },
         false, 1},
        {"fatal", [](const CReportContext& r) { r.CycleLimitExceeded(); }, false, 3},
        {"fatal and partial calculation",
         [](const CReportContext& r) {
             r.SeqDriverLimit_PartialCalc(5, 7);
             r.CycleLimitExceeded();
         },
         false, 3},
        {"only equation errors",
         [&](const CReportContext& r) { r.EqnError(error, eItemDriver, 6, 0); }, false, 2},
        {"only equation errors, quiet",
         [&](const CReportContext& r) { r.EqnError(error, eItemDriver, 6, 0); }, true, 0},
        {"errors, quiet", [](const CReportContext& r) { r.Over100Percent(2); }, true, 2},
    };
    for (const Case& c : cases) {
        Start(-1, c.quiet);
        c.post(rc());
        // On a quiet command, equation errors alone return 0, but another error still returns 2.
        EXPECT_EQ(summary->Commit(), c.code) << c.name;
        // A report is stored exactly when the command is not quiet.
        EXPECT_EQ(Stored().empty(), c.quiet) << c.name;
        // Clears the recorded SQL and log, so each case is checked on its own.
        host.ClearRecords();
    }
}

TEST_F(OperationSummaryTest, ANewSummaryResetsTheStaticsButKeepsTheReferenceTexts)
{
    Start(7);
    rc().SeqDriverLimit_PartialCalc(1, 2);
    rc().CycleLimitExceeded();
    summary->Commit();
    // Planting a text after the commit shows that the next Start does not clear the map.
    COperationSummary::m_mapIdStrings[7] = L"[R] Labor";
    Start(-1);
    // Start(-1) resets the error level to -1, the additional error condition to 0 and the message
    // limit to the new -1.
    EXPECT_EQ(COperationSummary::m_eErrorLevel, -1);
    EXPECT_EQ(COperationSummary::m_nAdditionalErrorCondition, 0);
    EXPECT_EQ(COperationSummary::m_nMsgLimit, -1);
    EXPECT_EQ(COperationSummary::m_mapIdStrings.at(7), L"[R] Labor");
    // Each summary starts with a host-log formatter, followed by an XML formatter.
    ASSERT_EQ(summary->Formatters().size(), 2u);
    EXPECT_EQ(summary->Formatters()[0]->GetType(), L"OrvikLogFormatter");
    EXPECT_EQ(summary->Formatters()[1]->GetType(), L"XMLFormatter");
}

TEST_F(OperationSummaryTest, IdsAreRecordedByKind)
{
    Start();
    // The expected sets below show how kinds are sorted. Kinds 2, 3 and 13 go to accounts, 4 and
    // 46 to cost elements, 6 to drivers and 9 to attributes. A single id of kind 5 is not
    // recorded.
    for (int type : {2, 3, 13})
        summary->SetId(EItemType(type), type);
    summary->SetId(EItemType(4), 40);
    summary->SetId(EItemType(46), 46);
    summary->SetId(EItemType(6), 60);
    summary->SetId(EItemType(9), 90);
    summary->SetId(EItemType(5), 500);
    // For pairs, kinds 5, 11 and 12 record both ids as accounts. Kind 10 records the first as an
    // account and the second as an attribute, and kind 3 records neither.
    summary->SetIds(EItemType(5), 51, 52);
    summary->SetIds(EItemType(11), 111, 112);
    summary->SetIds(EItemType(12), 121, 122);
    summary->SetIds(EItemType(10), 101, 102);
    summary->SetIds(EItemType(3), 31, 32);
    EXPECT_EQ(summary->AccountIds(), (std::set<long>{2, 3, 13, 51, 52, 101, 111, 112, 121, 122}));
    EXPECT_EQ(summary->CostElementIds(), (std::set<long>{40, 46}));
    EXPECT_EQ(summary->DriverIds(), std::set<long>{60});
    EXPECT_EQ(summary->AttributeIds(), (std::set<long>{90, 102}));
}

TEST_F(OperationSummaryTest, LookupsSendAtMostHundredIdsInAscendingOrder)
{
    Start();
    // The ids are added in descending order, yet the lookups list them ascending.
    for (long id = 250; id >= 1; --id)
        summary->SetId(eItemAccount, id);
    for (long id = 1000; id < 1150; ++id)
        summary->SetId(eItemEnteredCE, id);
    summary->SetId(eItemAttribute, 300);
    summary->Process();
    const std::vector<std::string> sql = host.Sql(slot::Open);
    // The 250 account ids need three batches of 100 (1-100, 101-200, 201-250). The 150 cost
    // element ids need two (1000-1099, 1100-1149), and the one attribute needs one. Drivers have
    // no ids, so no driver query is sent.
    ASSERT_EQ(sql.size(), 6u); // accounts 3, cost elements 2, attributes 1, no driver
    EXPECT_NE(sql[0].find("IN (1, 2, 3, "), std::string::npos);
    EXPECT_NE(sql[0].find(", 100)) AS TempTable"), std::string::npos);
    EXPECT_NE(sql[1].find("IN (101, "), std::string::npos);
    EXPECT_NE(sql[2].find("IN (201, "), std::string::npos);
    EXPECT_NE(sql[2].find(", 250)) AS TempTable"), std::string::npos);
    EXPECT_NE(sql[3].find("M12_CostElement"), std::string::npos);
    EXPECT_NE(sql[3].find(", 1099)"), std::string::npos);
    EXPECT_NE(sql[4].find("IN (1100, "), std::string::npos);
    EXPECT_NE(sql[5].find("M12_Attribute"), std::string::npos);
}

TEST_F(OperationSummaryTest, AFailedLookupLeavesTheOthersAndTheReportGoingOn)
{
    host.ScriptMatching("M12_AccountCenter",
                        ResultSet({Num("Id"), Text("Name")}).Row({7, "[R] Labor"}));
    // The cost element lookup fails with code 5, while the other lookups return rows.
    host.ScriptMatching("M12_CostElement", ResultSet::Failure(5));
    host.ScriptMatching("M12_Attribute", ResultSet({Num("Id"), Text("Name")}).Row({300, "Margin"}));
    host.ScriptMatching("M12_Driver", ResultSet({Num("Id"), Text("Name")}).Row({50, "Evenly"}));
    Start();
    rc().CycleToSelf(7);
    rc().ZeroCostCE(103);
    rc().AttributeWithoutAssoc(300);
    rc().EqnDrvrCircularReference(50);
    // The failed lookup does not stop Commit: the other texts are filled in, 103 gets none, and
    // the report is still stored once.
    EXPECT_EQ(summary->Commit(), kSummaryErrors);
    EXPECT_EQ(COperationSummary::m_mapIdStrings.at(7), L"[R] Labor");
    EXPECT_EQ(COperationSummary::m_mapIdStrings.count(103), 0u);
    EXPECT_EQ(COperationSummary::m_mapIdStrings.at(300), L"Margin");
    EXPECT_EQ(COperationSummary::m_mapIdStrings.at(50), L"Evenly");
    EXPECT_EQ(Stored().size(), 1u);
    // The host log shows the reference texts that were found.
    const Lines lines = LogLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), std::make_pair(2, std::string("    1. [R] Labor"))),
        lines.end());
}

TEST_F(OperationSummaryTest, ReferenceTextsAreReadWhole)
{
    const std::string name(300, 'n');
    host.ScriptMatching("M12_AccountCenter",
                        ResultSet({Num("Id"), Text("Name", 400)}).Row({7, "[R] " + name}));
    Start();
    rc().CycleToSelf(7);
    summary->Process();
    EXPECT_EQ(COperationSummary::m_mapIdStrings.at(7), L"[R] " + std::wstring(300, L'n'));
}

TEST_F(OperationSummaryTest, AFailureWhileStoringNeverLeavesCommit)
{
    host.SetErrorText(5, "table is locked");
    // Every ExecuteSQL call fails, so storing the report fails.
    host.FailAlways(slot::ExecuteSQL, 5);
    Start();
    rc().CycleToSelf(1);
    // The failure becomes the fatal code, and the last log text carries both a fixed sentence and
    // the host's error text for code 5.
    EXPECT_EQ(summary->Commit(), kSummaryFatal);
    const std::vector<std::string> texts = host.LogTexts(slot::LogText);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("operation summary could not be completed"), std::string::npos);
    EXPECT_NE(texts.back().find("table is locked"), std::string::npos);
}

TEST_F(OperationSummaryTest, MessageLimitCutsTheEntriesOfMessagesButNotEquationErrors)
{
    struct Case {
        long limit;
        size_t shown;
    };
    // A positive limit caps the entries shown per message, and -1 shows all five. A limit of 0 or
    // any other negative value shows one.
    for (const Case& c : {Case{2, 2}, Case{-1, 5}, Case{0, 1}, Case{-3, 1}, Case{5, 5}}) {
        Start(c.limit);
        for (long id = 1; id <= 5; ++id)
            rc().ZeroCostAccount(id);
        for (long id = 1; id <= 300; ++id)
            rc().EqnError(CItemValue(eErrMissingData), eItemAccount, id, 0);
        summary->Commit();
        const std::wstring xml = Xml();
        // Only the text before the equation-error message is searched, so its 300 entries are not
        // counted.
        const std::wstring message = xml.substr(0, xml.find(L"ResourceId=\"3436\""));
        size_t entries = 0;
        for (size_t at = message.find(L"<ENTRY>"); at != std::wstring::npos;
             at = message.find(L"<ENTRY>", at + 1))
            ++entries;
        EXPECT_EQ(entries, c.shown) << c.limit;
        EXPECT_NE(xml.find(L"WarningCount=\"5\""), std::wstring::npos) << c.limit;
        // The count attributes keep the real totals, and the equation errors list all 300 entries
        // despite the limit.
        EXPECT_NE(xml.find(L"EntryCount=\"5\""), std::wstring::npos) << c.limit;
        EXPECT_NE(xml.find(L"EntryCount=\"300\""), std::wstring::npos) << c.limit;
        EXPECT_NE(xml.find(L"ItemId=\"300\""), std::wstring::npos) << c.limit;
        host.ClearRecords();
    }
}

TEST_F(OperationSummaryTest, CountAttributesAreInsertedAtTheFront)
{
    Start();
    rc().AppendLogMsg(1, eLevelInformation, L"i");
    rc().CycleLimitExceeded();
    rc().EqnError(CItemValue(eErrMissingData), eItemAccount, 1, 0);
    rc().EqnError(CItemValue(eErrMissingData), eItemAccount, 2, 0);
    summary->Commit();
    // rfind from position 0 checks that the XML starts with the expected prefix.
    EXPECT_EQ(
        Xml().rfind(L"<REPORT ErrorCount=\"2\" FatalCount=\"1\" InformationCount=\"1\"><MES", 0),
        0u);

    Start();
    rc().AppendLogMsg(1, eLevelInformation, L"i");
    rc().CycleToSelf(1);
    rc().Over100Percent(1);
    rc().CycleLimitExceeded();
    summary->Commit();
    // With a warning and an error also present the order differs: FatalCount leads, followed by
    // ErrorCount, WarningCount and InformationCount.
    EXPECT_EQ(Xml().rfind(L"<REPORT FatalCount=\"1\" ErrorCount=\"1\" WarningCount=\"1\" "
                          L"InformationCount=\"1\"><MESSAGE",
                          0),
              0u);
}

TEST_F(OperationSummaryTest, XmlEscapesTextsAndWritesIdsInFull)
{
    host.SetMessage(3019, L"Tom's & Jerry's");
    Start();
    // 0x123456789A is 78187493530 in decimal, which is more than 32 bits, and it must appear whole
    // as the ItemId.
    rc().CycleToSelf(0x123456789AL);
    rc().AppendLogMsg(3089, eLevelFatal, L"a < b");
    summary->Commit();
    const std::wstring xml = Xml();
    EXPECT_NE(xml.find(L"Description=\"Tom&apos;s &amp; Jerry&apos;s\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"ItemId=\"78187493530\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"Description=\"a &lt; b\""), std::wstring::npos);
    // Every apostrophe is escaped, so none is left in the XML.
    EXPECT_EQ(xml.find(L'\''), std::wstring::npos);
    // The host log shows the texts as they are.
    const Lines lines = LogLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), std::make_pair(1, std::string("  Tom's & Jerry's"))),
        lines.end());
}

TEST_F(OperationSummaryTest, QuietCommandsBuildAndStoreNoReport)
{
    Start(-1, true);
    rc().EqnError(CItemValue(eErrMissingData), eItemAccount, 1, 0);
    // On a quiet command, equation errors alone still return success.
    EXPECT_EQ(summary->Commit(), kSummarySuccess);
    EXPECT_EQ(Xml(), L"");
    EXPECT_TRUE(Stored().empty());
    // The error level static stays at its reset value of -1, yet the host log is still written.
    EXPECT_EQ(COperationSummary::m_eErrorLevel, -1);
    EXPECT_FALSE(LogLines().empty());
}

TEST_F(OperationSummaryTest, EmptySummaryStoresAReportWithAnErrorCountOfZero)
{
    Start();
    EXPECT_EQ(summary->Commit(), kSummarySuccess);
    EXPECT_EQ(Xml(), L"<REPORT ErrorCount=\"0\"></REPORT>");
    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // With nothing posted, the stored error level is -1 and the report holds only ErrorCount 0.
    EXPECT_NE(
        stored[0].find("VALUES(1, 'A7', 3, 1, -1, 0, 0, '<REPORT ErrorCount=\"0\"></REPORT>')"),
        std::string::npos);
}

TEST_F(OperationSummaryTest, HostLogOfOneFatalMessageWithTwoEntries)
{
    host.SetMessage(3260, L"Out of memory");
    Start();
    rc().AppendLogMsg(3260, eLevelFatal, L"first", L"second");
    EXPECT_EQ(summary->Commit(), kSummaryFatal);

    std::vector<std::string> written;
    // Each log line is tagged by its slot: 7 for plain text, 8 with the catalogue and message
    // numbers, or its level for message lines. This lets the whole log be compared as one list.
    for (const orvik::test::LogLine& line : host.Log()) {
        if (line.slot == slot::LogText)
            written.push_back("7:" + line.text);
        else if (line.slot == slot::LogNonFormatMessage)
            written.push_back("8:" + std::to_string(line.catalogue) + "/" +
                              std::to_string(line.message));
        else if (line.slot == slot::WriteMessageToLog)
            written.push_back(std::to_string(line.level) + ":" + line.text);
    }
    // The fatal message prints its text at level 1 and each numbered entry at level 2, and the
    // equation-error heading follows at the end.
    const std::vector<std::string> expected = {"7:",
                                               "7:",
                                               "8:806/3327",
                                               "8:806/3328",
                                               "7:",
                                               "0:",
                                               "0:",
                                               "0:",
                                               "0:Model = Costing; Period = P; Scenario = S",
                                               "0:",
                                               "0:Fatal messages: 1",
                                               "0:",
                                               "1:  Out of memory",
                                               "2:    1. first",
                                               "2:    2. second",
                                               "0:",
                                               "0:",
                                               "0:",
                                               "0:Equation errors"};
    EXPECT_EQ(written, expected);
}

TEST_F(OperationSummaryTest, HostLogCountBlocks)
{
    auto counts = [this]() {
        std::vector<std::string> blocks;
        for (const auto& [level, text] : LogLines())
            if (text.find("messages:") != std::string::npos)
                blocks.push_back(text);
        return blocks;
    };
    Start();
    summary->Commit();
    // An empty summary still writes the fatal, error and warning blocks with 0. The information
    // block appears only when an information message was posted.
    EXPECT_EQ(counts(), (std::vector<std::string>{"Fatal messages: 0", "Error messages: 0",
                                                  "Warning messages: 0"}));
    host.ClearRecords();

    Start();
    for (long id = 1; id <= 3; ++id)
        rc().EqnError(CItemValue(eErrMissingData), eItemAccount, id, 0);
    summary->Commit();
    EXPECT_EQ(counts(), (std::vector<std::string>{"Fatal messages: 0", "Error messages: 3",
                                                  "Warning messages: 0"}));
    host.ClearRecords();

    Start();
    rc().CycleToSelf(1);
    rc().ZeroCostAccount(1);
    rc().EqnError(CItemValue(eErrMissingData), eItemAccount, 1, 0);
    summary->Commit();
    // A cycle and a zero-cost account count as 2 warnings, and the equation error counts as 1
    // error.
    EXPECT_EQ(counts(), (std::vector<std::string>{"Fatal messages: 0", "Error messages: 1",
                                                  "Warning messages: 2"}));
    host.ClearRecords();

    Start();
    rc().AppendLogMsg(1, eLevelInformation, L"i");
    rc().CycleLimitExceeded();
    summary->Commit();
    EXPECT_EQ(counts(),
              (std::vector<std::string>{"Fatal messages: 1", "Error messages: 0",
                                        "Warning messages: 0", "Information messages: 1"}));
}

TEST_F(OperationSummaryTest, HostLogEntriesStopAtTheMessageLimit)
{
    auto entries = [this]() {
        std::vector<std::string> texts;
        for (const auto& [level, text] : LogLines())
            if (level == 2)
                texts.push_back(text);
        return texts;
    };
    Start(2);
    rc().AppendLogMsg(3001, eLevelWarning, L"a", L"b", L"c");
    rc().AppendLogMsg(3001, eLevelWarning, L"d", L"e");
    summary->Commit();
    // Both 3001 calls merge into one message of five entries. The first two are shown, a line
    // reports the other 3, and a blank level-2 line follows.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"    1. a", "    2. b", "    ... 3 more", "    "}));
    host.ClearRecords();

    Start(2);
    rc().AppendLogMsg(3001, eLevelWarning, L"a", L"b");
    summary->Commit();
    // The "... 0 more" line is written even when nothing is hidden.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"    1. a", "    2. b", "    ... 0 more", "    "}));
    host.ClearRecords();

    // An entry without any reference text writes no line but keeps its number.
    Start(-1);
    rc().AppendLogMsg(3001, eLevelWarning, L"a", L"", L"c");
    summary->Commit();
    EXPECT_EQ(entries(), (std::vector<std::string>{"    1. a", "    3. c"}));
}

TEST_F(OperationSummaryTest, HostLogOfEquationErrors)
{
    // The text is planted in the map and also returned by the lookup, so id 9 has a text either
    // way.
    COperationSummary::m_mapIdStrings[9] = L"[R] Labor";
    host.ScriptMatching("M12_AccountCenter",
                        ResultSet({Num("Id"), Text("Name")}).Row({9, "[R] Labor"}));
    // A limit of 1 does not cut the equation errors, so both lines are written.
    Start(1);
    rc().EqnError(CItemValue(eErrDivideByZero, L"x / 0"), eItemAccount, 9, 0);
    rc().EqnError(CItemValue(eErrDivideByZero, L"y / 0"), eItemAccount, 10, 0);
    summary->Commit();
    const Lines lines = LogLines();
    const Lines tail(lines.end() - 7, lines.end());
    // An error whose id has a reference text prints it before the formula, separated by " : ". Id
    // 10 has none, so it shows only its formula.
    EXPECT_EQ(tail, (Lines{{0, ""},
                           {0, ""},
                           {0, "Equation errors"},
                           {2, "    Error code: Divide by zero"},
                           {2, "    1. [R] Labor : x / 0"},
                           {2, "    2. y / 0"},
                           {0, ""}}));
}

TEST_F(OperationSummaryTest, RequestsWhoseIdsDoNotFitAreRefusedBeforeAnyDatabaseWork)
{
    record = TestRecord();
    record.m_nPeriodId = 70000;
    COperationSummary refused(record, operationId);
    // A period id of 70000 does not fit 16 bits, so the request is refused, Commit returns fatal,
    // and no SQL is sent at all.
    EXPECT_FALSE(AcceptRequestKeys(record, refused));
    EXPECT_EQ(refused.Commit(), kSummaryFatal);
    EXPECT_TRUE(host.SqlCalls().empty());
    bool logged = false;
    for (const auto& [level, text] : LogLines())
        logged = logged || text.find("Period id 70000") != std::string::npos;
    EXPECT_TRUE(logged);

    record.m_nPeriodId = 3;
    COperationSummary accepted(record, operationId);
    EXPECT_TRUE(AcceptRequestKeys(record, accepted));
    // An accepted request posts no message.
    EXPECT_TRUE(accepted.Messages().empty());
}

TEST(OperationSummaryFormatMsg, FillsTheCountIntoTheMessageText)
{
    orvik::test::FakeHost host;
    host.Install();
    // The %1!d! marker in the message text is replaced with the count.
    host.SetMessage(3066, L"%1!d! more");
    EXPECT_EQ(COperationSummary::FormatMsg(3066, 4), L"4 more");
    // An id with no message text set gives an empty string.
    EXPECT_EQ(COperationSummary::FormatMsg(9999, 4), L"");
    // The host is installed and removed by hand because this test has no fixture.
    host.Uninstall();
}

} // namespace

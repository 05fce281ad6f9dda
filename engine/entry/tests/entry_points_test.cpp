// The entry points on the fake host: the version word, the fact methods, the fact command built
// from a request and its definition chains, and refusals that reach the host as codes.
#include "engine/entry/entry_points.h"

#include "engine/foundation/log.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/fact_request.h"
#include "testing/locale_scope.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class EntryTest : public ReportTest {
protected:
    void TearDown() override { g_log.ClearAllLoggers(); }

    // A calculation request of model 12, pair (3, 1), with every logger switched on.
    static CommandData Command()
    {
        CommandData data;
        std::memset(&data, 0, sizeof data);
        data.modelId = 12;
        data.periodId = 3;
        data.scenarioId = 1;
        SetField(data.modelName, "Costing");
        SetField(data.operationId, "E1");
        SetField(data.traceFile, "trace.log");
        SetField(data.benchmarkFile, "bench.csv");
        data.traceToFile = 1;
        data.traceToHostLog = 1;
        data.benchmark = 1;
        data.messageLimit = -1;
        data.databaseType = 5;
        return data;
    }

    static void Logged(FactRequest& request)
    {
        FACT& f = request.Record();
        SetField(f.traceFile, "trace.log");
        SetField(f.benchmarkFile, "bench.csv");
        f.traceToFile = 1;
        f.traceToHostLog = 1;
        f.benchmark = 1;
    }
};

TEST_F(EntryTest, AWrongVersionWordIsAnsweredWithOneAndNothingIsDone)
{
    using Entry = std::function<long(int*)>;
    CommandData data = Command();
    const CommandData before = data;
    FactRequest fact(12, 3, 1);
    Logged(fact);
    fact.Method("SSC");
    const std::pair<const char*, Entry> entries[] = {
        {"calc", [&](int* v) { return cppExecuteCalc(&data, v); }},
        {"apply", [&](int* v) { return cppApplyAttributes(&data, v); }},
        {"validate", [&](int* v) { return cppExecuteModelValidate(&data, v); }},
        {"facts", [&](int* v) { return cppExecuteFactGen(&fact.Record(), v); }},
    };
    for (const auto& [name, entry] : entries) {
        for (int word : {323, 325, 0, -324}) {
            host.ClearRecords();
            int version = word;
            EXPECT_EQ(entry(&version), 1) << name << " " << word;
            EXPECT_EQ(version, 324) << name;
            EXPECT_THAT(host.SqlCalls(), IsEmpty()) << name;
            EXPECT_THAT(host.Log(), IsEmpty()) << name;
            EXPECT_FALSE(host.HasFile("trace.log")) << name;
            EXPECT_FALSE(host.HasFile("bench.csv")) << name;
        }
    }
    EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0);
    // With the right word the loggers are installed before anything else: the files appear.
    EXPECT_EQ(fact.Run(), 0);
    EXPECT_TRUE(host.HasFile("trace.log"));
    EXPECT_TRUE(host.HasFile("bench.csv"));
    EXPECT_EQ(fact.version, 324);
}

// Only "MSC", "RC" and "RCI", exactly as written, select a method; anything else is done at once.
TEST_F(EntryTest, AFactRequestOfNoKnownMethodReturnsZeroWithoutWork)
{
    for (const char* method : {"SSC", "msc", "Rc", "", "MSC ", "RCII"}) {
        host.ClearRecords();
        FactRequest request(12, 3, 1);
        request.Method(method).Table("Facts");
        EXPECT_EQ(request.Run(), 0) << method;
        EXPECT_THAT(host.SqlCalls(), IsEmpty()) << method;
        EXPECT_THAT(LogLines(), IsEmpty()) << method;
    }
}

// The loggers that a request installs end with its entry: their files are closed while the host
// serves them, and nothing of them is left for the process's exit.
TEST_F(EntryTest, TheLoggersOfARequestAreRemovedWhenItsEntryReturns)
{
    FactRequest request(12, 3, 1);
    Logged(request);
    request.Method("SSC");
    EXPECT_EQ(request.Run(), 0);
    EXPECT_THAT(g_log.Loggers(), IsEmpty());
    CommandData data = Command();
    int version = 324;
    cppExecuteModelValidate(&data, &version);
    EXPECT_THAT(g_log.Loggers(), IsEmpty());
}

TEST_F(EntryTest, TheFactCommandCarriesTheRequestAndItsActiveDefinitions)
{
    FactRequest request(40, 70000, 1);
    request.Table("BikeFacts").Format("6.2").StageDefinition("STAGES").Action("CountRows");
    request.Record().cubeConfigId = 9;
    request.Stage("Inputs", "IN", 4011);
    request.Stage("Old", "OUT").active = 0;
    request.Stage("Sales", "OUT", 0, "SAL");
    request.Dimension("Sales", "Region", 4020, {4021, 4022, 4023}, {"N", "S"});
    request.Dimension("Sales", "Channel", 4030, {}, {"WEB", "SHOP"});
    request.Dimension("Inputs", "Kind", 4040).active = 0;
    request.Attribute("Cost per unit", 4602);
    request.Attribute("Margin", 4601).active = 0;

    FACTCMD fact;
    std::vector<int64_t> filters;
    BuildFactCommand(request.Record(), fact, filters);
    EXPECT_EQ(fact.m_nModelId, 40);
    EXPECT_EQ(fact.m_nPeriodId, 70000); // read by value; the fact engine refuses it later
    EXPECT_EQ(fact.m_nPairCount, 1);
    EXPECT_EQ(fact.m_nMethod, 1);
    EXPECT_EQ(fact.m_nNullToNone, 1);
    EXPECT_EQ(fact.m_nCubeConfigId, 9);
    EXPECT_EQ(fact.m_strCubeAction, L"CountRows");
    EXPECT_EQ(fact.m_strFactTable, L"BikeFacts");
    EXPECT_STREQ(fact.m_szFactTable, "BikeFacts");
    EXPECT_EQ(fact.m_strStageDefinition, L"STAGES");
    EXPECT_EQ(fact.m_strOperationId, L"FACT-1");

    ASSERT_EQ(fact.m_vecStageDefs.size(), 2u);
    EXPECT_EQ(fact.m_vecStageDefs[0].m_strName, L"Inputs");
    EXPECT_EQ(fact.m_vecStageDefs[0].m_nStageId, 4011);
    EXPECT_EQ(fact.m_vecStageDefs[0].m_strReference, L"");
    EXPECT_EQ(fact.m_vecStageDefs[1].m_nId, 3);
    EXPECT_EQ(fact.m_vecStageDefs[1].m_strReference, L"SAL");
    EXPECT_EQ(fact.m_vecStageDefs[1].m_strCostFlow, L"OUT");
    EXPECT_EQ(fact.m_vecStageDefs[1].m_strType, L"STAGE");

    ASSERT_EQ(fact.m_vecDimDefs.size(), 2u);
    EXPECT_EQ(fact.m_vecDimDefs[0].m_strName, L"Sales");
    EXPECT_EQ(fact.m_vecDimDefs[0].m_strReference, L"Region");
    EXPECT_EQ(fact.m_vecDimDefs[0].m_nLevel, 99);
    // Three ids and two references: the third member has none. References only: id -1.
    const std::vector<std::tuple<int64_t, int64_t, std::wstring>> members = {
        {4020, 4021, L"N"}, {4020, 4022, L"S"}, {4020, 4023, L""}, {4030, -1, L"WEB"}, {4030, -1, L"SHOP"}};
    std::vector<std::tuple<int64_t, int64_t, std::wstring>> got;
    for (const MEMDEF1& m : fact.m_vecMemDefs)
        got.emplace_back(m.m_nDimensionId, m.m_nMemberId, m.m_strReference);
    EXPECT_EQ(got, members);

    ASSERT_EQ(fact.m_vecAttrDefs.size(), 1u);
    EXPECT_EQ(fact.m_vecAttrDefs[0].m_strName, L"Cost per unit");
    EXPECT_EQ(fact.m_vecAttrDefs[0].m_nAttrId, 4602);
}

TEST_F(EntryTest, DefinitionChainsOfOnlyInactiveDefinitionsGiveEmptyLists)
{
    FactRequest request(40, 3, 1);
    request.Stage("Old").active = 0;
    request.Dimension("Old", "Region", 4020, {1}).active = 0;
    request.Attribute("Gone", 1).active = 0;
    FACTCMD fact;
    std::vector<int64_t> filters;
    BuildFactCommand(request.Record(), fact, filters);
    EXPECT_THAT(fact.m_vecStageDefs, IsEmpty());
    EXPECT_THAT(fact.m_vecDimDefs, IsEmpty());
    EXPECT_THAT(fact.m_vecMemDefs, IsEmpty());
    EXPECT_THAT(fact.m_vecAttrDefs, IsEmpty());
}

// Texts without a terminator end at their field; arrays that are null are empty whatever their
// count says; a member-id array that is null leaves the references to name the members.
TEST_F(EntryTest, TextsAreReadWithinTheirFieldsAndNullArraysAreEmpty)
{
    FactRequest request(40, 3, 1);
    STAGEDEF& stage = request.Stage("x", "IN", 0, "REF");
    std::memset(stage.name, 'S', sizeof stage.name);
    FACT& f = request.Record();
    std::memset(f.factTable, 'T', sizeof f.factTable);
    std::memset(f.operationId, 'O', sizeof f.operationId);
    std::memset(f.modelName, 'M', sizeof f.modelName);
    f.filterCount = 5;
    f.filterValues = nullptr;
    DIMDEF& dim = request.Dimension("x", "Region", 4020, {}, {"N", "S"});
    dim.memberIdCount = 4;
    DIMDEF& none = request.Dimension("x", "Kind", 4040);
    none.memberIdCount = 3;
    none.memberRefCount = 2;

    FACTCMD fact;
    std::vector<int64_t> filters;
    BuildFactCommand(f, fact, filters);
    EXPECT_EQ(fact.m_vecStageDefs.at(0).m_strName, std::wstring(128, L'S'));
    EXPECT_EQ(fact.m_vecStageDefs.at(0).m_strReference, L"REF");
    EXPECT_EQ(fact.m_strFactTable, std::wstring(128, L'T'));
    EXPECT_EQ(std::string(fact.m_szFactTable), std::string(63, 'T'));
    EXPECT_EQ(fact.m_strOperationId, std::wstring(256, L'O'));
    EXPECT_EQ(std::string(fact.m_szModelName), std::string(255, 'M'));
    EXPECT_EQ(fact.m_nStageFilterCount, 0);
    EXPECT_EQ(fact.m_pStageFilterIds, nullptr);
    ASSERT_EQ(fact.m_vecMemDefs.size(), 2u);
    EXPECT_EQ(fact.m_vecMemDefs[0].m_nMemberId, -1);
    EXPECT_EQ(fact.m_vecMemDefs[1].m_strReference, L"S");

    request.Filters({4011, 4012}, "ACCOUNT");
    FACTCMD filtered;
    BuildFactCommand(f, filtered, filters);
    ASSERT_EQ(filtered.m_nStageFilterCount, 2);
    EXPECT_EQ(filtered.m_pStageFilterIds[1], 4012);
    EXPECT_STREQ(filtered.m_szFilterType, "ACCOUNT");
}

TEST_F(EntryTest, NamesOutsideTheLocaleArriveUnchanged)
{
    LocaleScope c("C");
    FactRequest request(40, 3, 1);
    request.Stage("Fertigung \xC3\x9C" "bersee");
    request.Attribute("Kosten \xE2\x82\xAC", 1);
    request.Table("Fakten");
    FACTCMD fact;
    std::vector<int64_t> filters;
    BuildFactCommand(request.Record(), fact, filters);
    EXPECT_EQ(fact.m_vecStageDefs.at(0).m_strName, L"Fertigung \u00DCbersee");
    EXPECT_EQ(fact.m_vecAttrDefs.at(0).m_strName, L"Kosten \u20AC");
}

// A step of the entry that throws is answered with 3 and a line of the host log: here the
// contribution's command record, whose operation id the locale cannot send to the database.
TEST_F(EntryTest, AFailureOfTheEntrysOwnStepsReachesTheHostAsThree)
{
    LocaleScope c("C");
    FactRequest request(12, 3, 1);
    request.Method("RC").OperationId("Lauf-\xC3\x9C").Table("Facts");
    EXPECT_EQ(request.Run(), 3);
    EXPECT_THAT(host.LogTexts(slot::LogText), ::testing::Contains(HasSubstr("cppExecuteFactGen could not run")));
    EXPECT_THAT(host.SqlCalls(), IsEmpty());
}

// Period and scenario ids beyond the engine's 16-bit keys are refused before any database work,
// on every road (quiet operations: no report is stored either). The fact engine posts its own
// fatal report of the pair and stops the run, which the director answers with 1.
TEST_F(EntryTest, IdsBeyondTheKeysAreRefusedBeforeAnyDatabaseWork)
{
    host.SetMessage(3089, L"Unexpected error: %s");
    host.SetMessage(3283, L"Invalid model, period or scenario");
    using Entry = std::function<long()>;
    struct Road {
        const char* name;
        long code;
        Entry entry;
    };
    for (const auto& [period, scenario] : {std::pair<int64_t, int64_t>{70000, 1}, {3, 65537}, {-40000, 1}}) {
        CommandData data = Command();
        data.periodId = period;
        data.scenarioId = scenario;
        data.operationIdGenerated = 1;
        data.traceToFile = data.benchmark = 0;
        int version = 324;
        FactRequest msc(12, period, scenario), rc(12, period, scenario), rci(12, period, scenario);
        for (FactRequest* r : {&msc, &rc, &rci})
            r->Table("Facts").OperationId("F1", true);
        rc.Method("RC");
        rci.Method("RCI");
        const Road roads[] = {
            {"calc", 3, [&] { return cppExecuteCalc(&data, &version); }},
            {"apply", 3, [&] { return cppApplyAttributes(&data, &version); }},
            {"validate", 3, [&] { return cppExecuteModelValidate(&data, &version); }},
            {"msc", 1, [&] { return msc.Run(); }},
            {"rc", 3, [&] { return rc.Run(); }},
            {"rci", 3, [&] { return rci.Run(); }},
        };
        for (const auto& [name, code, entry] : roads) {
            host.ClearRecords();
            EXPECT_EQ(entry(), code) << name << " " << period << " " << scenario;
            EXPECT_THAT(host.SqlCalls(), IsEmpty()) << name;
        }
    }
}

} // namespace
} // namespace orvik::test

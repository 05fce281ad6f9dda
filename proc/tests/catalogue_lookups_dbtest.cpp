// The model catalogue on the seed database: names, folder paths and references resolved to
// ids, the pair list, the published check, the status write and the scalar queries. Cases that
// need more models add workspace rows of their own and remove them again.
#include "proc/catalogue_lookups.h"
#include "proc/pass_through.h"
#include "proc/tests/proc_db_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <tuple>
#include <vector>

namespace proc {
namespace {

class CatalogueLookups : public ProcDbTest {
protected:
    void SetUp() override
    {
        ProcDbTest::SetUp();
        Clean();
    }
    void TearDown() override
    {
        EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u); // every lookup closes its view
        ProcDbTest::TearDown();
        Clean();
    }
    void Clean()
    {
        Direct("DELETE FROM WorkspaceNode WHERE Id >= 50");
        Direct("DELETE FROM WorkspaceObject WHERE Id >= 150");
        Direct("UPDATE ModelPeriodScenario SET CalcStatus = 0 WHERE ModelId = 12");
    }

    // A model node under a parent node, with its workspace object.
    void AddModel(int node, int parent, const std::string& quotedName, int modelId)
    {
        Direct("INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (" + std::to_string(node + 100) +
               ", 1, " + quotedName + ", " + std::to_string(modelId) + ")");
        Direct("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (" + std::to_string(node) + ", " +
               std::to_string(parent) + ", " + quotedName + ", " + std::to_string(node + 100) + ")");
    }

    // GetModelIdByName's code and id.
    std::pair<int, int64_t> ModelId(const char* path)
    {
        int64_t id = -7;
        const int code = GetModelIdByName(path, &id);
        return {code, id};
    }
};

TEST_F(CatalogueLookups, ModelsByNameAndFolderPath)
{
    using Result = std::pair<int, int64_t>;
    EXPECT_EQ(ModelId("Costing"), Result(0, 12));
    EXPECT_EQ(ModelId("Samples\\Costing"), Result(0, 12));
    EXPECT_EQ(ModelId("Nothing"), Result(kModelNotFound, 0));
    EXPECT_EQ(ModelId("Samples\\Nothing"), Result(kModelNotFound, 0));
    EXPECT_EQ(ModelId("Elsewhere\\Costing"), Result(kModelNotFound, 0));
    EXPECT_EQ(ModelId("Samples\\\\Costing"), Result(kModelNotFound, 0)); // an empty folder name
    EXPECT_EQ(ModelId("\\Costing"), Result(kModelNotFound, 0));
    EXPECT_EQ(ModelId("Samples\\"), Result(kModelNotFound, 0));          // an empty model name

    // A name with quotes is looked up as it stands, in a folder of two levels too.
    Direct("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (50, 1, 'Sub', NULL)");
    AddModel(51, 50, "'O''Brien''s model'", 13);
    EXPECT_EQ(ModelId("O'Brien's model"), Result(0, 13));
    EXPECT_EQ(ModelId("Samples\\Sub\\O'Brien's model"), Result(0, 13));
    EXPECT_EQ(ModelId("Samples\\Sub\\Costing"), Result(kModelNotFound, 0));
    EXPECT_EQ(ModelId("x' OR '1'='1"), Result(kModelNotFound, 0));

    // A plain name of two models is ambiguous; their paths are not.
    AddModel(52, 50, "'Costing'", 14);
    EXPECT_EQ(ModelId("Costing"), Result(kModelNameNotUnique, 0));
    EXPECT_EQ(ModelId("Samples\\Sub\\Costing"), Result(0, 14));
    EXPECT_EQ(ModelId("Samples\\Costing"), Result(0, 12));
}

TEST_F(CatalogueLookups, AModelsFolderPathLeadsBackToIt)
{
    using Result = std::pair<int, int64_t>;
    // The path of a model's node, and GetModelIdByName's answer for it.
    const auto pathOf = [this](int64_t model, int capacity = 256) {
        std::string field(static_cast<size_t>(capacity), '#');
        const int code = GetModelNameById(model, field.data(), capacity);
        const std::string path = field.c_str();
        return std::make_tuple(code, path, code == 0 ? ModelId(path.c_str()) : Result(-1, -1));
    };
    EXPECT_EQ(pathOf(12), std::make_tuple(0, std::string("Samples\\Costing"), Result(0, 12)));
    EXPECT_EQ(pathOf(40), std::make_tuple(0, std::string("Demo\\Bike Works"), Result(0, 40)));

    Direct("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (50, 1, 'Sub', NULL)");
    AddModel(51, 50, "'O''Brien''s model'", 13);
    AddModel(52, 0, "'At the root'", 14);
    AddModel(53, 0, "'Parent unknown'", 15);
    Direct("UPDATE WorkspaceNode SET ParentId = NULL WHERE Id = 53");
    EXPECT_EQ(pathOf(13), std::make_tuple(0, std::string("Samples\\Sub\\O'Brien's model"), Result(0, 13)));
    EXPECT_EQ(pathOf(14), std::make_tuple(0, std::string("At the root"), Result(0, 14)));
    EXPECT_EQ(std::get<1>(pathOf(15)), "Parent unknown"); // a NULL parent is the root

    // A path that does not fit its field is not cut; the field is emptied.
    EXPECT_EQ(pathOf(13, 20), std::make_tuple(ORVIK_RC_TEXT_TOO_LONG, std::string(), Result(-1, -1)));
    EXPECT_EQ(std::get<0>(pathOf(12, 16)), 0); // "Samples\Costing" and its terminator
    EXPECT_EQ(std::get<0>(pathOf(12, 15)), ORVIK_RC_TEXT_TOO_LONG);

    // No node, a parent that does not exist, and parents that lead back to a node.
    Direct("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (60, 61, 'A', NULL), "
           "(61, 60, 'B', NULL)");
    AddModel(62, 60, "'In a loop'", 16);
    AddModel(63, 99, "'Orphan'", 17);
    for (const int64_t model : {int64_t{999}, int64_t{16}, int64_t{17}})
        EXPECT_EQ(pathOf(model), std::make_tuple(kNoSuchModel, std::string(), Result(-1, -1))) << model;
}

TEST_F(CatalogueLookups, NamesAndReferences)
{
    char name[kNameField];
    int64_t id = 0;
    EXPECT_EQ(GetModelShortNameById(12, name), 0);
    EXPECT_STREQ(name, "Costing");
    EXPECT_EQ(GetModelShortNameById(99, name), kNoSuchModel);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(GetPeriodIdByName("P04", &id), 0);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(GetPeriodIdByName("P99", &id), kPeriodNotFound);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(GetPeriodNameById(3, name), 0);
    EXPECT_STREQ(name, "March");
    EXPECT_EQ(GetPeriodNameById(99, name), kPeriodNotFound);
    EXPECT_EQ(GetScenarioIdByName("BUD", &id), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(GetScenarioIdByName("B'UD", &id), kScenarioNotFound);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(GetScenarioNameById(1, name), 0);
    EXPECT_STREQ(name, "Actual");
    EXPECT_EQ(GetScenarioNameById(99, name), kScenarioNotFound);
}

TEST_F(CatalogueLookups, PairListsInModelPeriodScenarioOrder)
{
    MPSInfo* list = nullptr;
    int count = -1;
    ASSERT_EQ(GetPeriodScenarioInfo(12, &list, &count), 0);
    ASSERT_EQ(count, 3);
    std::vector<std::string> pairs;
    for (int i = 0; i < count; ++i) {
        pairs.push_back(std::to_string(list[i].modelId) + " " + list[i].modelName + " " +
                        std::to_string(list[i].periodId) + " " + list[i].periodName + " " +
                        std::to_string(list[i].scenarioId) + " " + list[i].scenarioName);
    }
    EXPECT_THAT(pairs, ::testing::ElementsAre("12 Costing 3 March 1 Actual", "12 Costing 3 March 2 Budget",
                                              "12 Costing 4 April 1 Actual"));
    EXPECT_EQ(FreeMPSInfo(list), 0);
    // Every model's pairs, in model, period and scenario order.
    ASSERT_EQ(GetModelPeriodScenarioInfo(&list, &count), 0);
    EXPECT_EQ(std::to_string(count), Rows("SELECT COUNT(*) FROM ModelPeriodScenario mps, WorkspaceObject wo "
                                          "WHERE wo.DefaultModelId = mps.ModelId AND wo.Type = 1")[0][0]);
    for (int i = 1; i < count; ++i) {
        const MPSInfo& a = list[i - 1];
        const MPSInfo& b = list[i];
        EXPECT_LT(std::tie(a.modelId, a.periodId, a.scenarioId), std::tie(b.modelId, b.periodId, b.scenarioId));
    }
    FreeMPSInfo(list);
    ASSERT_EQ(GetPeriodScenarioInfo(99, &list, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(FreeMPSInfo(nullptr), 0);
}

TEST_F(CatalogueLookups, StatusesOptionsAndVersions)
{
    EXPECT_EQ(IsPeriodScenarioPublished(12, 3, 2), 1);
    EXPECT_EQ(IsPeriodScenarioPublished(12, 3, 1), 0);
    EXPECT_EQ(IsPeriodScenarioPublished(12, 9, 9), 0);
    EXPECT_EQ(SetCalculateStatus(12, 4, 1, 4), 0);
    EXPECT_EQ(Rows("SELECT CalcStatus FROM ModelPeriodScenario WHERE ModelId = 12 AND PeriodId = 4"),
              (orvik::testing::TextRows{{"4"}}));
    EXPECT_EQ(GetDefaultOutputQuantity(12), 1);
    EXPECT_EQ(GetDefaultOutputQuantity(99), 0);
    EXPECT_EQ(GetCurrentDbMajorVersion(), GetExpectedDbMajorVersion());
    EXPECT_EQ(GetCurrentDbMinorVersion(), GetExpectedDbMinorVersion());
    EXPECT_EQ(CheckDatabaseConnection(), 1);
    EXPECT_EQ(GetDatabaseType(), 5);
    EXPECT_EQ(GetEnableStatusForFastLoad(), 0);
    char server[256] = "untouched";
    EXPECT_EQ(GetDataSource(server), 0);
    EXPECT_STREQ(server, "");
    EXPECT_TRUE(Logged("Fast Load Enable option  is : 0"));
    EXPECT_TRUE(Logged("Fast Load ServerName is : "));
}

TEST_F(CatalogueLookups, MarkingAPairForRecalculationKeepsItsStatus)
{
    Direct("UPDATE ModelPeriodScenario SET CalcStatus = 4 WHERE ModelId = 12 AND PeriodId = 4");
    int previous = -1;
    EXPECT_EQ(MarkPairRecalculating(12, 4, 1, &previous), 0);
    EXPECT_EQ(previous, 4);
    EXPECT_EQ(Rows("SELECT CalcStatus FROM ModelPeriodScenario WHERE ModelId = 12 AND PeriodId = 4"),
              (orvik::testing::TextRows{{"2"}}));
    // A pair without a row had no status.
    EXPECT_EQ(MarkPairRecalculating(12, 9, 9, &previous), 0);
    EXPECT_EQ(previous, 0);
}

TEST_F(CatalogueLookups, PairClaimTextsOfEachKind)
{
    const PairClaimTexts server = PairClaimSql(2, 40, 3, 1);
    EXPECT_EQ(server.take, "EXEC sp_getapplock @Resource = N'orvik.calc:40:3:1', @LockMode = 'Exclusive', "
                           "@LockOwner = 'Session', @LockTimeout = 0");
    EXPECT_EQ(server.check, "SELECT CASE APPLOCK_MODE('public', N'orvik.calc:40:3:1', 'Session') WHEN 'Exclusive' "
                            "THEN 1 ELSE 0 END Claimed");
    EXPECT_EQ(server.release, "EXEC sp_releaseapplock @Resource = N'orvik.calc:40:3:1', @LockOwner = 'Session'");
    for (const int oracleOrOther : {1, 0, 3}) {
        const PairClaimTexts none = PairClaimSql(oracleOrOther, 40, 3, 1);
        EXPECT_EQ(none.take + none.check + none.release, "") << oracleOrOther;
    }
    const PairClaimTexts mysql = PairClaimSql(5, 40, 3, 1);
    EXPECT_EQ(mysql.take, "");
    const std::string name = "CONCAT('orvik.calc:', LEFT(MD5(COALESCE(DATABASE(), '')), 16), ':40:3:1')";
    EXPECT_EQ(mysql.check,
              "SELECT IF(IS_USED_LOCK(" + name + ") <=> CONNECTION_ID(), 1, GET_LOCK(" + name + ", 0)) Claimed");
    EXPECT_EQ(mysql.release, "DO RELEASE_LOCK(" + name + ")");
}

// The procedure's session against the test's own connection, which stands for another job.
TEST_F(CatalogueLookups, PairClaimsOnTheServer)
{
    const auto otherClaims = [&](int64_t model, int64_t period, int64_t scenario) {
        return Rows(PairClaimSql(5, model, period, scenario).check);
    };
    using orvik::testing::TextRows;
    bool claimed = false;
    ASSERT_EQ(ClaimPair(12, 3, 1, &claimed), 0);
    EXPECT_TRUE(claimed);
    // Claimed again by the same session, it is still given up by one release.
    ASSERT_EQ(ClaimPair(12, 3, 1, &claimed), 0);
    EXPECT_TRUE(claimed);
    // The name the server holds: a digest of the database's name, then the ids.
    EXPECT_EQ(Rows("SELECT IS_USED_LOCK(CONCAT('orvik.calc:', LEFT(MD5(DATABASE()), 16), ':12:3:1')) IS NOT NULL"),
              (TextRows{{"1"}}));
    EXPECT_EQ(otherClaims(12, 3, 1), (TextRows{{"0"}}));
    EXPECT_EQ(otherClaims(12, 4, 1), (TextRows{{"1"}})); // another pair is free

    EXPECT_EQ(ReleasePair(12, 3, 1), 0);
    EXPECT_EQ(otherClaims(12, 3, 1), (TextRows{{"1"}}));
    ASSERT_EQ(ClaimPair(12, 3, 1, &claimed), 0);
    EXPECT_FALSE(claimed);
    ASSERT_EQ(ClaimPair(12, 4, 1, &claimed), 0);
    EXPECT_FALSE(claimed);
    cache.Clear(); // the other session ends: its claims go with it
    ASSERT_EQ(ClaimPair(12, 3, 1, &claimed), 0);
    EXPECT_TRUE(claimed);
    EXPECT_EQ(ReleasePair(12, 3, 1), 0);

    // Ids too long for a readable name of at most 64 characters still make a name the server takes.
    constexpr int64_t kLong = 9'000'000'000'000'000'000;
    ASSERT_EQ(ClaimPair(kLong, kLong, kLong, &claimed), 0);
    EXPECT_TRUE(claimed);
    EXPECT_EQ(otherClaims(kLong, kLong, kLong), (TextRows{{"0"}}));
    EXPECT_EQ(ReleasePair(kLong, kLong, kLong), 0);
}

} // namespace
} // namespace proc

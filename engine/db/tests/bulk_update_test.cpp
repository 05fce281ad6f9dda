// Bulk update over the recording fake host: the temporary table's statements per database, the
// operation's statements from creation to destruction, the key-list and column-type refusals,
// the merge's match on the item type and statements longer than the usual builder.
#include "engine/db/bulk_executants.h"
#include "engine/db/bulk_ops.h"
#include "engine/db/tests/bulk_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::BulkTest;
using orvik::test::Column;
using orvik::test::kNull;
using orvik::test::Num;
using orvik::test::P;
using orvik::test::ResultSet;
namespace slot = orvik::test::slot;

using orvik::test::BeginUpdate;
using orvik::test::UpdateOp;

// Builds the property list in the order the ids are given, keeping any duplicates. The refusal
// cases rely on both the order and the duplicates reaching BeginUpdate unchanged. An empty list
// gives an empty vector.
std::vector<EProperty> Props(std::initializer_list<int> ids)
{
    std::vector<EProperty> props;
    for (int id : ids)
        props.push_back(P(id));
    return props;
}

// A keyless item type of the test catalogue.
constexpr EItemType kKeyless = eItemMSCFacts;

// The existence check Oracle sends before it drops temporary table 41 of model 12, period 3,
// scenario 1. MySQL's check below asks the same thing in its own catalogue.
constexpr const char* kOracleExists =
    "SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('M12P3S1_41')";
constexpr const char* kMySQLExists =
    "SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() and "
    "TABLE_NAME = 'M12P3S1_41'";
// SQL Server checks for the table and drops it in one executed statement. That is why no Open
// query is recorded for it in the cases below.
constexpr const char* kSQLServerDrop =
    "IF exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[M12P3S1_41]') and "
    "OBJECTPROPERTY(id, N'IsUserTable') = 1)  BEGIN DROP TABLE [dbo].[M12P3S1_41] End ";

class BulkUpdateTest : public BulkTest {
protected:
    // Extends the standard catalogue with properties 1400, 1401 and 1402, then scripts the whole
    // catalogue into the host.
    void SetUp() override
    {
        BulkTest::SetUp();
        // The test catalogue with a boolean, a data type without a column type (10) and a date.
        std::vector<orvik::test::PropertyRow> properties = orvik::test::StandardProperties();
        properties.push_back({1400, 11, "Flag", "Flag"});
        properties.push_back({1401, 10, "ErrCode", "ErrCode"});
        properties.push_back({1402, 133, "Stamp", "Stamp"});
        orvik::test::ScriptCatalogue(host, properties);
        // Empties the property manager so that InitializeModel reads the scripted catalogue, which
        // includes the three added properties.
        model.m_oPropMngr.Clear();
        orvik::test::InitializeModel(model);
        // Clears the host's records so the catalogue queries of initialization do not appear in
        // the statement lists the tests compare.
        host.ClearRecords();
    }

    // A rowset of the database type configured as an update, with temporary number 41.
    std::unique_ptr<CRowsetFastLoad> Rowset(EDbType db, EItemType type,
                                            const std::vector<EProperty>& props,
                                            const std::vector<long>& dims)
    {
        // The rowset class follows the database type: Oracle and SQL Server get their own class,
        // and every other value gets the MySQL class. The database type is also set on the rowset
        // separately, so a test can later give it a type that differs from its class.
        std::unique_ptr<CRowsetFastLoad> rowset;
        if (db == eDbOracle)
            rowset = std::make_unique<CRowsetFastLoadOracle>();
        else if (db == eDbSQLServer)
            rowset = std::make_unique<CRowsetFastLoadSQLServer>();
        else
            rowset = std::make_unique<CRowsetFastLoadMySQL>();
        rowset->SetModel(model);
        rowset->SetItemType(type);
        rowset->SetDbType(db);
        rowset->SetUpdateColumns(props, dims);
        // With temporary number 41 every table name here is M12P3S1_41, which the expected
        // statements spell out.
        rowset->SetTempTableNumber(41);
        return rowset;
    }

    // The temporary tables of model 12, period 3, scenario 1 have these columns (for the
    // rowset's schema query and the host's staging).
    void DefineTempTables(std::vector<Column> columns)
    {
        // The pattern accepts FROM in either case and any suffix after M12P3S1_. So the schema
        // query of any temporary table of this model, period and scenario gets these columns,
        // including tables with an operation's own number.
        host.ScriptMatching("^SELECT \\* (FROM|from) M12P3S1_", ResultSet(std::move(columns)));
    }

    void SetDatabase(EDbType db)
    {
        // Sets both the model's configured type and the host's. Operations started by BeginUpdate
        // take their type from the model, while the host formats and records by its own.
        model.m_oContext.m_oXml.m_nDbType = db;
        host.SetDatabaseType(db);
    }

    // Collects the recorded scope names in recording order, for comparison with the expected scope
    // list.
    std::vector<std::string> ScopeNames() const
    {
        std::vector<std::string> names;
        for (const auto& scope : scopes)
            names.push_back(scope.name);
        return names;
    }
};

// ---- the temporary table's statements -----------------------------------------------------------

TEST_F(BulkUpdateTest, TheTemporaryTableOfEachDatabase)
{
    struct Case {
        const char* what;
        EDbType db;
        EItemType type;
        std::vector<EProperty> props;
        std::vector<long> dims;
        std::string create;
        std::vector<std::wstring> columns;
    };
    // Property 1111 is the account key (column Id) and 1001 a value (Cost). With dimension 7 each
    // dimension adds a Dim and an IsSystemDim column after the properties.
    const std::vector<EProperty> keysAndValues = Props({1111, 1001});
    // Mixes a boolean (1400), two text properties (1213 and 1065) and 1401, the data type 10
    // property added in SetUp. This shows each database's column type for each kind.
    const std::vector<EProperty> kinds = Props({1111, 1400, 1213, 1065, 1401});
    const std::vector<std::wstring> keysAndValuesColumns = {L"Id", L"Cost", L"Dim7",
                                                            L"IsSystemDim7"};
    const std::vector<std::wstring> kindColumns = {L"Id", L"Flag", L"Formula", L"Name",
                                                   L"ErrCode"};
    const std::vector<std::wstring> dimColumns = {L"Dim3", L"IsSystemDim3", L"Dim7",
                                                  L"IsSystemDim7"};
    // The dimensions are given as {7, 3}, yet Dim3 comes before Dim7, so columns follow ascending
    // dimension ids. Only the key column is NOT NULL. With no properties and no dimensions the
    // CREATE still goes out, with empty parentheses.
    const Case cases[] = {
        {"keys and values", eDbOracle, eItemAccount, keysAndValues, {7},
         "CREATE TABLE M12P3S1_41(Id NUMBER(10) NOT NULL, Cost FLOAT(53), Dim7 int NULL, "
         "IsSystemDim7 number(5) NULL) NOLOGGING",
         keysAndValuesColumns},
        {"keys and values", eDbSQLServer, eItemAccount, keysAndValues, {7},
         "CREATE TABLE dbo.M12P3S1_41 ([Id] Integer NOT  NULL, [Cost] Float NULL, [Dim7] int "
         "NULL, [IsSystemDim7] smallint NULL) ON [PRIMARY]",
         keysAndValuesColumns},
        {"keys and values", eDbMySQL, eItemAccount, keysAndValues, {7},
         "CREATE TABLE M12P3S1_41 (`Id` INT(10) NOT  NULL, `Cost` FLOAT(53) NULL, `Dim7` int "
         "NULL, `IsSystemDim7` SMALLINT(5) NULL) ",
         keysAndValuesColumns},
        {"dimensions only", eDbOracle, kKeyless, {}, {7, 3},
         "CREATE TABLE M12P3S1_41(Dim3 int NULL, IsSystemDim3 number(5) NULL, Dim7 int NULL, "
         "IsSystemDim7 number(5) NULL) NOLOGGING",
         dimColumns},
        {"dimensions only", eDbSQLServer, kKeyless, {}, {7, 3},
         "CREATE TABLE dbo.M12P3S1_41 ([Dim3] int NULL, [IsSystemDim3] smallint NULL, [Dim7] int "
         "NULL, [IsSystemDim7] smallint NULL) ON [PRIMARY]",
         dimColumns},
        {"dimensions only", eDbMySQL, kKeyless, {}, {7, 3},
         "CREATE TABLE M12P3S1_41 (`Dim3` int NULL, `IsSystemDim3` SMALLINT(5) NULL, `Dim7` int "
         "NULL, `IsSystemDim7` SMALLINT(5) NULL) ",
         dimColumns},
        {"nothing", eDbOracle, kKeyless, {}, {}, "CREATE TABLE M12P3S1_41() NOLOGGING", {}},
        {"nothing", eDbSQLServer, kKeyless, {}, {},
         "CREATE TABLE dbo.M12P3S1_41 () ON [PRIMARY]", {}},
        {"nothing", eDbMySQL, kKeyless, {}, {}, "CREATE TABLE M12P3S1_41 () ", {}},
        {"kinds of data", eDbOracle, eItemAccount, kinds, {},
         "CREATE TABLE M12P3S1_41(Id NUMBER(10) NOT NULL, Flag NUMBER(1), Formula NCLOB, Name "
         "NVARCHAR2(2000), ErrCode number(5)) NOLOGGING",
         kindColumns},
        {"kinds of data", eDbSQLServer, eItemAccount, kinds, {},
         "CREATE TABLE dbo.M12P3S1_41 ([Id] Integer NOT  NULL, [Flag] Bit NULL, [Formula] NText "
         "NULL, [Name] NVarChar(2000) NULL, [ErrCode] smallint NULL) ON [PRIMARY]",
         kindColumns},
        {"kinds of data", eDbMySQL, eItemAccount, kinds, {},
         "CREATE TABLE M12P3S1_41 (`Id` INT(10) NOT  NULL, `Flag` BIT NULL, `Formula` LONGTEXT "
         "NULL, `Name` varchar(2000) NULL, `ErrCode` SMALLINT(5) NULL) ",
         kindColumns},
    };
    // What each database sends to drop a table that is not there, and its discard statement.
    struct Dialect {
        // Queries recorded on the Open slot; the drop is recorded on the ExecuteSQL slot.
        std::vector<std::string> queries;
        std::vector<std::string> drop;
        std::wstring discard;
    };
    // SQL Server discards the rows with DELETE and keeps the table; the other two drop it. No
    // count result is queued in this test, and the expected statements hold no DROP for Oracle or
    // MySQL, only their existence query.
    const auto dialect = [](EDbType db) -> Dialect {
        if (db == eDbOracle)
            return {{kOracleExists}, {}, L"DROP TABLE M12P3S1_41"};
        if (db == eDbSQLServer)
            return {{}, {kSQLServerDrop}, L"DELETE M12P3S1_41"};
        return {{kMySQLExists}, {}, L"DROP TABLE M12P3S1_41"};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(c.db));
        // The host's type changes per case, so its records are cleared each time and only this
        // case's statements are compared.
        host.SetDatabaseType(c.db);
        host.ClearRecords();
        auto rowset = Rowset(c.db, c.type, c.props, c.dims);
        // Creating the table first clears away any earlier one (SQL Server's conditional drop or
        // the others' existence query), then sends the CREATE.
        rowset->CreateTempTable();
        const Dialect d = dialect(c.db);
        std::vector<std::string> statements = d.drop;
        statements.push_back(c.create);
        EXPECT_EQ(host.Sql(slot::ExecuteSQL), statements);
        EXPECT_EQ(host.Sql(slot::Open), d.queries);
        // TempColumns lists the column names in the same order as the CREATE.
        EXPECT_EQ(rowset->TempColumns(), c.columns);
        // The discard statement is formed once and kept.
        const wchar_t* discard = rowset->DeleteSQL();
        EXPECT_EQ(std::wstring(discard), d.discard);
        // The second call returns the same pointer as the first, so the discard text is built once
        // and kept by the rowset.
        EXPECT_EQ(rowset->DeleteSQL(), discard);
    }
}

TEST_F(BulkUpdateTest, TheDropIsSentOnlyForATableThatExistsExceptOnSQLServer)
{
    struct Case {
        EDbType db;            // the rowset's class
        // When the recorded type differs from the class, as in the third case, nothing is sent at
        // all: neither the existence query nor the drop.
        EDbType recorded;      // the database type the rowset was given
        bool exists;
        std::vector<std::string> queries;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {eDbOracle, eDbOracle, true, {kOracleExists},
         {"DROP TABLE M12P3S1_41 CASCADE CONSTRAINTS"}},
        {eDbOracle, eDbOracle, false, {kOracleExists}, {}},
        {eDbOracle, eDbMySQL, true, {}, {}},
        {eDbMySQL, eDbMySQL, true, {kMySQLExists}, {"DROP TABLE M12P3S1_41"}},
        {eDbMySQL, eDbMySQL, false, {kMySQLExists}, {}},
        {eDbSQLServer, eDbSQLServer, false, {}, {kSQLServerDrop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.db) + (c.exists ? " existing" : " missing"));
        host.SetDatabaseType(c.db);
        host.ClearRecords();
        // A COUNT of 1 makes the existence query find the table and 0 makes it find none. Nothing
        // is queued for SQL Server, which sends its conditional drop without asking.
        if (!c.queries.empty())
            host.Queue(ResultSet({Num("COUNT")}).Row({c.exists ? 1 : 0}));
        auto rowset = Rowset(c.db, eItemAccount, Props({1111}), {});
        rowset->SetDbType(c.recorded);
        rowset->DropTempTable();
        EXPECT_EQ(host.Sql(slot::Open), c.queries);
        EXPECT_EQ(host.Sql(slot::ExecuteSQL), c.statements);
    }
}

// ---- the operation ------------------------------------------------------------------------------

TEST_F(BulkUpdateTest, AnUpdateCreatesLoadsMergesAndDiscardsItsTable)
{
    SetDatabase(eDbSQLServer);
    // These columns must match what the rowset creates, because the host stages the inserted rows
    // against this schema.
    DefineTempTables({Num("Id"), Num("Cost"), Num("Dim1001"), Num("IsSystemDim1001"),
                      Num("Dim1002"), Num("IsSystemDim1002")});
    // The dimensions are passed as {1002, 1001}; the rowset keeps them in ascending order.
    UpdateOp op = BeginUpdate(model, eItemAccount, Props({1111, 1001}), {1002, 1001});
    EXPECT_EQ(op->Rowset()->UpdateDimensions(), (std::vector<long>{1001, 1002}));
    // The operation chooses its own temporary number, so the expected name is formed from
    // TempTableNumber rather than 41.
    const std::string temp = "M12P3S1_" + std::to_string(op->TempTableNumber());
    EXPECT_STREQ(op->TableName(), temp.c_str());
    EXPECT_STREQ(op->ModelTableName(), "M12_AccountCenter");

    // The table name passed to OpenAll is ignored: the batch is opened on the temporary table.
    ASSERT_EQ(op->OpenAll(L"M12_Elsewhere"), 0); // the name is not used
    EXPECT_EQ(host.Batches().back().table, temp);
    op->SetProp(P(1111), 7L);
    op->SetProp(P(1001), 2.5);
    op->SetDim(1001, 11);
    op->SetIsSystem(1001, true);
    // Marks dimension 1002 null, which leaves its field empty in the staged row.
    op->SetDimNull(1002);
    EXPECT_EQ(op->Insert(), 0);
    // The next row starts blank.
    op->SetProp(P(1111), 8L);
    // Only Id is set for the second row. Its text row "8|~|~|~|~|~" shows that Insert clears every
    // field for the next row.
    EXPECT_EQ(op->Insert(), 0);
    EXPECT_EQ(op->PendingRows(), 0u);
    // Clears the scopes so that only the ones opened by Commit are compared.
    scopes.clear();
    EXPECT_EQ(op->Commit(true), 0);
    // Fields are joined by "|~" in column order Id, Cost, Dim1001, IsSystemDim1001, Dim1002,
    // IsSystemDim1002. True becomes 1, and null or unset fields stay empty: 7, 2.5, 11, 1, empty,
    // empty.
    EXPECT_EQ(host.Batches().back().textRows,
              (std::vector<std::wstring>{L"7|~2.5|~11|~1|~|~", L"8|~|~|~|~|~"}));
    EXPECT_TRUE(host.Batches().back().committed);
    EXPECT_EQ(ScopeNames(), (std::vector<std::string>{"Delete Temp Data"}));
    // After a successful commit the row count is back to zero and no merge remains pending.
    EXPECT_EQ(op->TotalRows(), 0u);
    EXPECT_FALSE(op->Rowset()->MergePending());
    // Destroying the operation drops its table: the last statement in the list below.
    op.reset();

    const std::string drop = "IF exists (select * from dbo.sysobjects where id = "
                             "object_id(N'[dbo].[" + temp +
                             "]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)  BEGIN DROP TABLE "
                             "[dbo].[" + temp + "] End ";
    const std::string create = "CREATE TABLE dbo." + temp +
                               " ([Id] Integer NOT  NULL, [Cost] Float NULL, [Dim1001] int NULL, "
                               "[IsSystemDim1001] smallint NULL, [Dim1002] int NULL, "
                               "[IsSystemDim1002] smallint NULL) ON [PRIMARY]";
    // The merge also assigns the key column. It limits the model table to period 3 and scenario 1
    // and joins on the single key, Id.
    const std::string merge =
        "UPDATE A SET A.Id = B.Id, A.Cost = B.Cost, A.Dim1001 = B.Dim1001, A.IsSystemDim1001 = "
        "B.IsSystemDim1001, A.Dim1002 = B.Dim1002, A.IsSystemDim1002 = B.IsSystemDim1002 FROM "
        "M12_AccountCenter  A, " + temp + "  B WHERE  A.PERIODID = 3 AND A.SCENARIOID = 1 AND "
        "A.Id = B.Id";
    // Order: the drop done while creating, the CREATE, the index on the key column, the merge, the
    // DELETE discard, and the drop at destruction.
    EXPECT_EQ(host.Sql(slot::ExecuteSQL),
              (std::vector<std::string>{drop, create,
                                        "CREATE INDEX IX_" + temp + " ON " + temp + "( Id )",
                                        merge, "DELETE " + temp, drop}));

    // Dimension ids in ascending order, duplicates kept.
    UpdateOp repeated = BeginUpdate(model, eItemAccount, Props({1111}), {7, 3, 7});
    // Dimension ids are sorted, and duplicates are kept, so {7, 3, 7} becomes {3, 7, 7}.
    EXPECT_EQ(repeated->Rowset()->UpdateDimensions(), (std::vector<long>{3, 7, 7}));
}

TEST_F(BulkUpdateTest, AnUpdateWithoutRowsMergesNothingAndStillDiscards)
{
    SetDatabase(eDbOracle);
    DefineTempTables({Num("Id"), Num("Cost")});
    UpdateOp op = BeginUpdate(model, eItemAccount, Props({1111, 1001}));
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    // Cleared after OpenAll so only Commit's statements are checked.
    host.ClearRecords();
    scopes.clear();
    EXPECT_EQ(op->Commit(true), 0);
    const std::string temp = op->TableName();
    // With no rows, Commit sends only the discard DROP: no index and no merge. The dataset is
    // closed once, without CommitToDS.
    EXPECT_EQ(host.Sql(slot::ExecuteSQL), (std::vector<std::string>{"DROP TABLE " + temp}));
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);
    EXPECT_EQ(host.Calls(slot::CloseDataSet), 1);
    EXPECT_EQ(ScopeNames(), (std::vector<std::string>{"Delete Temp Data"}));
    // Ending it asks whether the table is still there (it is not).
    host.ClearRecords();
    // Destruction asks whether the table exists once. With no COUNT queued it sends no drop.
    op.reset();
    EXPECT_EQ(host.Sql(slot::ExecuteSQL), (std::vector<std::string>{}));
    EXPECT_EQ(host.Sql(slot::Open).size(), 1u);
}

TEST_F(BulkUpdateTest, AllRowsAreLoadedByTheOneCommit)
{
    // No SetDatabase call, so the fixture's default database type applies.
    DefineTempTables({Num("Id"), Num("Cost")});
    UpdateOp op = BeginUpdate(model, eItemAccount, Props({1111, 1001}));
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    // One more than 100000 rows. The checks below show that inserting never commits on its own,
    // and the single Commit carries every row in one batch.
    const long rows = 100001;
    for (long r = 0; r < rows; ++r) {
        op->SetProp(P(1111), r);
        ASSERT_EQ(op->Insert(), 0);
    }
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);
    op->Commit(true);
    EXPECT_EQ(host.Calls(slot::CommitToDS), 1);
    ASSERT_EQ(host.Batches().size(), 1u);
    EXPECT_EQ(host.Batches()[0].rows.size(), static_cast<size_t>(rows));
    EXPECT_TRUE(host.Batches()[0].committed);
    EXPECT_EQ(op->TotalRows(), 0u);
}

TEST_F(BulkUpdateTest, AFailedMergeKeepsTheTableUntilTheOperationEnds)
{
    SetDatabase(eDbSQLServer);
    DefineTempTables({Num("Id"), Num("Cost")});
    UpdateOp op = BeginUpdate(model, eItemAccount, Props({1111, 1001}));
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1111), 7L);
    op->Insert();
    host.ClearRecords();
    // The next ExecuteSQL after the clear is the CREATE INDEX of the merge. Failing it makes
    // Commit throw before the UPDATE or the discard is sent.
    host.FailNext(slot::ExecuteSQL, 5); // the index statement
    EXPECT_THROW(op->Commit(true), CZELTProcException);
    // The merge stays pending, so the table is not treated as finished.
    EXPECT_TRUE(op->Rowset()->MergePending());
    EXPECT_EQ(host.Sql(slot::ExecuteSQL).size(), 1u); // no UPDATE, no discard
    // Ending the operation still sends SQL Server's conditional drop, recorded after the failed
    // index statement.
    op.reset();
    ASSERT_EQ(host.Sql(slot::ExecuteSQL).size(), 2u);
    EXPECT_EQ(host.Sql(slot::ExecuteSQL)[1].rfind("IF exists (select * from dbo.sysobjects", 0),
              0u);
}

TEST_F(BulkUpdateTest, AnOperationEndedUnopenedOrUncommittedDropsItsTable)
{
    SetDatabase(eDbSQLServer);
    UpdateOp unopened = BeginUpdate(model, eItemAccount, Props({1111}));
    const std::string temp = unopened->TableName();
    // An operation destroyed before OpenAll still sends the conditional drop for its own table
    // name.
    unopened.reset();
    ASSERT_EQ(host.Sql(slot::ExecuteSQL).size(), 1u);
    EXPECT_NE(host.Sql(slot::ExecuteSQL)[0].find("DROP TABLE [dbo].[" + temp + "]"),
              std::string::npos);

    SetDatabase(eDbMySQL);
    DefineTempTables({Num("Id")});
    UpdateOp uncommitted = BeginUpdate(model, eItemAccount, Props({1111}));
    ASSERT_EQ(uncommitted->OpenAll(nullptr), 0);
    uncommitted->SetProp(P(1111), 7L);
    uncommitted->Insert();
    host.ClearRecords();
    // A COUNT of 1 lets MySQL's existence query find the table, so destruction sends the DROP. The
    // inserted row is never committed to the dataset.
    host.Queue(ResultSet({Num("COUNT")}).Row({1}));
    const std::string name = uncommitted->TableName();
    uncommitted.reset();
    EXPECT_EQ(host.Sql(slot::ExecuteSQL), (std::vector<std::string>{"DROP TABLE " + name}));
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);
}

TEST_F(BulkUpdateTest, EveryOperationHasATemporaryNameOfItsOwn)
{
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        UpdateOp op = BeginUpdate(model, eItemAccount, Props({1111}));
        const std::string name = op->TableName();
        EXPECT_EQ(name.rfind("M12P3S1_", 0), 0u) << name;
        names.insert(name);
        // The name stays the operation's, also when it is formed again after CloseAll.
        op->CloseAll();
        // CloseAll does not change the name: the operation keeps its temporary number.
        EXPECT_EQ(op->TableName(), name);
    }
    // Fifty operations produced fifty distinct names.
    EXPECT_EQ(names.size(), 50u);
    model.m_nModel = 5;
    model.m_nPeriod = 2;
    // With model 5 and period 2 both the temporary prefix and the model table follow the new
    // numbers. The assignment type uses the CostElement table.
    UpdateOp op = BeginUpdate(model, eItemAssignment, Props({1105, 1088}));
    EXPECT_EQ(std::string(op->TableName()).rfind("M5P2S1_", 0), 0u);
    EXPECT_STREQ(op->ModelTableName(), "M5_CostElement");
}

// ---- refusals -----------------------------------------------------------------------------------

TEST_F(BulkUpdateTest, TheKeyColumnsMustComeFirstAndEveryColumnNeedsAType)
{
    struct Case {
        EItemType type;
        std::vector<EProperty> props;
        // Values below zero mark a keyless item type that is accepted with a key count of 0.
        int keys; // 0: refused
    };
    // Key properties must come first and all be present: 1111 for accounts, 1088 and 1105 for
    // assignments, 1123 and 1057 for attribute associations. A value before a key, a repeated key,
    // a missing key, an empty list, a date or an unknown id is refused.
    const Case cases[] = {
        {eItemAccount, Props({1111, 1001}), 1},
        {eItemAccount, Props({1111}), 1},
        {eItemAccount, Props({1001, 1111}), 0},
        {eItemAccount, Props({}), 0},
        {eItemAssignment, Props({1088, 1105, 1042}), 2},
        {eItemAssignment, Props({1105, 1042, 1088}), 0},
        {eItemAssignment, Props({1105, 1105, 1088}), 0},
        {eItemAssignment, Props({1105}), 0},
        {eItemAttrAssoc, Props({1123, 1057, 1311}), 2},
        {eItemAttrAssoc, Props({1057, 1311}), 0},
        {eItemAccount, Props({1111, 1402}), 0}, // a date has no column type
        {eItemAccount, Props({1111, 9999}), 0}, // no such property
        {kKeyless, Props({1001}), -1},          // nothing to match: allowed, keys 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.props) + " of " + std::to_string(c.type));
        host.ClearRecords();
        if (c.keys == 0) {
            EXPECT_THROW(BeginUpdate(model, c.type, c.props), CZELTProcException);
            // A refusal happens before any statement reaches the host.
            EXPECT_TRUE(host.Sql().empty());
            continue;
        }
        UpdateOp op = BeginUpdate(model, c.type, c.props);
        EXPECT_EQ(op->Rowset()->KeyCount(), c.keys < 0 ? 0 : c.keys);
    }
}

TEST_F(BulkUpdateTest, TheKeyCountLeavesOutPeriodAndScenario)
{
    // A catalogue that counts PeriodId and ScenarioId among the account's keys.
    std::vector<orvik::test::RelationRow> relations = orvik::test::StandardRelations();
    // Two more relation rows for item type 3, which add properties 1100 and 1103 to the relations
    // used for keys.
    relations.push_back({3, 1100});
    relations.push_back({3, 1103});
    orvik::test::ScriptCatalogue(host, orvik::test::StandardProperties(), relations);
    model.m_oPropMngr.Clear();
    orvik::test::InitializeModel(model);
    auto rowset = Rowset(eDbOracle, eItemAccount, Props({1111, 1103, 1001}), {});
    // Even with 1103 among the relations, the key count stays 1.
    EXPECT_EQ(rowset->KeyCount(), 1);
    host.SetDatabaseType(eDbOracle);
    host.ClearRecords();
    rowset->CreateTempTable();
    // ScenarioId still becomes a NOT NULL column placed before the value Cost, even though it is
    // not counted as a key.
    EXPECT_EQ(host.Sql(slot::ExecuteSQL).back(),
              "CREATE TABLE M12P3S1_41(Id NUMBER(10) NOT NULL, ScenarioId NUMBER(5) NOT NULL, "
              "Cost FLOAT(53)) NOLOGGING");
}

// ---- the merge ----------------------------------------------------------------------------------

TEST_F(BulkUpdateTest, FlowsAreAlsoMatchedOnTheirItemType)
{
    const std::vector<std::wstring> columns = {L"SourceId", L"DestinationId", L"CostFixed"};
    // The match adds a condition that column Type of the model table equals 11.
    const CMergeTypeMatch ibocs{L"Type", 11};
    struct Case {
        EDbType db;
        std::string update;
    };
    const Case cases[] = {
        {eDbSQLServer,
         "UPDATE A SET A.SourceId = B.SourceId, A.DestinationId = B.DestinationId, A.CostFixed = "
         "B.CostFixed FROM M12_CostElement  A, M12P3S1_41  B WHERE  A.PERIODID = 3 AND "
         "A.SCENARIOID = 1 AND A.SourceId = B.SourceId AND A.DestinationId = B.DestinationId AND "
         "A.Type = 11"},
        {eDbMySQL,
         "UPDATE M12_CostElement A, M12P3S1_41  B SET A.SourceId = B.SourceId, A.DestinationId = "
         "B.DestinationId, A.CostFixed = B.CostFixed  WHERE  A.PERIODID = 3 AND A.SCENARIOID = 1 "
         "AND A.SourceId = B.SourceId AND A.DestinationId = B.DestinationId AND A.Type = 11"},
        {eDbOracle,
         "UPDATE M12_CostElement SET (CostFixed) = (SELECT CostFixed FROM M12P3S1_41 WHERE "
         "M12_CostElement.SourceId = M12P3S1_41.SourceId AND M12_CostElement.DestinationId = "
         "M12P3S1_41.DestinationId)  WHERE EXISTS (SELECT 1 FROM M12P3S1_41 WHERE "
         "M12_CostElement.SourceId = M12P3S1_41.SourceId AND M12_CostElement.DestinationId = "
         "M12P3S1_41.DestinationId)  AND PeriodId = 3 AND ScenarioId = 1 AND Type = 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        host.ClearRecords();
        // Execute takes the model table, the temporary table, the columns, the key count (2) and
        // the match. It first indexes the key columns, then sends the dialect's UPDATE. Oracle's
        // form assigns only the non-key column, through a correlated subquery guarded by EXISTS.
        BulkUpdateExecutant(c.db).Execute(L"M12_CostElement", L"M12P3S1_41", columns, 2, ibocs);
        EXPECT_EQ(host.Sql(slot::ExecuteSQL),
                  (std::vector<std::string>{
                      "CREATE INDEX IX_M12P3S1_41 ON M12P3S1_41( SourceId, DestinationId )",
                      c.update}));
    }
    // Without a period in the name, Oracle filters on the item type alone.
    host.ClearRecords();
    // The temporary name carries period 0 here.
    BulkUpdateExecutant(eDbOracle).Execute(L"M12_CostElement", L"M12P0S1_41", columns, 2, ibocs);
    const std::string update = host.Sql(slot::ExecuteSQL).back();
    // The tail from the first ")  AND" is only the Type condition, so no PeriodId or ScenarioId
    // filter follows.
    EXPECT_EQ(update.substr(update.find(")  AND")), ")  AND Type = 11");

    // The rowset asks for the match for the three kinds of flow only.
    for (EItemType type : {eItemAssignment, eItemIBOC, eItemXBOC, eItemAccount, eItemAttrAssoc}) {
        // A rowset without properties or dimensions is enough to ask for the match.
        const CMergeTypeMatch match =
            Rowset(eDbMySQL, type, {}, {})->MergeTypeMatch();
        // Assignments, IBOCs and XBOCs get column Type with their own item type. The other types
        // get an empty column and 0.
        const bool flow = type == eItemAssignment || type == eItemIBOC || type == eItemXBOC;
        EXPECT_EQ(match.column, flow ? L"Type" : L"") << type;
        EXPECT_EQ(match.itemType, flow ? type : 0) << type;
    }
}

TEST_F(BulkUpdateTest, TheUnusedUpdateTextIsTheExecutantsOwn)
{
    for (EDbType db : {eDbSQLServer, eDbMySQL, eDbOracle}) {
        SCOPED_TRACE(db);
        host.SetDatabaseType(db);
        auto rowset = Rowset(db, eItemAssignment, Props({1105, 1088, 1008}), {});
        // The temporary table is created first so that TempColumns holds this rowset's columns for
        // Execute.
        rowset->CreateTempTable();
        host.ClearRecords();
        BulkUpdateExecutant(db).Execute(L"M12_CostElement", L"M12P3S1_41",
                                        rowset->TempColumns(), 2, rowset->MergeTypeMatch());
        const wchar_t* text = rowset->UpdateSQL();
        // On Oracle the rowset's update text is empty, even though Execute sent an UPDATE.
        if (db == eDbOracle) {
            EXPECT_EQ(std::wstring(text), L"");
            continue;
        }
        const std::string update = host.Sql(slot::ExecuteSQL).back();
        // The statement is plain ASCII, so widening it character by character gives the wide text
        // to compare.
        EXPECT_EQ(std::wstring(text), std::wstring(update.begin(), update.end()));
        // Repeated calls return the same pointer, so the text is kept by the rowset.
        EXPECT_EQ(rowset->UpdateSQL(), text);
    }
}

TEST_F(BulkUpdateTest, StatementsOfManyDimensionsAreSentWholeOrNotAtAll)
{
    SetDatabase(eDbSQLServer);
    // An account carries system marks for up to 128 dimensions.
    std::vector<long> dims;
    // 128 dimensions with ten-digit ids make both statements longer than 8195 characters.
    for (long d = 0; d < 128; ++d)
        dims.push_back(2000000000L + d);
    auto rowset = Rowset(eDbSQLServer, eItemAccount, Props({1111, 1001, 1400}), dims);
    rowset->CreateTempTable();
    const std::string create = host.Sql(slot::ExecuteSQL).back();
    EXPECT_GT(create.size(), 8195u);
    // The CREATE still ends with the last dimension's columns, so it was sent whole.
    EXPECT_TRUE(create.ends_with(", [Dim2000000127] int NULL, [IsSystemDim2000000127] smallint "
                                 "NULL) ON [PRIMARY]"));
    host.ClearRecords();
    // A key count of 1 matches the single key Id of the account.
    BulkUpdateExecutant(eDbSQLServer)
        .Execute(L"M12_AccountCenter", L"M12P3S1_41", rowset->TempColumns(), 1);
    const std::string update = host.Sql(slot::ExecuteSQL).back();
    EXPECT_GT(update.size(), 8195u);
    EXPECT_TRUE(update.ends_with("A.IsSystemDim2000000127 = B.IsSystemDim2000000127 FROM "
                                 "M12_AccountCenter  A, M12P3S1_41  B WHERE  A.PERIODID = 3 AND "
                                 "A.SCENARIOID = 1 AND A.Id = B.Id"));

    // Beyond the builder's capacity nothing is sent.
    for (long d = 128; d < 1000; ++d)
        dims.push_back(2000000000L + d);
    host.ClearRecords();
    // With 1000 dimensions creating the table throws. An UPDATE over 2000 columns on MySQL also
    // throws.
    auto wide = Rowset(eDbSQLServer, eItemAccount, Props({1111}), dims);
    EXPECT_THROW(wide->CreateTempTable(), CZELTProcException);
    std::vector<std::wstring> columns(2000, L"IsSystemDim2000000000");
    EXPECT_THROW(BulkUpdateExecutant(eDbMySQL)
                     .Execute(L"M12_AccountCenter", L"M12P3S1_41", columns, 1),
                 CZELTProcException);
    // Sql() without a slot is empty, so neither refusal sent anything to the host.
    EXPECT_TRUE(host.Sql().empty());
}

} // namespace

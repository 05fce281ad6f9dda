/*
 * Writes a fact-engine model into the model database through DbHost::Run. The constructor
 * recreates the model's own tables under the "M<id>_" prefix and inserts its workspace, model and
 * options rows. The row methods only queue SQL value lists per table, and Commit turns the queue
 * into multi-row INSERTs; Pair is the one writer that inserts at once. The destructor drops the
 * output tables named by DropLater and the model's tables, then deletes the global rows that the
 * constructor and Pair inserted.
 */
#include "testing/fact_db_model.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace orvik::test {

namespace {

// Rows per INSERT statement.
constexpr size_t kRowsPerInsert = 500;

// NaN stands for SQL NULL. Every other value is printed with 17 significant digits, enough for the
// database to read back the same double.
std::string Number(double value)
{
    if (std::isnan(value))
        return "NULL";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Makes a SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The columns of the rows each table takes.
const std::map<std::string, std::string> kColumns = {
    {"ViewAccount", "Type, Id, ModuleId, Cost, CostPrimaryEntered, UnassignedCost, Revenue, SoldQuantity, "
                    "TotalDriverQuantityCalculated, UserTotalDriverQuantity, UserOutputQuantity, PeriodId, "
                    "ScenarioId"},
    {"ViewCostElement", "Type, SourceId, DestinationId, Cost, AllocatedCost, PeriodId, ScenarioId"},
    {"Dimension", "Id, Name, Refnum"},
    {"DimMember", "Id, ParentId, DimensionId, Name, Refnum, LevelId"},
    {"DimView", "Id, ModuleId, Name"},
    {"DimViewOrder", "DimViewId, DimensionId, SequenceNo"},
    {"Attribute", "Id, Type, Name, Refnum"},
    {"AttributeAssociation", "ItemId, ItemType, AttributeId, AttributeType, NumericValue, PeriodId, ScenarioId"},
    {"Cycle", "Id, ItemId, PeriodId, ScenarioId"},
};

} // namespace

FactDbModel::FactDbModel(DbHost& host, long id, std::vector<long> dims, const std::string& name)
    : m_host(host), m_nId(id), m_vecDims(std::move(dims))
{
    // Each dimension id adds one nullable member column, to ViewAccount only: dims {4, 7} add ",
    // Dim4 INT NULL, Dim7 INT NULL".
    std::string memberColumns;
    for (const long d : m_vecDims)
        memberColumns += ", Dim" + std::to_string(d) + " INT NULL";
    const std::string tables[] = {
        "ViewAccount (Type SMALLINT NOT NULL, Id INT NOT NULL, ModuleId SMALLINT NULL, Cost DOUBLE NULL, "
        "CostPrimaryEntered DOUBLE NULL, UnassignedCost DOUBLE NULL, Revenue DOUBLE NULL, SoldQuantity DOUBLE NULL, "
        "TotalDriverQuantityCalculated DOUBLE NULL, UserTotalDriverQuantity DOUBLE NULL, "
        "UserOutputQuantity DOUBLE NULL, PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL" +
            memberColumns + ")",
        "ViewCostElement (Type SMALLINT NOT NULL, SourceId INT NULL, DestinationId INT NULL, Cost DOUBLE NULL, "
        "AllocatedCost DOUBLE NULL, PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL)",
        "Dimension (Id INT NOT NULL, Name VARCHAR(2000) NULL, Refnum VARCHAR(2000) NULL)",
        "DimMember (Id INT NOT NULL, ParentId INT NULL, DimensionId INT NULL, Name VARCHAR(2000) NULL, "
        "Refnum VARCHAR(2000) NULL, LevelId SMALLINT NULL)",
        "DimView (Id INT NOT NULL, ModuleId SMALLINT NULL, Name VARCHAR(2000) NULL)",
        "DimViewOrder (DimViewId INT NOT NULL, DimensionId INT NOT NULL, SequenceNo SMALLINT NULL)",
        "Attribute (Id INT NOT NULL, Type SMALLINT NULL, Name VARCHAR(2000) NULL, Refnum VARCHAR(2000) NULL)",
        "AttributeAssociation (ItemId INT NOT NULL, ItemType SMALLINT NULL, AttributeId INT NOT NULL, "
        "AttributeType SMALLINT NULL, TextValue VARCHAR(2000) NULL, NumericValue DOUBLE NULL, "
        "PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL)",
        "Cycle (Id INT NOT NULL, ItemId INT NOT NULL, PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL)",
        "OPERATIONCANCEL (OPERATIONID VARCHAR(255) NULL, PERIODID SMALLINT NULL, SCENARIOID SMALLINT NULL, "
        "CUBECONFIGID INT NULL, STATUS SMALLINT NULL)",
        "OPERATIONSTATUS (OperationId VARCHAR(255) NULL, PeriodId SMALLINT NULL, ScenarioId SMALLINT NULL, "
        "PercentComplete INT NULL, CubeConfigId INT NULL, StatusMessage VARCHAR(4000) NULL)",
        "OPERATIONSUMMARY (SNO INT NULL, OperationId VARCHAR(255) NULL, PeriodId SMALLINT NULL, "
        "ScenarioId SMALLINT NULL, ErrorLevel SMALLINT NULL, Source SMALLINT NULL, CubeConfigId INT NULL, "
        "OperationSummary VARCHAR(2000) NULL)",
    };
    // Each entry is "<name> (<columns>)", and the text before the first space is the bare name.
    // With id 12, "Dimension (...)" becomes M12_Dimension. Dropping first lets an existing table
    // of that name be recreated.
    for (const std::string& t : tables) {
        const std::string table = Table(t.substr(0, t.find(' ')));
        m_host.Run("DROP TABLE IF EXISTS " + table);
        m_host.Run("CREATE TABLE " + table + t.substr(t.find(' ')));
        // Remembered so the destructor drops exactly the tables made here.
        m_vecTables.push_back(table);
    }
    const std::string model = std::to_string(m_nId);
    // Workspace rows of their own, far from the seed's.
    const std::string node = std::to_string(90000 + m_nId);
    // The node and the object share the id 90000 + model id (model 12 gives 90012), and the node
    // hangs below node 1. The object names the model as its default.
    m_host.Run("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (" + node + ", 1, " + Quoted(name) +
               ", " + node + ")");
    m_host.Run("INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (" + node + ", 1, " +
               Quoted(name) + ", " + model + ")");
    m_host.Run("INSERT INTO Model (Id, Options) VALUES (" + model + ", '<ModelOptions/>')");
    m_host.Run("INSERT INTO ModelOptionsInternal (ModelId, DefaultOutputQty) VALUES (" + model + ", 1)");
}

// Removes things in the reverse of creation: output tables, then model tables, then the global
// rows, with pair rows first and the workspace node last.
FactDbModel::~FactDbModel()
{
    // Each output table goes together with its Dim and Attr usage tables: DropLater("M12_Fact")
    // drops M12_Fact, M12_FactDim and M12_FactAttr.
    for (const std::string& t : m_vecOutputs)
        for (const char* suffix : {"", "Dim", "Attr"})
            m_host.Run("DROP TABLE IF EXISTS " + t + suffix);
    for (const std::string& t : m_vecTables)
        m_host.Run("DROP TABLE IF EXISTS " + t);
    const std::string model = std::to_string(m_nId);
    const std::string node = std::to_string(90000 + m_nId);
    m_host.Run("DELETE FROM ModelPeriodScenario WHERE ModelId = " + model);
    m_host.Run("DELETE FROM ModelOptionsInternal WHERE ModelId = " + model);
    m_host.Run("DELETE FROM Model WHERE Id = " + model);
    m_host.Run("DELETE FROM WorkspaceObject WHERE Id = " + node);
    m_host.Run("DELETE FROM WorkspaceNode WHERE Id = " + node);
}

std::string FactDbModel::Table(const std::string& name) const { return "M" + std::to_string(m_nId) + "_" + name; }

// Inserted at once rather than queued, with DataStatus 0, so pairs need no Commit.
void FactDbModel::Pair(int period, int scenario, int calcStatus)
{
    m_host.Run("INSERT INTO ModelPeriodScenario (ModelId, PeriodId, ScenarioId, DataStatus, CalcStatus) VALUES (" +
               std::to_string(m_nId) + ", " + std::to_string(period) + ", " + std::to_string(scenario) + ", 0, " +
               std::to_string(calcStatus) + ")");
}

void FactDbModel::Dimension(long id, const std::string& name, const std::string& reference)
{
    Add("Dimension", std::to_string(id) + ", " + Quoted(name) + ", " + Quoted(reference));
}

// The values follow the DimMember column order, so dim goes third although it is the first
// parameter.
void FactDbModel::Member(long dim, long id, long parent, const std::string& name, const std::string& reference,
                         int level)
{
    Add("DimMember", std::to_string(id) + ", " + std::to_string(parent) + ", " + std::to_string(dim) + ", " +
                         Quoted(name) + ", " + Quoted(reference) + ", " + std::to_string(level));
}

// The module number serves as both the view's Id and its ModuleId. The dimensions get SequenceNo
// from 1, so View(2, {5, 9}) queues (2, 5, 1) and (2, 9, 2).
void FactDbModel::View(int module, const std::vector<long>& dims)
{
    Add("DimView", std::to_string(module) + ", " + std::to_string(module) + ", 'View " + std::to_string(module) + "'");
    for (size_t i = 0; i < dims.size(); ++i)
        Add("DimViewOrder", std::to_string(module) + ", " + std::to_string(dims[i]) + ", " + std::to_string(i + 1));
}

// The values follow kColumns' ViewAccount order: type, id, module, the three costs, the five
// measure texts as given, period and scenario. Then comes one member per model dimension, NULL
// where the account has none for it.
void FactDbModel::Account(const FactDbAccount& a, int period, int scenario)
{
    std::string row = std::to_string(a.type) + ", " + std::to_string(a.id) + ", " + std::to_string(a.module) + ", " +
                      Number(a.cost) + ", " + Number(a.entered) + ", " + Number(a.unassigned) + ", " + a.measures +
                      ", " + std::to_string(period) + ", " + std::to_string(scenario);
    for (const long d : m_vecDims) {
        const auto member = a.members.find(d);
        row += ", " + (member == a.members.end() ? std::string("NULL") : std::to_string(member->second));
    }
    Add("ViewAccount", row);
}

// Each assignment is queued as a Type 5 row with AllocatedCost NULL.
void FactDbModel::Assign(long src, long dst, double amount, int period, int scenario)
{
    Add("ViewCostElement", "5, " + std::to_string(src) + ", " + std::to_string(dst) + ", " + Number(amount) +
                               ", NULL, " + std::to_string(period) + ", " + std::to_string(scenario));
}

// Name and Refnum both take the reference text. 32 is the same type that Value writes as
// AttributeType.
void FactDbModel::Attribute(long id, const std::string& reference)
{
    Add("Attribute", std::to_string(id) + ", 32, " + Quoted(reference) + ", " + Quoted(reference));
}

// ItemType 3 marks the item as an account. TextValue is not in the insert's column list, so it
// stays NULL.
void FactDbModel::Value(long account, long attribute, double value, int period, int scenario)
{
    Add("AttributeAssociation", std::to_string(account) + ", 3, " + std::to_string(attribute) + ", 32, " +
                                    Number(value) + ", " + std::to_string(period) + ", " + std::to_string(scenario));
}

void FactDbModel::Cycle(long id, long account, int period, int scenario)
{
    Add("Cycle", std::to_string(id) + ", " + std::to_string(account) + ", " + std::to_string(period) + ", " +
                     std::to_string(scenario));
}

// Only queues; nothing reaches the database until Commit.
void FactDbModel::Add(const std::string& table, const std::string& row) { m_mapRows[table].push_back(row); }

// Tables are written in the map's name order, with 500 rows per statement: 1200 queued rows make
// statements of 500, 500 and 200.
void FactDbModel::Commit()
{
    for (auto& [table, rows] : m_mapRows) {
        // at throws for a table with no column list; only the names that the row methods use have
        // one.
        std::string columns = kColumns.at(table);
        // ViewAccount rows carry a member value per dimension, so their column list gains the same
        // Dim columns the constructor created, in the same order.
        if (table == "ViewAccount")
            for (const long d : m_vecDims)
                columns += ", Dim" + std::to_string(d);
        for (size_t first = 0; first < rows.size(); first += kRowsPerInsert) {
            std::string sql = "INSERT INTO " + Table(table) + " (" + columns + ") VALUES ";
            for (size_t i = first; i < rows.size() && i < first + kRowsPerInsert; ++i)
                sql += (i == first ? "(" : ", (") + rows[i] + ")";
            m_host.Run(sql);
        }
    }
    // The queue is emptied, so a second Commit inserts only the rows added since.
    m_mapRows.clear();
}

void FactDbModel::DropLater(const std::string& table) { m_vecOutputs.push_back(table); }

} // namespace orvik::test

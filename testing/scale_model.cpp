#include "testing/scale_model.h"

#include <algorithm>
#include <stdexcept>

namespace orvik::testing {
namespace {

// The per-model tables, made like model 40's.
constexpr const char* kTables[] = {
    "AccountCenter", "CostElement",      "Driver",           "Dimension",        "DimMember",
    "DimLevel",      "DimView",          "DimViewOrder",     "DimViewHierarchy", "Attribute",
    "AttributePeriodic", "AttributeAssociation", "Cycle",    "ContribRes",       "Contribution",
    "ContributionDim", "ContributionAttr", "OPERATIONCANCEL", "OPERATIONSTATUS", "OPERATIONSUMMARY",
    "TakeANumber"};

// Rows that one INSERT ... SELECT makes at most: the server's undo log stays small.
constexpr long kChunk = 1000000;

void Run(odbc::Connection& db, const std::string& sql) {
    const odbc::Status status = db.Execute(sql);
    if (!status.ok()) throw std::runtime_error(sql.substr(0, 400) + "\n" + status.Text());
}

// Runs `insert` (which ends in "FROM seq_") over 1..count in chunks.
void InChunks(odbc::Connection& db, const std::string& insert, long count) {
    for (long first = 1; first <= count; first += kChunk) {
        const long last = std::min(count, first + kChunk - 1);
        Run(db, insert + std::to_string(first) + "_to_" + std::to_string(last));
    }
}

}  // namespace

long ScaleModel::Cycles() const { return std::max(1L, accounts / 700); }

std::string ScaleModel::Table(const char* name) const {
    return "M" + std::to_string(model) + "_" + name;
}

std::string ScaleModel::Path() const { return "Scale\\Scale " + std::to_string(model); }

void DropScaleModel(odbc::Connection& db, const ScaleModel& m) {
    const std::string id = std::to_string(m.model);
    for (const char* table : kTables) Run(db, "DROP TABLE IF EXISTS " + m.Table(table));
    Run(db, "DELETE FROM WorkspaceNode WHERE Id IN (" + id + "00, " + id + "01)");
    Run(db, "DELETE FROM WorkspaceObject WHERE Id = " + id + "00");
    Run(db, "DELETE FROM Model WHERE Id = " + id);
    Run(db, "DELETE FROM ModelOptionsInternal WHERE ModelId = " + id);
    Run(db, "DELETE FROM ModelPeriodScenario WHERE ModelId = " + id);
}

void CreateScaleModel(odbc::Connection& db, const ScaleModel& m) {
    DropScaleModel(db, m);
    const std::string id = std::to_string(m.model);
    for (const char* table : kTables) Run(db, "CREATE TABLE " + m.Table(table) + " LIKE M40_" + table);
    Run(db, "INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (" + id + "00, 0, 'Scale', NULL), (" +
                id + "01, " + id + "00, 'Scale " + id + "', " + id + "00)");
    Run(db, "INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (" + id + "00, 1, 'Scale " + id +
                "', " + id + ")");
    Run(db, "INSERT INTO Model (Id, Options) VALUES (" + id + ", NULL)");
    Run(db, "INSERT INTO ModelOptionsInternal (ModelId, DefaultOutputQty) VALUES (" + id + ", 1)");
    const std::string period = std::to_string(m.period), scenario = std::to_string(m.scenario);
    Run(db, "INSERT INTO ModelPeriodScenario (ModelId, PeriodId, ScenarioId, DataStatus, CalcStatus) VALUES (" +
                id + ", " + period + ", " + scenario + ", 0, 0)");
    Run(db, "INSERT INTO " + m.Table("Driver") +
                " (Id, Name, Refnum, Type, ImplementationType, FixedQtyFlag, VariableQtyFlag, WeightFlag, "
                "SequenceNo, QuantityType, UseRuleFormula) VALUES "
                "(1, 'Evenly', 'EVEN', 6, 1, 0, 0, 0, 1, 0, 0), (2, 'Quantity', 'QTY', 6, 3, 1, 0, 0, 1, 0, 0)");
    Run(db, "INSERT INTO " + m.Table("TakeANumber") + " (PropertyGroupName, NextNumber) VALUES ('ItemId', " +
                std::to_string(m.flows + m.accounts + 1000) + ")");

    // Accounts 1..R resources, then the first and the second layer of activities (A each), then
    // the cost objects. Senders are the accounts before the cost objects; sender s (from 0) is
    // driven by driver 1 + s % 2.
    const long n = m.accounts;
    const long r = m.Resources();
    const long a = 3 * n / 10;
    const long senders = r + 2 * a;
    const long objects = n - senders;
    const long pairs = m.Cycles();
    if (r < 1 || a < 2 * pairs || objects < 1)
        throw std::runtime_error("a scale model needs at least 20 accounts and 2 per cycle pair");
    const std::string R = std::to_string(r), A1 = std::to_string(r + a), S = std::to_string(senders);
    Run(db, "INSERT INTO " + m.Table("AccountCenter") +
                " (Id, Type, PeriodId, ScenarioId, ModuleId, Name, Refnum, DriverId) "
                "SELECT seq, 3, " + period + ", " + scenario + ", CASE WHEN seq <= " + R + " THEN 1 WHEN seq <= " + S +
                " THEN 2 ELSE 3 END, CONCAT('Account ', seq), CONCAT('A', seq), IF(seq <= " + S +
                ", 1 + (seq - 1) % 2, 1) FROM seq_1_to_" + std::to_string(n));

    // Entered costs on the resources.
    const long assignments = m.flows - r;
    const long regular = assignments - 2 * pairs;
    if (regular < senders) throw std::runtime_error("a scale model needs at least one flow per sender");
    Run(db, "INSERT INTO " + m.Table("CostElement") +
                " (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, Name, CostFixed) "
                "SELECT " + std::to_string(assignments) + " + seq, 4, " + period + ", " + scenario +
                ", NULL, seq, CONCAT('Entered ', seq), 1000 + seq % 100 FROM seq_1_to_" + R);

    // Regular assignments: flow i (from 1) leaves sender (i - 1) % S + 1, the k-th of its flows
    // (k = (i - 1) div S), towards the layers after its own: a resource feeds activities, a
    // first-layer activity the second layer and the cost objects, a second-layer one the cost
    // objects. Distinct k give distinct destinations of one sender.
    const std::string source = "((seq - 1) % " + S + " + 1)";
    const std::string k = "((seq - 1) DIV " + S + ")";
    const auto spread = [&](long base, long size) {
        return std::to_string(base) + " + (" + source + " * 7919 + " + k + " * 104729) % " + std::to_string(size);
    };
    InChunks(db,
             "INSERT INTO " + m.Table("CostElement") +
                 " (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, FixedQuantity) "
                 "SELECT seq, 5, " + period + ", " + scenario + ", " + source + ", CASE WHEN " + source + " <= " + R +
                 " THEN " + spread(r + 1, 2 * a) + " WHEN " + source + " <= " + A1 + " THEN " +
                 spread(r + a + 1, a + objects) + " ELSE " + spread(senders + 1, objects) +
                 " END, IF(" + source + " % 2 = 0, 1 + seq % 7, NULL) FROM seq_",
             regular);

    // The reciprocal pairs: first-layer activities c and c + 1 (c = R + 1 + 2j) assign to each other.
    Run(db, "INSERT INTO " + m.Table("CostElement") +
                " (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, FixedQuantity) "
                "SELECT " + std::to_string(regular) + " + seq, 5, " + period + ", " + scenario + ", " + R +
                " + seq, IF(seq % 2 = 1, " + R + " + seq + 1, " + R + " + seq - 1), 1 + seq % 5 FROM seq_1_to_" +
                std::to_string(2 * pairs));
    Run(db, "ANALYZE TABLE " + m.Table("AccountCenter") + ", " + m.Table("CostElement"));
}

}  // namespace orvik::testing

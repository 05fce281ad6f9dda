// A fact-engine model written into the model database by a test or a benchmark: the per-model
// tables that the fact engine reads (its account and cost-element views as plain tables of the
// same columns), the control tables (cancel requests, progress rows, reports), the model's global
// rows and the calculation status of its pairs. Rows are collected and inserted by Commit, many
// per statement. Everything it made is removed when it ends, with the output tables named by
// DropLater (a fact table together with its usage tables).
#ifndef ORVIK_TESTING_FACT_DB_MODEL_H
#define ORVIK_TESTING_FACT_DB_MODEL_H

#include "testing/db_host.h"

#include <map>
#include <string>
#include <vector>

namespace orvik::test {

// One account (type 3) or external unit (type 13) of a pair.
struct FactDbAccount {
    long id;
    int module;                    // 0 external units, 1 resources, 2 activities, 3 cost objects
    double cost;
    std::map<long, long> members;  // dimension id -> member id (the stage dimension's: the stage)
    double entered = 0.0;          // cost entered from outside (ALPHA)
    double unassigned = 0.0;
    std::string measures = "NULL, NULL, NULL, NULL, NULL"; // Revenue, SoldQuantity, calculated,
                                                           // user total driver and user output
                                                           // quantities, as SQL values
    int type = 3;
};

class FactDbModel {
public:
    // Creates the model's tables with a member column per dimension id; pair (period, scenario)
    // rows are added by Pair.
    FactDbModel(DbHost& host, long id, std::vector<long> dims, const std::string& name = "Fact test");
    ~FactDbModel();
    FactDbModel(const FactDbModel&) = delete;
    FactDbModel& operator=(const FactDbModel&) = delete;

    long Id() const { return m_nId; }
    // "M<id>_<name>".
    std::string Table(const std::string& name) const;

    // The pair's calculation status (4: calculated).
    void Pair(int period, int scenario, int calcStatus = 4);
    void Dimension(long id, const std::string& name, const std::string& reference);
    void Member(long dim, long id, long parent, const std::string& name, const std::string& reference, int level);
    // The dimensions that a module shows, in order.
    void View(int module, const std::vector<long>& dims);
    void Account(const FactDbAccount& a, int period = 3, int scenario = 1);
    void Assign(long src, long dst, double amount, int period = 3, int scenario = 1);
    // A numeric attribute (type 32) and its value on an account (NaN: NULL).
    void Attribute(long id, const std::string& reference);
    void Value(long account, long attribute, double value, int period = 3, int scenario = 1);
    void Cycle(long id, long account, int period = 3, int scenario = 1);

    // Inserts the rows collected so far.
    void Commit();
    // The table and its usage tables are dropped when the model is.
    void DropLater(const std::string& table);

private:
    void Add(const std::string& table, const std::string& row);

    DbHost& m_host;
    long m_nId;
    std::vector<long> m_vecDims;
    std::map<std::string, std::vector<std::string>> m_mapRows; // table -> rows not yet inserted
    std::vector<std::string> m_vecTables;
    std::vector<std::string> m_vecOutputs;
    long m_nCostElementId = 0;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_FACT_DB_MODEL_H

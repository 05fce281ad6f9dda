// A hand-computed staged model for the fact engine's database tests (model 32, written by the
// test and removed again):
//
//   stages Buying (resources), Making (activities), Selling (cost objects); Region North/South
//   R1 (Buying, N) entered 100: A1 60, A2 40      R2 (Buying, S) entered 50: A1 20, A2 30
//   A1 (Making, N) 80: A2 30, C1 50               A2 (Making, S) 100: C1 40, C2 60
//   C1 (Selling, N) 90, revenue 200, sold 10      C2 (Selling, S) 60, user output quantity 12
//   attribute WGT: R1 2.5, C1 4
//
// The flow A1 -> A2 stays inside Making. With Making's key taken from its first account on a
// path (COSTFLOW=IN) the reduction moves it past A2: A1 passes 12 to C1 and 18 to C2, A2 keeps
// 28 and 42 for C1 and C2 of its 70. With the last account's key (OUT) it moves it past A1:
// R1 passes 22.5 and R2 7.5 of what went to A1 straight to A2, A1 keeps 50 for C1.
#ifndef ORVIK_ENGINE_FACT_TESTS_HAND_MODEL_H
#define ORVIK_ENGINE_FACT_TESTS_HAND_MODEL_H

#include "engine/fact/tests/fact_fixture.h"
#include "testing/db_rows.h"
#include "testing/fact_db_model.h"

#include <memory>
#include <utility>
#include <vector>

namespace orvik::test {

constexpr long kHandModel = 32;
constexpr long kHandStages = 3210;
constexpr long kHandRegion = 3220;

// The eight paths of pair (3, 1) with Making keyed by its first account (IN), each stage by its
// account's Region member, in the order of the three keys.
inline const orvik::testing::TextRows kHandPathsByRegion = {
    {"3221", "3221", "3221", "46.5"}, {"3221", "3221", "3222", "13.5"}, {"3221", "3222", "3221", "16"},
    {"3221", "3222", "3222", "24"},   {"3222", "3221", "3221", "15.5"}, {"3222", "3221", "3222", "4.5"},
    {"3222", "3222", "3221", "12"},   {"3222", "3222", "3222", "18"}};

// The catalogue texts of the fact engine's reports and the model in the database: pair (3, 1)
// calculated, pair (4, 1) not.
inline std::unique_ptr<FactDbModel> WriteHandModel(DbHost& host)
{
    constexpr long kModel = kHandModel, kStages = kHandStages, kRegion = kHandRegion;
    ScriptFactTexts(host);
    const std::pair<int, const wchar_t*> texts[] = {
        {3303, L"Loading"},          {3304, L"Reducing"},        {3305, L"Writing"},
        {3306, L"Finished"},         {3317, L"Walking paths"},   {3318, L"Account rows"},
        {3320, L"Not calculated"},   {3287, L"No user stage"},   {3283, L"Invalid pair"},
        {3276, L"Cannot write"},     {3175, L"Cancel done"},
    };
    for (const auto& [id, text] : texts)
        host.SetMessage(id, text);
    auto db = std::make_unique<FactDbModel>(host, kModel, std::vector<long>{kStages, kRegion});
    db->Pair(3, 1);
    db->Pair(4, 1, 0);
    db->Dimension(kStages, "Stages", "STG");
    db->Dimension(kRegion, "Region", "REG");
    db->Member(kStages, 3211, 0, "Buying", "Buying", 1);
    db->Member(kStages, 3212, 0, "Making", "Making", 1);
    db->Member(kStages, 3213, 0, "Selling", "Selling", 1);
    db->Member(kRegion, 3221, 0, "North", "N", 1);
    db->Member(kRegion, 3222, 0, "South", "S", 1);
    for (int module : {1, 2, 3})
        db->View(module, {kStages, kRegion});
    db->Account({3301, 1, 100, {{kStages, 3211}, {kRegion, 3221}}, 100});
    db->Account({3302, 1, 50, {{kStages, 3211}, {kRegion, 3222}}, 50});
    db->Account({3311, 2, 80, {{kStages, 3212}, {kRegion, 3221}}});
    db->Account({3312, 2, 100, {{kStages, 3212}, {kRegion, 3222}}});
    db->Account({3321, 3, 90, {{kStages, 3213}, {kRegion, 3221}}, 0, 0, "200, 10, NULL, NULL, NULL"});
    db->Account({3322, 3, 60, {{kStages, 3213}, {kRegion, 3222}}, 0, 0, "NULL, NULL, NULL, NULL, 12"});
    db->Assign(3301, 3311, 60);
    db->Assign(3301, 3312, 40);
    db->Assign(3302, 3311, 20);
    db->Assign(3302, 3312, 30);
    db->Assign(3311, 3312, 30);
    db->Assign(3311, 3321, 50);
    db->Assign(3312, 3321, 40);
    db->Assign(3312, 3322, 60);
    db->Attribute(3401, "WGT");
    db->Value(3301, 3401, 2.5);
    db->Value(3321, 3401, 4);
    db->Commit();
    return db;
}

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_HAND_MODEL_H

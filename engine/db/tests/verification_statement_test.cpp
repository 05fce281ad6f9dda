// The statements of model verification and of generated assignments as the host receives them,
// for Oracle, SQL Server and MySQL, with and without a period and scenario.
#include "engine/db/explicit_query.h"
#include "engine/db/tests/query_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using orvik::test::CaseName;
using orvik::test::Same;
using orvik::test::StatementCase;

// Runs the operation on the model at the period and scenario (and model id).
std::function<void(CModel&)> At(short period, short scenario, void (*op)(CModel&),
                                long modelId = 12)
{
    return [=](CModel& model) {
        model.m_nModel = modelId;
        model.m_nPeriod = period;
        model.m_nScenario = scenario;
        op(model);
    };
}

// Each wrapper fits the plain function pointer that At takes, so the query method and any flag it
// needs are fixed here and not captured.
void WithoutAccountEnds(CModel& m) { CExplicitQuery().GetAssignmentWithoutSrcOrDest(m); }
void WithoutItem(CModel& m) { CExplicitQuery().GetAttriAssocWithoutItem(m); }
void WithoutAttribute(CModel& m) { CExplicitQuery().GetAttriAssocWithoutAttribute(m); }
void WithoutDestination(CModel& m) { CExplicitQuery().GetCEWithoutDest(m); }
void AttributeNames(CModel& m) { CExplicitQuery().GetAttributeName(m); }
void ChildlessCenters(CModel& m) { CExplicitQuery().GetNoChildCenters(m); }
// The flag is GetPeriodScenarioStatus's dataStatus0. False leaves out the DataStatus condition,
// and true adds "AND   MPS.DataStatus=0".
void AllPairs(CModel& m) { CExplicitQuery().GetPeriodScenarioStatus(m, false); }
void UnpublishedPairs(CModel& m) { CExplicitQuery().GetPeriodScenarioStatus(m, true); }
// With true, the key statement adds " OR  D.UseRuleFormula<>0" after the ImplementationType=7
// condition. With false, it adds only a line feed.
void SalesKeys(CModel& m) { CExplicitQuery().GetGenAssignKeyDistinct(m, false); }
void SalesAndRuleKeys(CModel& m) { CExplicitQuery().GetGenAssignKeyDistinct(m, true); }
void UserValues(CModel& m) { CExplicitQuery().GetGetAssignUserValues(m); }
// With true, the deletion puts " OR dvr.UseRuleFormula <> 0" inside the ImplementationType
// parenthesis. With false, it leaves that parenthesis alone.
void DeleteSales(CModel& m) { CExplicitQuery().DeleteGenAssignments(m, false); }
void DeleteSalesAndRules(CModel& m) { CExplicitQuery().DeleteGenAssignments(m, true); }

// accounts follows the account table name in both subqueries, and period is the line after the
// outer where. For At(3, 1), accounts is " WHERE PeriodId=3 and ScenarioId=1" and period is
// kOnePeriod. When either id is 0, both are empty.
std::string FlowsWithoutAccount(const std::string& accounts, const std::string& period)
{
    return "select  Id\nfrom  M12_CostElement CEA\nwhere  ((sourceId is not null and sourceid "
           "not in ( SELECT id FROM M12_AccountCenter" +
           accounts + " ))  or (destinationid is not null and destinationid not in ( SELECT id "
           "FROM M12_AccountCenter" +
           accounts + " )))\n" + period;
}

// Every association case starts with this head. The condition on the item or the attribute follows
// it, and the period line comes last when there is one.
const char kAssocHead[] =
    "select  itemid, attributeId \nfrom  M12_AttributeAssociation AA\nwhere  itemId<>0\n";

// Both key cases start with this head. The statement never names a period: the case at period 3
// and scenario 1 expects no period condition.
const char kKeysHead[] =
    "SELECT DISTINCT CEA.Id, CEA.SourceId, CEA.DestinationId \n FROM  M12_CostElement CEA\n"
    "      INNER JOIN M12_AccountCenter A ON A.Id=CEA.SourceId \n"
    "      INNER JOIN M12_Driver D ON D.Id=A.DriverId \n WHERE  D.ImplementationType=7\n";

// The ids go in as written. Unlike the verification statements, period 0 and scenario -1 still
// produce both conditions, as the last user-value case shows.
std::string UserValuesText(const std::string& period, const std::string& scenario)
{
    return "SELECT CEA.SourceId, CEA.DestinationId, CEA.FixedQuantity, CEA.VariableQuantity, "
           "CEA.FixedWeight, CEA.VariableWeight, CEA.UserIdleQuantity, CEA.AllocatedCost \n"
           " FROM  M12_CostElement CEA\n"
           "      INNER JOIN M12_AccountCenter A ON A.Id=CEA.SourceId AND A.PeriodId=CEA.PeriodId "
           "and A.ScenarioId=CEA.ScenarioId \n"
           "      INNER JOIN M12_Driver D ON D.Id=A.DriverId \n WHERE  D.UseRuleFormula<>0\n"
           " AND    CEA.PeriodId=" +
           period + "\n AND    CEA.ScenarioId=" + scenario + "\n AND    CEA.type in (5,11,12)";
}

// The deletion of generated flows: the plain form with its subquery, or MySQL's delete through
// the join.
std::string Deletion(bool mysql, const std::string& kinds)
{
    // The plain form deletes by Id through a subquery, so it needs one more closing parenthesis.
    // MySQL deletes the alias ce straight from the join. Period 3 and scenario 1 are written in
    // because both deletion cases run At(3, 1).
    const std::string head = mysql ? "DELETE ce\n"
                                   : "DELETE \n FROM  M12_CostElement\n WHERE  M12_CostElement.PeriodId = 3\n"
                                     " AND  M12_CostElement.ScenarioId = 1\n AND M12_CostElement.Id IN (\n"
                                     " SELECT ce.Id \n";
    // kinds goes inside the ImplementationType parenthesis. The plain form then closes that
    // parenthesis and the IN subquery as "))".
    return head +
           " FROM  M12_CostElement ce,\n"
           "      M12_AccountCenter ac,\n      M12_Driver dvr\n WHERE  ce.PeriodId = 3\n"
           " AND  ce.ScenarioId = 1\n AND  ac.PeriodId = 3\n AND  ac.ScenarioId = 1\n"
           " AND  ce.SourceId = ac.Id\n AND  ac.DriverId = dvr.Id\n"
           " AND  (dvr.ImplementationType = 7" +
           kinds + (mysql ? ")\n" : "))\n");
}

// AppendPeriodLine writes this line for period 3 and scenario 1, with a lower-case "and".
// GetNoChildCenters writes "AND", so the childless-center cases spell their line out.
const char kOnePeriod[] = "AND  PeriodId=3 and ScenarioId=1\n";
const char kNoChildTail[] = "AND  id not in ( select parentId from M12_DimViewHierarchy H ) \n";
// Both pair cases start with this head. The model id, period, scenario and DataStatus lines follow
// it, each only when it applies.
const char kStatusHead[] = "Select  PeriodId, ScenarioId, DataStatus, CalcStatus \n"
                           "From  ModelPeriodScenario MPS\n";

// Same gives one expected text that every database must produce. The deletion cases give three
// lists, and the last one uses MySQL's form. Period -2 is non-zero, so it filters like period 3.
// The model id 0x100000000 + 12 comes out in full as 4294967308, so GetPeriodScenarioStatus writes
// the id without narrowing it. The pair cases show period and scenario tested one at a time:
// period 0 drops only the PeriodId line.
const StatementCase kCases[] = {
    // ---- verification: filtered only when period and scenario are both non-zero ---------------
    Same("flows without account ends", At(3, 1, WithoutAccountEnds),
         {FlowsWithoutAccount(" WHERE PeriodId=3 and ScenarioId=1", kOnePeriod)}),
    Same("flows without account ends, period 0", At(0, 1, WithoutAccountEnds),
         {FlowsWithoutAccount("", "")}),
    Same("flows without account ends, scenario 0", At(3, 0, WithoutAccountEnds),
         {FlowsWithoutAccount("", "")}),
    Same("flows without account ends, negative period", At(-2, 1, WithoutAccountEnds),
         {FlowsWithoutAccount(" WHERE PeriodId=-2 and ScenarioId=1",
                              "AND  PeriodId=-2 and ScenarioId=1\n")}),
    Same("associations without item", At(3, 1, WithoutItem),
         {std::string(kAssocHead) + "and  itemId not in \n      (select id from M12_AccountCenter "
                                    "where PeriodId=3 and ScenarioId=1)\n" + kOnePeriod}),
    Same("associations without item, scenario 0", At(3, 0, WithoutItem),
         {std::string(kAssocHead) + "and  itemId not in \n      (select id from M12_AccountCenter)\n"}),
    Same("associations without attribute", At(3, 1, WithoutAttribute),
         {std::string(kAssocHead) + "and  attributeId not in \n    (select id from M12_Attribute)\n" +
          kOnePeriod}),
    Same("associations without attribute, period 0", At(0, 1, WithoutAttribute),
         {std::string(kAssocHead) + "and  attributeId not in \n    (select id from M12_Attribute)\n"}),
    Same("flows without destination", At(3, 1, WithoutDestination),
         {std::string("select  id\nfrom  M12_CostElement CEE\nwhere  destinationId is null \n") +
          kOnePeriod}),
    Same("flows without destination, period 0", At(0, 0, WithoutDestination),
         {"select  id\nfrom  M12_CostElement CEE\nwhere  destinationId is null \n"}),
    Same("attribute names", At(3, 1, AttributeNames),
         {"select  id, name\nfrom  M12_Attribute ATTR\nwhere  type in (29,32)\n"}),
    Same("childless centers", At(3, 1, ChildlessCenters),
         {std::string("Select  Id\nFrom  M12_AccountCenter C\nWhere  Type=2\n"
                      "AND  PeriodId=3 AND ScenarioId=1\n") + kNoChildTail}),
    Same("childless centers, period 0", At(0, 1, ChildlessCenters),
         {std::string("Select  Id\nFrom  M12_AccountCenter C\nWhere  Type=2\n") + kNoChildTail}),
    // ---- the verifier's pairs: period and scenario each on their own -------------------------------
    Same("pairs of one period and scenario", At(3, 1, AllPairs),
         {std::string(kStatusHead) + "WHERE  MPS.ModelId=12\nAND  MPS.PeriodId=3\n AND  ScenarioId=1\n"}),
    Same("pairs of a scenario", At(0, 3, AllPairs),
         {std::string(kStatusHead) + "WHERE  MPS.ModelId=12\n AND  ScenarioId=3\n"}),
    Same("unpublished pairs of a period", At(3, 0, UnpublishedPairs),
         {std::string(kStatusHead) + "WHERE  MPS.ModelId=12\nAND  MPS.PeriodId=3\nAND   MPS.DataStatus=0\n"}),
    Same("unpublished pairs of a 64-bit model", At(0, 0, UnpublishedPairs, 0x100000000L + 12),
         {std::string(kStatusHead) + "WHERE  MPS.ModelId=4294967308\nAND   MPS.DataStatus=0\n"}),
    // ---- generated assignments -----------------------------------------------------------------
    Same("keys of sales-volume flows, every period", At(3, 1, SalesKeys),
         {std::string(kKeysHead) + "\n"}),
    Same("keys of sales-volume and rule flows", At(0, 0, SalesAndRuleKeys),
         {std::string(kKeysHead) + " OR  D.UseRuleFormula<>0\n"}),
    Same("user values of rule flows", At(3, 1, UserValues), {UserValuesText("3", "1")}),
    Same("user values of period 0 still name it", At(0, -1, UserValues), {UserValuesText("0", "-1")}),
    {"deletion of sales-volume flows", At(3, 1, DeleteSales), {Deletion(false, "")},
     {Deletion(false, "")}, {Deletion(true, "")}},
    {"deletion of sales-volume and rule flows", At(3, 1, DeleteSalesAndRules),
     {Deletion(false, " OR dvr.UseRuleFormula <> 0")}, {Deletion(false, " OR dvr.UseRuleFormula <> 0")},
     {Deletion(true, " OR dvr.UseRuleFormula <> 0")}},
};

// The empty subclass gives TEST_P a fixture type of its own on top of StatementTest.
class VerificationStatementTest : public orvik::test::StatementTest {};

// The test has one body, and each case in kCases supplies its operation and the texts that
// ExpectTexts checks.
TEST_P(VerificationStatementTest, TextPerDatabase) { ExpectTexts(); }

// CaseName gives each instantiation its test name.
INSTANTIATE_TEST_SUITE_P(Statements, VerificationStatementTest, ::testing::ValuesIn(kCases),
                         CaseName);

} // namespace

// CALCULATE through the built orvik on the sample model when a period holds an account of the id
// -1, which the calculation gives the accounts that flows name but the model lacks: beside such a
// flow the period is refused with its reason and nothing of it is written; without one it
// calculates.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

namespace orvik::suite {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ReservedId : public Suite {
protected:
    // The tests of other folders that share the database find the model as shipped.
    void TearDown() override { ResetModel(); }

    // March gets the resource Rent of the id -1 (Wages' driver) with 500 of entered cost, which
    // it assigns to Assembly.
    void AddRent()
    {
        Direct("INSERT INTO M40_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, Refnum, DriverId) "
               "VALUES (-1, 3, 3, 1, 1, 'Rent', 'R9', 4402)");
        Direct("INSERT INTO M40_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, Name, "
               "FixedQuantity, CostFixed) VALUES (4591, 4, 3, 1, NULL, -1, 'Rent', NULL, 500), "
               "(4592, 5, 3, 1, -1, 4201, 'Rent to Assembly', 1, NULL)");
    }
};

TEST_F(ReservedId, AnAccountOfTheIdBesideAFlowFromAMissingAccountIsRefused)
{
    AddRent();
    // An assignment to Assembly from an id no account has: it would get an account of the id
    // -1, and Rent's cost would reach Assembly twice.
    Direct("INSERT INTO M40_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, Name, "
           "FixedQuantity) VALUES (4593, 5, 3, 1, 4190, 4201, 'Closed account', 1)");
    // March as stored, without its status (the last section).
    const auto stored = [this] {
        const std::string results = PeriodResults(3);
        return results.substr(0, results.rfind("--\n", results.size() - 4));
    };
    const std::string before = stored();
    const JobRun run = Run("suite/calculate.job");
    EXPECT_THAT(run.output, HasSubstr("The model uses the id -1, which the calculation gives to accounts that "
                                      "flows name but the model lacks."));
    EXPECT_THAT(run.output, HasSubstr("account 4190"));
    EXPECT_THAT(Report("SUITE-CALC"), HasSubstr("ResourceId=\"3270\""));
    // Nothing of March written, its status "failed".
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(CalcStatus(3), "2");
}

TEST_F(ReservedId, AnAccountOfTheIdAloneCalculates)
{
    AddRent();
    const JobRun run = Run("suite/calculate.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("the id -1")));
    EXPECT_EQ(CalcStatus(3), "4");
    // Rent's 500 reaches Assembly once: the 7875 Assembly receives without Rent, plus 500.
    EXPECT_EQ(Rows("SELECT ROUND(AssignedCost, 6) FROM M40_AccountCenter WHERE PeriodId = 3 AND Id = 4201"),
              (TextRows{{"8375"}}));
}

} // namespace
} // namespace orvik::suite

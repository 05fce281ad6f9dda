// Jobs of procedure ZELT on the private MariaDB server, with the stand-in engine or the build's
// engine; the pairs' statuses are put back to the seed's after each test.
#ifndef ORVIK_PROC_TESTS_ENGINE_JOB_FIXTURE_H
#define ORVIK_PROC_TESTS_ENGINE_JOB_FIXTURE_H

#include "proc/tests/job_fixture.h"
#include "proc/tests/proc_db_fixture.h"

#include <string>

namespace proc {

class DbJobs : public JobTest<DbJobTest> {
protected:
    explicit DbJobs(orvik::host::HostConfig config = Config()) : JobTest(std::move(config)) {}

    void SetUp() override
    {
        JobTest::SetUp();
        RestoreStatuses();
    }
    void TearDown() override
    {
        JobTest::TearDown();
        RestoreStatuses();
    }

    // The seed's pairs: model 12 (3,1), (4,1) and the published (3,2); model 31 (3,1)
    // calculated, (4,1); model 40 (3,1) and the calculated and published (4,1).
    void RestoreStatuses()
    {
        Direct("UPDATE ModelPeriodScenario SET DataStatus = 0, CalcStatus = 0");
        Direct("UPDATE ModelPeriodScenario SET DataStatus = 1 WHERE ModelId = 12 AND PeriodId = 3 AND ScenarioId = 2");
        Direct("UPDATE ModelPeriodScenario SET CalcStatus = 4 WHERE ModelId = 31 AND PeriodId = 3 AND ScenarioId = 1");
        Direct("UPDATE ModelPeriodScenario SET DataStatus = 1, CalcStatus = 4 WHERE ModelId = 40 AND PeriodId = 4 AND "
               "ScenarioId = 1");
    }

    // Sets every CalcStatus to a value no statement writes, to see which ones change.
    void MarkStatuses() { Direct("UPDATE ModelPeriodScenario SET CalcStatus = 9"); }

    std::string CalcStatus(int model, int period, int scenario)
    {
        const auto rows = Rows("SELECT CalcStatus FROM ModelPeriodScenario WHERE ModelId = " + std::to_string(model) +
                               " AND PeriodId = " + std::to_string(period) +
                               " AND ScenarioId = " + std::to_string(scenario));
        return rows.empty() ? "none" : rows[0][0];
    }

    // The procedure statement's options for the model database.
    static std::string Proc() { return "dsn='" + Settings().dsn + "'"; }

    // Runs statements in a step on the model database.
    int Job(const std::string& statements, const std::string& before = "") { return Step(Proc(), statements, before); }
};

// The same on the stand-in engine.
class StandInJobs : public DbJobs {
protected:
    StandInJobs() : DbJobs(StandIn()) {}
};

} // namespace proc

#endif // ORVIK_PROC_TESTS_ENGINE_JOB_FIXTURE_H

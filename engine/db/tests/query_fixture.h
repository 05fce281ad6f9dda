// A model of the test database (model 12, period 3, scenario 1) whose catalogue the fake host
// serves, with two dimensions (7 and 9) for the dimension columns.
#ifndef ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H
#define ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H

#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

namespace orvik::test {

// The statement that finds the model's dimensions for the dimension columns.
inline constexpr char kDimensionIdsSql[] =
    "SELECT  \tDIM.Id\nFROM\tM12_Dimension DIM\nORDER\tBY DIM.Id";

class ModelQueryTest : public FakeHostTest {
protected:
    void SetUp() override
    {
        ScriptCatalogue(host);
        host.Script(kDimensionIdsSql, ResultSet({Num("Id")}).Row({7}).Row({9}));
        InitializeModel(model);
        host.ClearRecords();
    }

    CModel model;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H

// The property catalogue as a fake host serves it: the two catalogue statements with their rows,
// and a model of the test database (model 12, period 3, scenario 1) whose catalogue is read
// from them.
#ifndef ORVIK_TESTING_CATALOGUE_H
#define ORVIK_TESTING_CATALOGUE_H

#include "engine/model/model.h"
#include "testing/fake_host.h"

#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// The texts the catalogue readers send.
extern const char kPropertyDefinitionSql[];
extern const char kItemPropertySql[];

// One row of PropertyDefinition as the reader selects it.
struct PropertyRow {
    long id;
    int dataType;
    std::string apiName;
    std::string columnName;
};

// (item type, property) rows of ItemPropertyRelation.
using RelationRow = std::pair<int, int>;

ResultSet PropertyRows(const std::vector<PropertyRow>& rows);
ResultSet RelationRows(const std::vector<RelationRow>& rows);

// A catalogue with the column names of the test database's PropertyDefinition.
const std::vector<PropertyRow>& StandardProperties();
const std::vector<RelationRow>& StandardRelations();

// Scripts both catalogue statements on the host.
void ScriptCatalogue(FakeHost& host, const std::vector<PropertyRow>& properties = StandardProperties(),
                     const std::vector<RelationRow>& relations = StandardRelations());

// Sets the model's identity and reads its catalogue from whatever serves the host.
void InitializeModel(CModel& model, long modelId = 12, short period = 3, short scenario = 1);

} // namespace orvik::test

#endif // ORVIK_TESTING_CATALOGUE_H

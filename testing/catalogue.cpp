/*
 * Scripts a fake host with the two catalogue statements and result sets built from property and
 * relation rows, by default a fixed standard catalogue. InitializeModel sets a model's model,
 * period and scenario and then has its property manager initialize for that model id. The standard
 * lists are built once and shared by reference.
 */
#include "testing/catalogue.h"

namespace orvik::test {

// These texts stay character for character as the catalogue readers send them, including the
// leading and trailing spaces.
const char kPropertyDefinitionSql[] =
    "SELECT Id, DataType, APIName, ColumnName, IsSupported FROM PropertyDefinition "
    "WHERE IsSupported <> 0 ";

const char kItemPropertySql[] =
    " SELECT ipr.ItemTypeId, ipr.PropertyId, ipr.IsEnabled, ipr.IsVisible, ipr.IsPeriodic, "
    "ipr.IsSettable FROM ItemPropertyRelation ipr inner join PropertyDefinition pd on "
    "pd.id=ipr.PropertyId where pd.IsSupported <> 0 ";

ResultSet PropertyRows(const std::vector<PropertyRow>& rows)
{
    ResultSet result({Num("Id"), Num("DataType"), Text("APIName"), Text("ColumnName"),
                      Num("IsSupported")});
    // IsSupported is 1 for every row, so each given property satisfies the statement's IsSupported
    // <> 0 filter.
    for (const PropertyRow& row : rows)
        result.Row({row.id, row.dataType, row.apiName, row.columnName, 1});
    return result;
}

ResultSet RelationRows(const std::vector<RelationRow>& rows)
{
    ResultSet result({Num("ItemTypeId"), Num("PropertyId"), Num("IsEnabled"), Num("IsVisible"),
                      Num("IsPeriodic"), Num("IsSettable")});
    // Every relation is enabled, visible and settable, and none is periodic.
    for (const RelationRow& row : rows)
        result.Row({row.first, row.second, 1, 1, 0, 1});
    return result;
}

const std::vector<PropertyRow>& StandardProperties()
{
    // A function-local static built on the first call, so the returned reference stays valid for
    // the rest of the program.
    static const std::vector<PropertyRow> rows = {
        {1001, 5, "Cost", "Cost"},
        {1008, 5, "CostFixed", "CostFixed"},
        {1042, 5, "DriverQuantityFixed", "FixedQuantity"},
        {1057, 3, "ItemId", "ItemId"},
        {1064, 2, "ModuleId", "ModuleId"},
        {1065, 8, "Name", "Name"},
        {1068, 3, "ParentId", "ParentId"},
        {1078, 8, "Reference", "Refnum"},
        {1080, 2, "SequenceNo", "SequenceNo"},
        {1081, 2, "Type", "Type"},
        {1087, 2, "DimensionViewType", "DimensionViewType"},
        {1088, 3, "DestinationId", "DestinationId"},
        {1089, 3, "DimensionId", "DimensionId"},
        {1090, 3, "DimViewId", "DimViewId"},
        {1095, 2, "IsDefault", "IsDefault"},
        {1096, 2, "LevelId", "LevelId"},
        {1100, 2, "PeriodId", "PeriodId"},
        {1103, 2, "ScenarioId", "ScenarioId"},
        {1105, 3, "SourceId", "SourceId"},
        {1111, 3, "Id", "Id"},
        {1122, 5, "Contribution", "Contribution"},
        {1123, 3, "AttributeId", "AttributeId"},
        {1124, 2, "AttributeType", "AttributeType"},
        {1168, 2, "BAItemType", "BAItemType"},
        {1189, 2, "IsSystem", "IsSystem"},
        {1213, 128, "Formula", "Formula"},
        {1237, 8, "DefaultValue", "DefaultValue"},
        {1300, 2, "Stage", "Stage"},
        {1310, 8, "TextValue", "TextValue"},
        {1311, 5, "NumericValue", "NumericValue"},
        {1329, 3, "MemberValue", "MemberValue"},
    };
    return rows;
}

const std::vector<RelationRow>& StandardRelations()
{
    // Every property id in these pairs is also listed in StandardProperties.
    static const std::vector<RelationRow> rows = {
        {3, 1111}, {3, 1065}, {3, 1064}, {3, 1081}, {2, 1111}, {27, 1111}, {27, 1105},
        {27, 1088}, {5, 1105}, {5, 1088}, {5, 1111}, {5, 1008}, {10, 1057}, {10, 1123},
        {10, 1310}, {10, 1311}, {10, 1329}, {45, 1111}, {45, 1090}, {45, 1057}, {45, 1068},
        {24, 1111}, {37, 1111}, {37, 1089}, {61, 1111}, {61, 1057}, {62, 1105}, {62, 1088},
        {62, 1122}, {26, 1111}, {26, 1065},
    };
    return rows;
}

void ScriptCatalogue(FakeHost& host, const std::vector<PropertyRow>& properties,
                     const std::vector<RelationRow>& relations)
{
    host.Script(kPropertyDefinitionSql, PropertyRows(properties));
    host.Script(kItemPropertySql, RelationRows(relations));
}

void InitializeModel(CModel& model, long modelId, short period, short scenario)
{
    // The identity is set before Initialize, which receives only the model id.
    model.m_nModel = modelId;
    model.m_nPeriod = period;
    model.m_nScenario = scenario;
    model.m_oPropMngr.Initialize(modelId);
}

} // namespace orvik::test

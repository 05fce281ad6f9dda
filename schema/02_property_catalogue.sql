-- The property catalogue: every property that a generated statement, a bulk write or a
-- contribution table names. APIName is the property's name in the formula language
-- where it has one, else its column name.
--
-- No column name may be "Dim", "IsSystemDim", "Stage" or "Attribute" followed by digits:
-- those names belong to the dimension, stage and attribute columns.

INSERT INTO PropertyDefinition (Id, DataType, APIName, ColumnName, IsSupported) VALUES
  (1001, 5,   'Cost',                          'Cost',                          1),
  (1002, 5,   'EnteredCost',                   'CostPrimaryEntered',            1),
  (1003, 5,   'IdleCost',                      'IdleCost',                      1),
  (1008, 5,   'CostFixed',                     'CostFixed',                     1),
  (1009, 5,   'CostVariable',                  'CostVariable',                  1),
  (1017, 5,   'PrimaryAssignedCost',           'AssignedCost',                  1),
  (1018, 5,   'CECost',                        'CECost',                        1),
  (1023, 5,   'RecipGivenAsgn',                'RecipGivenAsgn',                1),
  (1024, 5,   'RecipGivenCE',                  'RecipGivenCE',                  1),
  (1026, 5,   'RecipRcvdAsgn',                 'RecipRcvdAsgn',                 1),
  (1027, 5,   'RecipRcvdCE',                   'RecipRcvdCE',                   1),
  (1042, 5,   'DriverQuantityFixed',           'FixedQuantity',                 1),
  (1043, 5,   'DriverQuantityVariable',        'VariableQuantity',              1),
  (1044, 2,   'QuantityType',                  'QuantityType',                  1),
  (1046, 2,   'ImplementationType',            'ImplementationType',            1),
  (1048, 5,   'DriverWeightFixed',             'FixedWeight',                   1),
  (1049, 5,   'DriverWeightVariable',          'VariableWeight',                1),
  (1057, 3,   'ItemId',                        'ItemId',                        1),
  (1058, 5,   'IdleQuantity',                  'IdleQuantity',                  1),
  (1064, 2,   'ModuleId',                      'ModuleId',                      1),
  (1065, 8,   'Name',                          'Name',                          1),
  (1068, 3,   'ParentId',                      'ParentId',                      1),
  (1071, 5,   'OutputQuantity',                'OutputQuantity',                1),
  (1076, 5,   'SoldQuantity',                  'SoldQuantity',                  1),
  (1078, 8,   'Reference',                     'Refnum',                        1),
  (1079, 5,   'Revenue',                       'Revenue',                       1),
  (1080, 2,   'SequenceNo',                    'SequenceNo',                    1),
  (1081, 2,   'Type',                          'Type',                          1),
  (1082, 5,   'UnitCost',                      'UnitCost',                      1),
  (1084, 5,   'OutputQuantityUE',              'UserOutputQuantity',            1),
  (1087, 2,   'DimensionViewType',             'DimensionViewType',             1),
  (1088, 3,   'DestinationId',                 'DestinationId',                 1),
  (1089, 3,   'DimensionId',                   'DimensionId',                   1),
  (1090, 3,   'DimViewId',                     'DimViewId',                     1),
  (1092, 3,   'DriverId',                      'DriverId',                      1),
  (1095, 2,   'IsDefault',                     'IsDefault',                     1),
  (1096, 2,   'LevelId',                       'LevelId',                       1),
  (1100, 2,   'PeriodId',                      'PeriodId',                      1),
  (1103, 2,   'ScenarioId',                    'ScenarioId',                    1),
  (1105, 3,   'SourceId',                      'SourceId',                      1),
  (1111, 3,   'Id',                            'Id',                            1),
  (1122, 5,   'Contribution',                  'Contribution',                  1),
  (1123, 3,   'AttributeId',                   'AttributeId',                   1),
  (1124, 2,   'AttributeType',                 'AttributeType',                 1),
  (1135, 5,   'AssignedIdleQuantity',          'AssignedIdleQuantity',          1),
  (1139, 5,   'DriverQuantityCalculated',      'DriverQuantityCalculated',      1),
  (1153, 5,   'TDQCalculated',                 'TotalDriverQuantityCalculated', 1),
  (1154, 5,   'TDQUE',                         'UserTotalDriverQuantity',       1),
  (1155, 5,   'UnassignedCost',                'UnassignedCost',                1),
  (1164, 5,   'DriverQuantityBasic',           'BasicDriverQuantity',           1),
  (1165, 5,   'TDQBasic',                      'TDQBasic',                      1),
  (1168, 2,   'BAItemType',                    'BAItemType',                    1),
  (1179, 2,   'DataStatus',                    'DataStatus',                    1),
  (1181, 2,   'CalcStatus',                    'CalcStatus',                    1),
  (1189, 2,   'IsSystem',                      'IsSystem',                      1),
  (1200, 5,   'UnsupportedValue',              'UnsupportedValue',              0),
  (1210, 2,   'FixedQtyFlag',                  'FixedQtyFlag',                  1),
  (1211, 2,   'VariableQtyFlag',               'VariableQtyFlag',               1),
  (1212, 2,   'WeightFlag',                    'WeightFlag',                    1),
  (1213, 128, 'Formula',                       'Formula',                       1),
  (1214, 2,   'IdleMethod',                    'IdleMethod',                    1),
  (1216, 2,   'FixedQtyProp',                  'FixedQtyProp',                  1),
  (1217, 2,   'VarQtyProp',                    'VarQtyProp',                    1),
  (1218, 2,   'AllocCostFlag',                 'AllocCostFlag',                 1),
  (1219, 5,   'AllocatedCost',                 'AllocatedCost',                 1),
  (1228, 5,   'IdleDriverQuantityUE',          'UserIdleQuantity',              1),
  (1231, 2,   'EqnError',                      'EqnError',                      1),
  (1233, 5,   'ReceivedAllocatedCost',         'ReceivedAllocatedCost',         1),
  (1237, 8,   'DefaultValue',                  'DefaultValue',                  1),
  (1238, 2,   'ItemType',                      'ItemType',                      1),
  (1300, 2,   'Stage',                         'Stage',                         1),
  (1301, 3,   'ModelId',                       'ModelId',                       1),
  (1310, 8,   'TextValue',                     'TextValue',                     1),
  (1311, 5,   'NumericValue',                  'NumericValue',                  1),
  (1317, 128, 'RuleFormula',                   'RuleFormula',                   1),
  (1319, 2,   'UseRuleFormula',                'UseRuleFormula',                1),
  (1329, 3,   'MemberValue',                   'MemberValue',                   1);

-- Item types and their properties. The first properties of each bulk-updated item type
-- are its merge keys: 1111 (Id) for accounts, centers, external units and balance
-- adjustments (2, 3, 13, 27); 1105 and 1088 (SourceId, DestinationId) for assignments and
-- cost elements (5, 11, 12); 1057 and 1123 (ItemId, AttributeId) for attribute
-- associations (10). PeriodId (1100) and ScenarioId (1103) are deliberately left out of
-- every pair: a pair marks its property as a key, and the merge takes as many leading
-- columns of the update as the item type has keys.
CREATE TEMPORARY TABLE ipr_load (ItemTypeId SMALLINT, PropertyId INT);
INSERT INTO ipr_load VALUES
  -- accounts (3)
  (3, 1111), (3, 1065), (3, 1078), (3, 1064), (3, 1092), (3, 1001), (3, 1002), (3, 1003),
  (3, 1017), (3, 1018), (3, 1023), (3, 1024), (3, 1026), (3, 1027), (3, 1076), (3, 1079),
  (3, 1082), (3, 1084), (3, 1135), (3, 1153), (3, 1154), (3, 1155), (3, 1165), (3, 1219),
  (3, 1231), (3, 1233), (3, 1081),
  -- centers (2)
  (2, 1111), (2, 1065), (2, 1078), (2, 1064), (2, 1001), (2, 1018), (2, 1153), (2, 1165),
  (2, 1219), (2, 1231), (2, 1081),
  -- external units (13)
  (13, 1111), (13, 1065), (13, 1078), (13, 1064), (13, 1092), (13, 1082), (13, 1018),
  (13, 1153), (13, 1165), (13, 1219), (13, 1231), (13, 1081),
  -- balance adjustments (27)
  (27, 1111), (27, 1105), (27, 1088), (27, 1092), (27, 1064), (27, 1081), (27, 1017),
  (27, 1018), (27, 1026), (27, 1027), (27, 1219), (27, 1233),
  -- entered cost elements (4)
  (4, 1111), (4, 1088), (4, 1008), (4, 1081),
  -- assignments (5), internal (11) and external (12) cost elements
  (5, 1105), (5, 1088), (5, 1111), (5, 1065), (5, 1081), (5, 1042), (5, 1043), (5, 1048),
  (5, 1049), (5, 1139), (5, 1164), (5, 1228), (5, 1219), (5, 1008), (5, 1009), (5, 1135),
  (5, 1003),
  (11, 1105), (11, 1088), (11, 1111), (11, 1065), (11, 1081), (11, 1042), (11, 1043),
  (11, 1048), (11, 1049), (11, 1139), (11, 1164), (11, 1228), (11, 1219), (11, 1008),
  (11, 1009), (11, 1135), (11, 1003),
  (12, 1105), (12, 1088), (12, 1111), (12, 1065), (12, 1081), (12, 1042), (12, 1043),
  (12, 1048), (12, 1049), (12, 1139), (12, 1164), (12, 1219), (12, 1008), (12, 1009),
  -- drivers (6)
  (6, 1111), (6, 1065), (6, 1046), (6, 1210), (6, 1211), (6, 1212), (6, 1213), (6, 1080),
  (6, 1216), (6, 1217), (6, 1214), (6, 1218), (6, 1044), (6, 1319), (6, 1317),
  -- attributes (9), their periodic values (60) and associations (10)
  (9, 1111), (9, 1068), (9, 1081), (9, 1065), (9, 1078), (9, 1213), (9, 1237),
  (60, 1111), (60, 1213), (60, 1237),
  (10, 1057), (10, 1123), (10, 1310), (10, 1311), (10, 1329), (10, 1189),
  -- dimensions (24), members (37), module hierarchy (45)
  (24, 1111), (24, 1065), (24, 1078),
  (37, 1111), (37, 1068), (37, 1089), (37, 1096), (37, 1065), (37, 1078),
  (45, 1111), (45, 1090), (45, 1057), (45, 1068),
  -- periods (40), scenarios (42) and their levels (54, 55)
  (40, 1111), (40, 1068), (40, 1096), (40, 1078), (40, 1065),
  (42, 1111), (42, 1068), (42, 1096), (42, 1078), (42, 1065),
  (54, 1096), (54, 1065),
  (55, 1096), (55, 1065),
  -- cycles (61), single-stage contributions (62), multi-stage contributions (63 to 65)
  (61, 1111), (61, 1057),
  (62, 1105), (62, 1088), (62, 1122),
  (63, 1300), (63, 1001), (63, 1079), (63, 1071), (63, 1076), (63, 1154), (63, 1084),
  (64, 1300), (64, 1089),
  (65, 1300), (65, 1123),
  -- an unsupported property: the catalogue readers must not deliver this pair
  (3, 1200);

INSERT INTO ItemPropertyRelation (ItemTypeId, PropertyId, IsEnabled, IsVisible, IsPeriodic, IsSettable)
  SELECT ItemTypeId, PropertyId, 1, 1, 0, 1 FROM ipr_load;
DROP TEMPORARY TABLE ipr_load;

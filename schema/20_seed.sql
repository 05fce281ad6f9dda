-- The seed data: the global rows and the small model 12 that the tests work on.
-- Period 3, scenario 1 is the pair under test; period 4, scenario 1 is "another period";
-- period 3, scenario 2 is published.
--
-- Model 12 carries a few faults on purpose, for verification to find:
--   cost element 105 points at the missing account 999, 104 has no destination;
--   association (7, 999) names a missing attribute, (555, 300) a missing item.

INSERT INTO SchemaVersion (Id, MajorVersion, MinorVersion) VALUES (1, 1, 108);
INSERT INTO FastLoadOption (Enable, ServerName, DatabaseName) VALUES (0, '', '');

INSERT INTO ModuleDefinition (Id, Type, Name) VALUES
  (0, '0', 'External'), (1, '1', 'Resources'), (2, '2', 'Activities'), (3, '3', 'Cost Objects');

INSERT INTO PeriodLevel (LevelId, Name) VALUES (1, 'Month');
INSERT INTO ScenarioLevel (LevelId, Name) VALUES (1, 'Scenario');
INSERT INTO PeriodDefinition (Id, ParentId, LevelId, Refnum, Name) VALUES
  (3, 0, 1, 'P03', 'March'), (4, 0, 1, 'P04', 'April');
INSERT INTO ScenarioDefinition (Id, ParentId, LevelId, Refnum, Name) VALUES
  (1, 0, 1, 'ACT', 'Actual'), (2, 0, 1, 'BUD', 'Budget');

INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES
  (1, 0, 'Samples', NULL), (2, 1, 'Costing', 100);
INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (100, 1, 'Costing', 12);
INSERT INTO Model (Id, Options) VALUES (12, NULL);
INSERT INTO ModelOptionsInternal (ModelId, DefaultOutputQty) VALUES (12, 1);
INSERT INTO ModelPeriodScenario (ModelId, PeriodId, ScenarioId, DataStatus, CalcStatus) VALUES
  (12, 3, 1, 0, 0), (12, 4, 1, 0, 0), (12, 3, 2, 1, 0);

-- Drivers: 50 evenly assigned, 51 sales volume (generates assignments), 52 quantity-based
-- with a rule.
INSERT INTO M12_Driver (Id, Name, Refnum, Type, ImplementationType, UseRuleFormula) VALUES
  (50, 'Evenly', 'DRV50', 6, 1, 0),
  (51, 'Sales volume', 'DRV51', 6, 7, 0),
  (52, 'Machine hours', 'DRV52', 6, 3, 1);

-- Dimensions: "Region" with a two-level tree, and the stage dimension "Stages".
INSERT INTO M12_Dimension (Id, Name, Refnum) VALUES (1001, 'Region', 'REG'), (1002, 'Stages', 'STG');
INSERT INTO M12_DimLevel (DimensionId, LevelId, Name) VALUES
  (1001, 1, 'Region'), (1001, 2, 'District'), (1002, 1, 'Stage');
INSERT INTO M12_DimMember (Id, ParentId, DimensionId, Name, Refnum, LevelId) VALUES
  (2001, 0, 1001, 'North', 'N', 1),
  (2002, 0, 1001, 'South', 'S', 1),
  (2003, 2001, 1001, 'North East', 'NE', 2),
  (2004, 0, 1002, 'Stage B', 'SB', 1),
  (2005, 0, 1002, 'Stage A', 'SA', 1);
INSERT INTO M12_DimView (Id, ModuleId, IsDefault, Name, DimensionViewType) VALUES (1, 1, 1, 'Default', 0);
INSERT INTO M12_DimViewOrder (DimViewId, DimensionId, SequenceNo) VALUES (1, 1001, 1), (1, 1002, 2);

-- Accounts 7 (resources), 9 (cost objects), 10 (activities); centers 11 and 12; external
-- unit 13. Account 7 exists in period 4 too.
INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, Refnum, DriverId,
                               CostPrimaryEntered, Dim1001, IsSystemDim1001, Dim1002, IsSystemDim1002) VALUES
  (7,  3,  3, 1, 1, 'Labor',     'A7',  50, 1000, 2001, 0, NULL, NULL),
  (9,  3,  3, 1, 3, 'Product',   'A9',  51, NULL, 2003, 0, NULL, NULL),
  (10, 3,  3, 1, 2, 'Machining', 'A10', 52, NULL, NULL, NULL, NULL, NULL),
  (11, 2,  3, 1, 1, 'Plant',     'C11', NULL, NULL, NULL, NULL, NULL, NULL),
  (12, 2,  3, 1, 2, 'Office',    'C12', NULL, NULL, NULL, NULL, NULL, NULL),
  (13, 13, 3, 1, 0, 'Supplier',  'X13', NULL, NULL, NULL, NULL, NULL, NULL),
  (7,  3,  4, 1, 1, 'Labor',     'A7',  50, 1100, 2001, 0, NULL, NULL);

-- Cost elements: assignments 100 (7 to 9), 101 (9 to 10), 102 (10 to 7), 105 (7 to the
-- missing 999); entered cost elements 103 (to 7) and 104 (no destination); internal cost
-- element 106 (9 to 7). Assignment 100 exists in period 4 too.
INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, Name,
                             FixedQuantity, VariableQuantity, CostFixed) VALUES
  (100, 5,  3, 1, 7,    9,    'Labor to Product',   10,   NULL, NULL),
  (101, 5,  3, 1, 9,    10,   'Product to Machining', 5,  NULL, NULL),
  (102, 5,  3, 1, 10,   7,    'Machining to Labor', NULL, 2,    NULL),
  (103, 4,  3, 1, NULL, 7,    'Wages',              NULL, NULL, 1000),
  (104, 4,  3, 1, NULL, NULL, 'Unassigned',         NULL, NULL, 50),
  (105, 5,  3, 1, 7,    999,  'Labor to nowhere',   1,    NULL, NULL),
  (106, 11, 3, 1, 9,    7,    'Product to Labor',   NULL, NULL, NULL),
  (100, 5,  4, 1, 7,    9,    'Labor to Product',   10,   NULL, NULL);

-- The module hierarchy: 7, 9 and 13 under center 11; center 12 has no children.
INSERT INTO M12_DimViewHierarchy (Id, DimViewId, ItemId, ParentId) VALUES
  (1, 1, 11, 0), (2, 1, 12, 0), (3, 1, 7, 11), (4, 1, 9, 11), (5, 1, 13, 11);

-- Attributes 300 (number), 301 (text), 302 (dimension member).
INSERT INTO M12_Attribute (Id, ParentId, Type, Name, Refnum) VALUES
  (300, 0, 32, 'Margin', 'AT300'), (301, 0, 31, 'Note', 'AT301'), (302, 0, 29, 'Segment', 'AT302');
INSERT INTO M12_AttributePeriodic (Id, PeriodId, ScenarioId, Formula, DefaultValue) VALUES
  (300, 3, 1, NULL, '0');
INSERT INTO M12_AttributeAssociation (ItemId, ItemType, AttributeId, AttributeType, TextValue,
                                      NumericValue, MemberValue, IsSystem, PeriodId, ScenarioId) VALUES
  (7,   3, 300, 32, NULL, 0.25, NULL, 0,    3, 1),
  (9,   3, 300, 32, NULL, 0.40, NULL, NULL, 3, 1),
  (10,  3, 300, 32, NULL, 0.10, NULL, 1,    3, 1),
  (7,   3, 999, 32, NULL, 1,    NULL, 0,    3, 1),
  (555, 3, 300, 32, NULL, 1,    NULL, 0,    3, 1),
  (0,   3, 300, 32, NULL, 1,    NULL, 0,    3, 1);

INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS) VALUES
  ('A7', 3, 1, 0, 0), ('A7', 4, 1, 0, 0), ('A7', 3, 1, 5, 0);

INSERT INTO M12_TakeANumber (PropertyGroupName, NextNumber) VALUES ('ItemId', 5000);

-- Model 31, "Fact sample": a small calculated model that the fact engine reads, with the
-- per-model tables and views of its read schema and its rows. Period 3, scenario 1 is
-- calculated (status 4); period 4, scenario 1 is not.
--
-- Dimensions: 3101 "Stages" (the stage dimension), 3102 "Region" and 3103 "Product", each
-- with a two-level member tree. Stage members: "Staff" (used by resources), "Support" and its
-- child "Assembly" (used by activities), and "Tooling", used by no account.
--
-- Period 3, scenario 1, costs as calculated (every amount hand-checked):
--
--   ALPHA -1000-> X1 (external unit)     X1 -400-> R1,  X1 -600-> R2
--   ALPHA  -200-> R1 (entered cost)      R1 -600-> A1
--                                        R2 -200-> A1,  R2 -300-> C2,  R2 keeps 100 unassigned
--   A1 <-> A2 (cycle): A1 -500-> A2, A2 -200-> A1, A1 -500-> C1, A2 -300-> C2
--   R3: no cost (NULL) and no flows.
--
--   costs X1 1000, R1 600, R2 600, R3 0, A1 1000, A2 500, C1 500, C2 600.
--   The cycle is entered at A1 only (800 from outside); A1 passes half its cost on to A2, A2
--   two fifths of its cost back to A1: A1 = 800 / (1 - 0.5 x 0.4) = 1000, A2 = 500.
--
-- Attribute 3501 "Weight" (numeric): R1 2.5, A1 4, C1 NULL; 3502 "Colour" is a text
-- attribute.

CREATE TABLE M31_AccountCenter (
  Id                            INT NOT NULL,
  Type                          SMALLINT NOT NULL,
  PeriodId                      SMALLINT NOT NULL,
  ScenarioId                    SMALLINT NOT NULL,
  ModuleId                      SMALLINT NULL,
  Name                          VARCHAR(2000) NULL,
  Refnum                        VARCHAR(2000) NULL,
  Cost                          DOUBLE NULL,
  CostPrimaryEntered            DOUBLE NULL,
  UnassignedCost                DOUBLE NULL,
  Revenue                       DOUBLE NULL,
  SoldQuantity                  DOUBLE NULL,
  TotalDriverQuantityCalculated DOUBLE NULL,
  UserTotalDriverQuantity       DOUBLE NULL,
  UserOutputQuantity            DOUBLE NULL,
  Dim3101                       INT NULL,
  Dim3102                       INT NULL,
  Dim3103                       INT NULL,
  PRIMARY KEY (PeriodId, ScenarioId, Id)
);

CREATE TABLE M31_CostElement (
  Id            INT NOT NULL,
  Type          SMALLINT NOT NULL,
  PeriodId      SMALLINT NOT NULL,
  ScenarioId    SMALLINT NOT NULL,
  SourceId      INT NULL,
  DestinationId INT NULL,
  Cost          DOUBLE NULL,
  AllocatedCost DOUBLE NULL,
  PRIMARY KEY (PeriodId, ScenarioId, Id)
);

CREATE TABLE M31_Dimension (
  Id     INT NOT NULL,
  Name   VARCHAR(2000) NULL,
  Refnum VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M31_DimMember (
  Id          INT NOT NULL,
  ParentId    INT NULL,
  DimensionId INT NULL,
  Name        VARCHAR(2000) NULL,
  Refnum      VARCHAR(2000) NULL,
  LevelId     SMALLINT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M31_DimView (
  Id       INT NOT NULL,
  ModuleId SMALLINT NULL,
  Name     VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M31_DimViewOrder (
  DimViewId   INT NOT NULL,
  DimensionId INT NOT NULL,
  SequenceNo  SMALLINT NULL,
  PRIMARY KEY (DimViewId, DimensionId)
);

CREATE TABLE M31_Attribute (
  Id     INT NOT NULL,
  Type   SMALLINT NULL,
  Name   VARCHAR(2000) NULL,
  Refnum VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M31_AttributeAssociation (
  ItemId        INT NOT NULL,
  ItemType      SMALLINT NULL,
  AttributeId   INT NOT NULL,
  AttributeType SMALLINT NULL,
  TextValue     VARCHAR(2000) NULL,
  NumericValue  DOUBLE NULL,
  PeriodId      SMALLINT NOT NULL,
  ScenarioId    SMALLINT NOT NULL
);

CREATE TABLE M31_Cycle (
  Id         INT NOT NULL,
  ItemId     INT NOT NULL,
  PeriodId   SMALLINT NOT NULL,
  ScenarioId SMALLINT NOT NULL
);

CREATE VIEW M31_ViewAccount AS
  SELECT Type, Id, ModuleId, Cost, CostPrimaryEntered, UnassignedCost, Revenue, SoldQuantity,
         TotalDriverQuantityCalculated, UserTotalDriverQuantity, UserOutputQuantity,
         Dim3101, Dim3102, Dim3103, PeriodId, ScenarioId
  FROM M31_AccountCenter;

CREATE VIEW M31_ViewCostElement AS
  SELECT Type, SourceId, DestinationId, Cost, AllocatedCost, PeriodId, ScenarioId
  FROM M31_CostElement;

INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (31, 1, 'Fact sample', 131);
INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (131, 1, 'Fact sample', 31);
INSERT INTO Model (Id, Options) VALUES (31, '<ModelOptions FactSample="1"/>');
INSERT INTO ModelOptionsInternal (ModelId, DefaultOutputQty) VALUES (31, 2);
INSERT INTO ModelPeriodScenario (ModelId, PeriodId, ScenarioId, DataStatus, CalcStatus) VALUES
  (31, 3, 1, 0, 4), (31, 4, 1, 0, 0);

INSERT INTO M31_Dimension (Id, Name, Refnum) VALUES
  (3101, 'Stages', 'STG'), (3102, 'Region', 'REG'), (3103, 'Product', 'PRD');
-- "Road bikes" has no reference.
INSERT INTO M31_DimMember (Id, ParentId, DimensionId, Name, Refnum, LevelId) VALUES
  (3201, 0, 3102, 'North', 'N', 1),
  (3202, 0, 3102, 'South', 'S', 1),
  (3203, 3201, 3102, 'North East', 'NE', 2),
  (3211, 0, 3103, 'Bikes', 'BK', 1),
  (3212, 3211, 3103, 'Road bikes', '', 2),
  (3213, 0, 3103, 'Parts', 'PT', 1),
  (3301, 0, 3101, 'Staff', 'ST', 1),
  (3302, 0, 3101, 'Support', 'SU', 1),
  (3303, 3302, 3101, 'Assembly', 'AS', 2),
  (3304, 0, 3101, 'Tooling', 'TL', 1);
-- Resources show the stages and regions, activities all three, cost objects products.
INSERT INTO M31_DimView (Id, ModuleId, Name) VALUES (1, 1, 'Resources'), (2, 2, 'Activities'), (3, 3, 'Cost objects');
INSERT INTO M31_DimViewOrder (DimViewId, DimensionId, SequenceNo) VALUES
  (1, 3101, 1), (1, 3102, 2), (2, 3101, 1), (2, 3102, 2), (2, 3103, 3), (3, 3103, 1);

-- Accounts of period 3 (X1 3401, R1 3411, R2 3412, R3 3413, A1 3421, A2 3422, C1 3431,
-- C2 3432), a center (Type 2, not read) and R1 again in period 4, where it names a product.
INSERT INTO M31_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, Refnum, Cost,
                               CostPrimaryEntered, UnassignedCost, Revenue, SoldQuantity,
                               TotalDriverQuantityCalculated, UserTotalDriverQuantity,
                               UserOutputQuantity, Dim3101, Dim3102, Dim3103) VALUES
  (3401, 13, 3, 1, 0, 'Supplier',   'X1', 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3411, 3,  3, 1, 1, 'Staff cost', 'R1', 600,  200,  0,    NULL, NULL, 60,   10,   NULL, 3301, 3201, NULL),
  (3412, 3,  3, 1, 1, 'Rent',       'R2', 600,  0,    100,  NULL, NULL, NULL, NULL, NULL, 3301, 3202, NULL),
  (3413, 3,  3, 1, 1, 'Idle',       'R3', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 3301, 1,    NULL),
  (3421, 3,  3, 1, 2, 'Service',    'A1', 1000, 0,    0,    NULL, NULL, 40,   NULL, NULL, 3302, 3203, 3211),
  (3422, 3,  3, 1, 2, 'Fitting',    'A2', 500,  0,    0,    NULL, NULL, NULL, NULL, NULL, 3303, 0,    3212),
  (3431, 3,  3, 1, 3, 'Spares',     'C1', 500,  0,    0,    900,  30,   NULL, NULL, NULL, NULL, NULL, 3213),
  (3432, 3,  3, 1, 3, 'Frames',     'C2', 600,  0,    0,    NULL, NULL, NULL, NULL, 12,   NULL, NULL, 3211),
  (3490, 2,  3, 1, 1, 'Plant',      'C',  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3411, 3,  4, 1, 1, 'Staff cost', 'R1', 700,  700,  0,    NULL, NULL, NULL, NULL, NULL, 3301, 3201, 3213);

-- Cost elements of period 3: the entered cost of R1 (Type 4, not read as an assignment),
-- assignments (5) and an internal cost element (11); one in period 4.
INSERT INTO M31_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, Cost, AllocatedCost) VALUES
  (3601, 4,  3, 1, NULL, 3411, 200, NULL),
  (3602, 5,  3, 1, 3401, 3411, 400, NULL),
  (3603, 5,  3, 1, 3401, 3412, 600, NULL),
  (3604, 5,  3, 1, 3411, 3421, 600, 0),
  (3605, 5,  3, 1, 3412, 3421, 200, NULL),
  (3606, 11, 3, 1, 3412, 3432, 300, 300),
  (3607, 5,  3, 1, 3421, 3422, 500, NULL),
  (3608, 5,  3, 1, 3422, 3421, 200, NULL),
  (3609, 5,  3, 1, 3421, 3431, 500, NULL),
  (3610, 5,  3, 1, 3422, 3432, 300, NULL),
  (3602, 5,  4, 1, 3401, 3411, 700, NULL);

INSERT INTO M31_Cycle (Id, ItemId, PeriodId, ScenarioId) VALUES
  (1, 3421, 3, 1), (1, 3422, 3, 1), (1, 3411, 4, 1);

INSERT INTO M31_Attribute (Id, Type, Name, Refnum) VALUES (3501, 32, 'Weight', 'WGT'), (3502, 31, 'Colour', 'COL');
INSERT INTO M31_AttributeAssociation (ItemId, ItemType, AttributeId, AttributeType, TextValue,
                                      NumericValue, PeriodId, ScenarioId) VALUES
  (3411, 3, 3501, 32, NULL, 2.5,  3, 1),
  (3421, 3, 3501, 32, NULL, 4,    3, 1),
  (3431, 3, 3501, 32, NULL, NULL, 3, 1),
  (3432, 3, 3502, 31, 'red', NULL, 3, 1),
  (3411, 3, 3501, 32, NULL, 9,    4, 1);

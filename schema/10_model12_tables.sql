-- The per-model tables of model 12 (names "M<model id>_<table>"). Column names come from
-- the property catalogue (02_property_catalogue.sql) or are spelled by the programs'
-- own statements; types follow the catalogue's data types (2 SMALLINT, 3 INT, 5 DOUBLE,
-- 8 VARCHAR(2000), 128 LONGTEXT). Every column outside a key is nullable: bulk inserts
-- leave the columns that they do not set NULL.

-- Accounts (Type 3), centers (2), external units (13) and balance adjustments (27).
-- Every dimension of M12_Dimension has a pair Dim<id> (member id) and IsSystemDim<id>
-- (1 when the system set the membership) here.
CREATE TABLE M12_AccountCenter (
  Id                            INT NOT NULL,
  Type                          SMALLINT NOT NULL,
  PeriodId                      SMALLINT NOT NULL,
  ScenarioId                    SMALLINT NOT NULL,
  ModuleId                      SMALLINT NULL,
  Name                          VARCHAR(2000) NULL,
  Refnum                        VARCHAR(2000) NULL,
  DriverId                      INT NULL,
  SourceId                      INT NULL,
  DestinationId                 INT NULL,
  BAItemType                    SMALLINT NULL,
  Cost                          DOUBLE NULL,
  CostPrimaryEntered            DOUBLE NULL,
  IdleCost                      DOUBLE NULL,
  AssignedCost                  DOUBLE NULL,
  CECost                        DOUBLE NULL,
  RecipGivenAsgn                DOUBLE NULL,
  RecipGivenCE                  DOUBLE NULL,
  RecipRcvdAsgn                 DOUBLE NULL,
  RecipRcvdCE                   DOUBLE NULL,
  SoldQuantity                  DOUBLE NULL,
  Revenue                       DOUBLE NULL,
  UnitCost                      DOUBLE NULL,
  UserOutputQuantity            DOUBLE NULL,
  AssignedIdleQuantity          DOUBLE NULL,
  TotalDriverQuantityCalculated DOUBLE NULL,
  UserTotalDriverQuantity       DOUBLE NULL,
  UnassignedCost                DOUBLE NULL,
  TDQBasic                      DOUBLE NULL,
  AllocatedCost                 DOUBLE NULL,
  EqnError                      SMALLINT NULL,
  ReceivedAllocatedCost         DOUBLE NULL,
  Dim1001                       INT NULL,
  IsSystemDim1001               SMALLINT NULL,
  Dim1002                       INT NULL,
  IsSystemDim1002               SMALLINT NULL,
  PRIMARY KEY (PeriodId, ScenarioId, Id),
  KEY IX_M12_AccountCenter_Type (PeriodId, ScenarioId, Type),
  KEY IX_M12_AccountCenter_BalAdj (Type, SourceId, DestinationId),
  KEY IX_M12_AccountCenter_Driver (DriverId)
);

-- Entered cost elements (Type 4), assignments (5), internal (11) and external (12) cost
-- elements. An entered cost element has no source; a NULL destination is a model fault
-- that verification reports.
CREATE TABLE M12_CostElement (
  Id                       INT NOT NULL,
  Type                     SMALLINT NOT NULL,
  PeriodId                 SMALLINT NOT NULL,
  ScenarioId               SMALLINT NOT NULL,
  SourceId                 INT NULL,
  DestinationId            INT NULL,
  Name                     VARCHAR(2000) NULL,
  FixedQuantity            DOUBLE NULL,
  VariableQuantity         DOUBLE NULL,
  FixedWeight              DOUBLE NULL,
  VariableWeight           DOUBLE NULL,
  UserIdleQuantity         DOUBLE NULL,
  AllocatedCost            DOUBLE NULL,
  Cost                     DOUBLE NULL,
  IdleCost                 DOUBLE NULL,
  CostFixed                DOUBLE NULL,
  CostVariable             DOUBLE NULL,
  AssignedIdleQuantity     DOUBLE NULL,
  DriverQuantityCalculated DOUBLE NULL,
  BasicDriverQuantity      DOUBLE NULL,
  PRIMARY KEY (PeriodId, ScenarioId, Id),
  KEY IX_M12_CostElement_Flow (PeriodId, ScenarioId, SourceId, DestinationId),
  KEY IX_M12_CostElement_Id (Id),
  KEY IX_M12_CostElement_Type (PeriodId, ScenarioId, Type),
  KEY IX_M12_CostElement_Source (SourceId)
);

-- Drivers. Type is 6 (the item type) on every row; ImplementationType is the driver kind
-- (7 = sales volume, which generates assignments); UseRuleFormula not 0 = rule driver.
CREATE TABLE M12_Driver (
  Id                 INT NOT NULL,
  Name               VARCHAR(2000) NULL,
  Refnum             VARCHAR(2000) NULL,
  Type               SMALLINT NULL,
  ImplementationType SMALLINT NULL,
  FixedQtyFlag       SMALLINT NULL,
  VariableQtyFlag    SMALLINT NULL,
  WeightFlag         SMALLINT NULL,
  Formula            LONGTEXT NULL,
  SequenceNo         SMALLINT NULL,
  FixedQtyProp       SMALLINT NULL,
  VarQtyProp         SMALLINT NULL,
  IdleMethod         SMALLINT NULL,
  AllocCostFlag      SMALLINT NULL,
  QuantityType       SMALLINT NULL,
  UseRuleFormula     SMALLINT NULL,
  RuleFormula        LONGTEXT NULL,
  PRIMARY KEY (Id)
);

-- Dimensions; the one named "Stages" holds the stage definitions.
CREATE TABLE M12_Dimension (
  Id     INT NOT NULL,
  Name   VARCHAR(2000) NULL,
  Refnum VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

-- Dimension members: ParentId 0 at the top level; DimensionId 0 for the shared members.
CREATE TABLE M12_DimMember (
  Id          INT NOT NULL,
  ParentId    INT NULL,
  DimensionId INT NULL,
  Name        VARCHAR(2000) NULL,
  Refnum      VARCHAR(2000) NULL,
  LevelId     SMALLINT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M12_DimLevel (
  DimensionId INT NOT NULL,
  LevelId     SMALLINT NOT NULL,
  Name        VARCHAR(2000) NULL,
  PRIMARY KEY (DimensionId, LevelId)
);

CREATE TABLE M12_DimView (
  Id                INT NOT NULL,
  ModuleId          SMALLINT NULL,
  IsDefault         SMALLINT NULL,
  Name              VARCHAR(2000) NULL,
  DimensionViewType SMALLINT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M12_DimViewOrder (
  DimViewId   INT NOT NULL,
  DimensionId INT NOT NULL,
  SequenceNo  SMALLINT NULL,
  PRIMARY KEY (DimViewId, DimensionId)
);

-- The module hierarchy: ItemId under ParentId (an item id; 0 for a root). ParentId is
-- never NULL: "id not in (select ParentId ...)" finds no row at all once one is NULL.
CREATE TABLE M12_DimViewHierarchy (
  Id        INT NOT NULL,
  DimViewId INT NULL,
  ItemId    INT NULL,
  ParentId  INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
);

-- Attributes. Type: 29 dimension member, 30 boolean, 31 text, 32 number, 33 integer.
CREATE TABLE M12_Attribute (
  Id       INT NOT NULL,
  ParentId INT NULL,
  Type     SMALLINT NULL,
  Name     VARCHAR(2000) NULL,
  Refnum   VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE M12_AttributePeriodic (
  Id           INT NOT NULL,
  PeriodId     SMALLINT NOT NULL,
  ScenarioId   SMALLINT NOT NULL,
  Formula      LONGTEXT NULL,
  DefaultValue VARCHAR(2000) NULL,
  PRIMARY KEY (PeriodId, ScenarioId, Id)
);

-- Attribute values of items. IsSystem 1: written by the system (NULL and 0: by a user).
CREATE TABLE M12_AttributeAssociation (
  ItemId        INT NOT NULL,
  ItemType      SMALLINT NULL,
  AttributeId   INT NOT NULL,
  AttributeType SMALLINT NULL,
  TextValue     VARCHAR(2000) NULL,
  NumericValue  DOUBLE NULL,
  MemberValue   INT NULL,
  IsSystem      SMALLINT NULL,
  PeriodId      SMALLINT NOT NULL,
  ScenarioId    SMALLINT NOT NULL,
  KEY IX_M12_AttributeAssociation (PeriodId, ScenarioId, ItemId, AttributeId)
);

-- Reciprocal cycles: the accounts (ItemId) of each cycle (Id).
CREATE TABLE M12_Cycle (
  Id         INT NOT NULL,
  ItemId     INT NOT NULL,
  PeriodId   SMALLINT NOT NULL,
  ScenarioId SMALLINT NOT NULL,
  KEY IX_M12_Cycle (PeriodId, ScenarioId, Id)
);

-- Single-stage contributions: numbers only (the rows are written as numbers).
CREATE TABLE M12_ContribRes (
  PeriodId      SMALLINT NOT NULL,
  ScenarioId    SMALLINT NOT NULL,
  SourceId      INT NOT NULL,
  DestinationId INT NOT NULL,
  Contribution  DOUBLE NULL,
  KEY IX_M12_ContribRes (PeriodId, ScenarioId, SourceId, DestinationId)
);

-- Multi-stage contributions of the model itself (cubes name tables of their own).
CREATE TABLE M12_Contribution (
  PeriodId                SMALLINT NOT NULL,
  ScenarioId              SMALLINT NOT NULL,
  Stage                   SMALLINT NOT NULL,
  Cost                    DOUBLE NULL,
  Revenue                 DOUBLE NULL,
  OutputQuantity          DOUBLE NULL,
  SoldQuantity            DOUBLE NULL,
  UserTotalDriverQuantity DOUBLE NULL,
  UserOutputQuantity      DOUBLE NULL
);

CREATE TABLE M12_ContributionDim (
  PeriodId    SMALLINT NOT NULL,
  ScenarioId  SMALLINT NOT NULL,
  Stage       SMALLINT NOT NULL,
  DimensionId INT NOT NULL
);

CREATE TABLE M12_ContributionAttr (
  PeriodId    SMALLINT NOT NULL,
  ScenarioId  SMALLINT NOT NULL,
  AttributeId INT NOT NULL,
  Stage       SMALLINT NOT NULL
);

-- Control tables. Clients insert cancel requests (STATUS 0); the engine acknowledges
-- them (STATUS 1), appends progress rows and stores its report in pieces of at most
-- 1000 characters (SNO 1, 2, ...).
CREATE TABLE M12_OPERATIONCANCEL (
  OPERATIONID  VARCHAR(255) NULL,
  PERIODID     SMALLINT NULL,
  SCENARIOID   SMALLINT NULL,
  CUBECONFIGID INT NULL,
  STATUS       SMALLINT NULL
);

CREATE TABLE M12_OPERATIONSTATUS (
  OperationId     VARCHAR(255) NULL,
  PeriodId        SMALLINT NULL,
  ScenarioId      SMALLINT NULL,
  PercentComplete INT NULL,
  CubeConfigId    INT NULL,
  StatusMessage   VARCHAR(4000) NULL
);

CREATE TABLE M12_OPERATIONSUMMARY (
  SNO              INT NULL,
  OperationId      VARCHAR(255) NULL,
  PeriodId         SMALLINT NULL,
  ScenarioId       SMALLINT NULL,
  ErrorLevel       SMALLINT NULL,
  Source           SMALLINT NULL,
  CubeConfigId     INT NULL,
  OperationSummary VARCHAR(2000) NULL
);

-- Id allocation: the next free id of each group; the group 'ItemId' must exist.
CREATE TABLE M12_TakeANumber (
  PropertyGroupName VARCHAR(255) NOT NULL,
  NextNumber        INT NULL,
  PRIMARY KEY (PropertyGroupName)
);

-- What the fact engine reads of accounts and cost elements.
CREATE VIEW M12_ViewAccount AS
  SELECT Type, Id, ModuleId, Cost, CostPrimaryEntered, UnassignedCost, Revenue, SoldQuantity,
         TotalDriverQuantityCalculated, UserTotalDriverQuantity, UserOutputQuantity,
         Dim1001, Dim1002, PeriodId, ScenarioId
  FROM M12_AccountCenter;

CREATE VIEW M12_ViewCostElement AS
  SELECT Type, SourceId, DestinationId, Cost, AllocatedCost, PeriodId, ScenarioId
  FROM M12_CostElement;

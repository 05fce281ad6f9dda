-- Global tables of the model database: the property catalogue, periods, scenarios,
-- modules, the model catalogue and the host's settings tables.
--
-- Column types: small integer codes SMALLINT, ids INT, measures DOUBLE, names and
-- references VARCHAR(2000), long texts LONGTEXT. Every column outside a key is nullable.
-- The server runs with lower_case_table_names=1: the programs spell several of these
-- tables in more than one letter case (ModelPeriodScenario, MODELPERIODSCENARIO).

-- Property catalogue: one row per property; DataType is the property's data type code
-- (2 small integer, 3 integer, 5 double, 8 text, 11 boolean, 128 long text).
CREATE TABLE PropertyDefinition (
  Id          INT NOT NULL,
  DataType    SMALLINT NULL,
  APIName     VARCHAR(255) NULL,
  ColumnName  VARCHAR(255) NULL,
  IsSupported SMALLINT NULL,
  PRIMARY KEY (Id)
);

-- Which item type carries which property. A pair whose property is a key of the item
-- type makes that property a merge key of the item type's bulk updates.
CREATE TABLE ItemPropertyRelation (
  ItemTypeId  SMALLINT NOT NULL,
  PropertyId  INT NOT NULL,
  IsEnabled   SMALLINT NULL,
  IsVisible   SMALLINT NULL,
  IsPeriodic  SMALLINT NULL,
  IsSettable  SMALLINT NULL,
  PRIMARY KEY (ItemTypeId, PropertyId)
);

-- Modules: 0 external, 1 resources, 2 activities, 3 cost objects. Type is read as text.
CREATE TABLE ModuleDefinition (
  Id   INT NOT NULL,
  Type VARCHAR(64) NULL,
  Name VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE PeriodDefinition (
  Id       INT NOT NULL,
  ParentId INT NULL,
  LevelId  SMALLINT NULL,
  Refnum   VARCHAR(2000) NULL,
  Name     VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE ScenarioDefinition (
  Id       INT NOT NULL,
  ParentId INT NULL,
  LevelId  SMALLINT NULL,
  Refnum   VARCHAR(2000) NULL,
  Name     VARCHAR(2000) NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE PeriodLevel (
  LevelId SMALLINT NOT NULL,
  Name    VARCHAR(2000) NULL,
  PRIMARY KEY (LevelId)
);

CREATE TABLE ScenarioLevel (
  LevelId SMALLINT NOT NULL,
  Name    VARCHAR(2000) NULL,
  PRIMARY KEY (LevelId)
);

-- The (period, scenario) pairs of each model. DataStatus not 0: published (never
-- calculated again). CalcStatus: 4 calculated, 0 partial, 2 failed, 1 facts generated.
CREATE TABLE ModelPeriodScenario (
  ModelId    INT NOT NULL,
  PeriodId   SMALLINT NOT NULL,
  ScenarioId SMALLINT NOT NULL,
  DataStatus SMALLINT NULL,
  CalcStatus SMALLINT NULL,
  PRIMARY KEY (ModelId, PeriodId, ScenarioId)
);

-- The workspace: folders and models as a tree of nodes; a node of a model points at
-- its workspace object (Type 1 = model), which names the model id.
CREATE TABLE WorkspaceNode (
  Id       INT NOT NULL,
  ParentId INT NULL,
  Name     VARCHAR(255) NULL,
  ObjectId INT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE WorkspaceObject (
  Id             INT NOT NULL,
  Type           SMALLINT NULL,
  Name           VARCHAR(255) NULL,
  DefaultModelId INT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE Model (
  Id      INT NOT NULL,
  Options LONGTEXT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE ModelOptionsInternal (
  ModelId          INT NOT NULL,
  DefaultOutputQty DOUBLE NULL,
  PRIMARY KEY (ModelId)
);

CREATE TABLE SchemaVersion (
  Id           INT NOT NULL,
  MajorVersion INT NULL,
  MinorVersion INT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE FastLoadOption (
  Enable       SMALLINT NULL,
  ServerName   VARCHAR(255) NULL,
  DatabaseName VARCHAR(255) NULL
);

-- The database kind as the programs ask for it: 5 is MySQL (MariaDB speaks its dialect).
CREATE VIEW VW_DBTYPE AS SELECT 5 AS DBTYPE;

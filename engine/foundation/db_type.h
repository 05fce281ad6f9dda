// The database kinds the engine handles.
#ifndef ORVIK_ENGINE_FOUNDATION_DB_TYPE_H
#define ORVIK_ENGINE_FOUNDATION_DB_TYPE_H

enum EDbType {
    eDbOracle = 1,
    eDbSQLServer = 2,
    eDbMySQL = 5,
};

#endif // ORVIK_ENGINE_FOUNDATION_DB_TYPE_H

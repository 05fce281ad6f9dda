// Database access over ODBC (unixODBC, narrow UTF-8 calls) for the stand-in host and
// the tests: connections cached by data source and login, statements, queries read
// into the engine's row record, and array-bound inserts.
//
// Single-threaded, like the host: one caller uses a cache and its connections at a time.
#ifndef ORVIK_HOST_ODBC_CONNECTION_H
#define ORVIK_HOST_ODBC_CONNECTION_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/odbc/row_batch.h"
#include "host/odbc/row_record.h"
#include "host/odbc/status.h"

namespace orvik::odbc {

// The database kinds of the system (EDbType); 0 for any other.
enum DatabaseKind : int { kOtherDatabase = 0, kOracle = 1, kSqlServer = 2, kMySql = 5 };

// Rows that one execution of an array insert binds.
inline constexpr std::size_t kDefaultParamsetRows = 4096;

// How long a statement waits for the server's answer when neither the caller nor the data
// source says: long enough for the largest model's statements. A statement that runs long is
// no dead server; a dead one is found by the connection itself (TCP keep-alive on its socket).
inline constexpr int kDefaultStatementTimeout = 3600;
inline constexpr int kDefaultLoginTimeout = 30;

// How long a connection waits for the server, in seconds.
// A server that does not answer within them gives kConnectFailed while connecting (the
// handshake included) and kConnectionLost afterwards, instead of a call that never returns;
// the status then says "no answer within N s".
struct ConnectSettings {
    int loginTimeout = kDefaultLoginTimeout;  // connecting, the handshake and logging in
    int readTimeout = 0;   // waiting for the reply to a statement; 0: the data source's
                           // READ_TIMEOUT, or kDefaultStatementTimeout when it sets none
    int writeTimeout = 0;  // sending a statement or its parameters (0: as readTimeout)
};

// The settings of the environment: ORVIK_DB_LOGIN_TIMEOUT for logging in and ORVIK_DB_TIMEOUT
// for statements (reading and writing), each a whole number of seconds above 0; anything else
// leaves the default.
ConnectSettings SettingsFromEnvironment();

class Connection;

// The open result of a query, read forward only in fetch blocks. Record() is the row record
// of the current row; it stays at the same address for the cursor's life, and each Fetch
// rewrites it. Read a cursor to its end or close it before its connection runs another
// statement (a driver in no-cache mode streams the result and takes no other statement
// meanwhile).
//
// The cursor is forward-only and read-only, the kind of cursor a driver needs to stream a
// result. Client memory then stays within a fetch block whatever the result's size; a
// driver that does not stream holds the whole result from the query on (MariaDB
// Connector/ODBC 3.1 does so in every mode).
class Cursor {
public:
    Cursor();
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool IsOpen() const;
    const std::vector<ColumnInfo>& Columns() const { return m_columns; }

    // Moves to the next row: `row` true and the record holds it, or `row` false at the
    // end (the record then has its descriptors and no row, and stays so on further calls).
    Status Fetch(bool& row);
    DBContext* Record() { return m_record.Context(); }

    void Close();

private:
    friend class Connection;
    struct Impl;
    Status Start(void* statement, Connection* connection);
    Status FillBlock(std::size_t index);
    Status FillByGetData();

    std::unique_ptr<Impl> m_impl;
    std::vector<ColumnInfo> m_columns;
    RowRecord m_record;
};

class Connection {
public:
    // Connects to data source `dsn`; an empty `uid` or `pwd` leaves the data source's
    // own. On a MySQL or MariaDB server the session gets NO_BACKSLASH_ESCAPES, so that a
    // backslash in a literal is an ordinary character.
    static Status Open(const std::string& dsn, const std::string& uid, const std::string& pwd,
                       std::unique_ptr<Connection>& out);
    static Status Open(const std::string& dsn, const std::string& uid, const std::string& pwd,
                       const ConnectSettings& settings, std::unique_ptr<Connection>& out);
    // Connects with an ODBC connection text ("DSN=...;..." or "DRIVER=...;SERVER=...;...");
    // a `uid` or `pwd` that is not empty is added to it. The password, given apart or in the
    // text's PWD= or PASSWORD=, is masked in every error text, and the text itself is not
    // quoted in them.
    static Status OpenText(const std::string& connectionText, const std::string& uid,
                           const std::string& pwd, const ConnectSettings& settings,
                           std::unique_ptr<Connection>& out);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DatabaseKind Kind() const { return m_kind; }
    // True once a call on the connection failed with kConnectionLost: it runs nothing more.
    bool Lost() const { return m_lost; }
    const std::string& DbmsName() const { return m_dbmsName; }
    // The seconds a statement waits for the server's answer on this connection.
    int StatementTimeout() const { return m_statementTimeout; }

    // Runs one statement; rows it may return are discarded.
    Status Execute(std::string_view sql);

    // Runs a query and opens `cursor` on its result, before the first row.
    Status Query(std::string_view sql, Cursor& cursor);

    // The result columns of a query, by preparing it without running it; only when the
    // driver cannot tell them from the prepared statement is the query run.
    Status Describe(std::string_view sql, std::vector<ColumnInfo>& columns);

    // Inserts every row of `rows` into `table` (a table reference as the caller writes
    // it in SQL) with arrays of `paramsetRows` rows per execution, all in one
    // transaction: on any failure nothing of the batch remains. No rows: nothing is done.
    Status InsertRows(std::string_view table, const RowBatch& rows,
                      std::size_t paramsetRows = kDefaultParamsetRows);

private:
    friend class Cursor;
    Connection() = default;
    static Status Connect(std::string text, const std::string& where, const std::string& secret,
                          const ConnectSettings& settings, std::unique_ptr<Connection>& out);
    // A failure status; a broken connection turns it into kConnectionLost and marks the
    // connection lost.
    Status Fail(int code, void* statement, std::string_view what);
    Status Checked(Status status);
    // Marks the start of a wait for the server: a loss that ends a wait as long as the
    // statement time-out is reported as the time-out.
    void Waiting();
    Status SetAutocommit(bool on);
    std::string QuoteName(const std::string& name) const;

    // The steps of InsertRows: its SQL text; one slice of rows bound and executed, failing at
    // the first column that does not bind or the first row the driver refuses; and the end of
    // its transaction (commit after success, else rollback) with autocommit back on.
    struct InsertBuffers;
    std::string InsertSql(std::string_view table, const std::vector<ColumnInfo>& columns) const;
    Status InsertSlice(void* statement, const RowBatch& rows, std::size_t first, std::size_t count,
                       InsertBuffers& buffers, const std::string& what);
    Status EndInsert(Status status, const std::string& what);

    void* m_dbc = nullptr;
    std::string m_secret;  // the password given to Open, masked in every error text
    std::string m_dbmsName;
    std::string m_quote;
    DatabaseKind m_kind = kOtherDatabase;
    bool m_lost = false;
    int m_statementTimeout = kDefaultStatementTimeout;
    double m_waitStart = 0;  // steady-clock seconds
};

// Connections by (data source, user id, password); a blank user id or password means
// the data source's own.
class ConnectionCache {
public:
    // The cached connection of the triple, connecting on first use. A connection that was
    // lost leaves the cache here and is replaced by a new one (connecting once); the
    // statement that met the loss is not run again.
    Status Get(const std::string& dsn, const std::string& uid, const std::string& pwd,
               Connection*& out);
    // The timeouts of connections opened from now on (at first those of the environment).
    void SetSettings(const ConnectSettings& settings) { m_settings = settings; }
    std::size_t Size() const { return m_connections.size(); }
    // Closes every connection.
    void Clear() { m_connections.clear(); }

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<Connection>>
        m_connections;
    ConnectSettings m_settings = SettingsFromEnvironment();
};

}  // namespace orvik::odbc

#endif

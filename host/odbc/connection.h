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

class Connection;

// The open result of a query, read forward only. Record() is the row record of the
// current row; it stays at the same address for the cursor's life, and each Fetch
// rewrites it.
class Cursor {
public:
    Cursor();
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool IsOpen() const;
    const std::vector<ColumnInfo>& Columns() const { return columns_; }

    // Moves to the next row: `row` true and the record holds it, or `row` false at the
    // end (the record then has its descriptors and no row, and stays so on further calls).
    Status Fetch(bool& row);
    DBContext* Record() { return record_.Context(); }

    void Close();

private:
    friend class Connection;
    struct Impl;
    Status Start(void* statement, const std::string& secret);
    Status FillBlock(std::size_t index);
    Status FillByGetData();

    std::unique_ptr<Impl> impl_;
    std::vector<ColumnInfo> columns_;
    RowRecord record_;
};

class Connection {
public:
    // Connects to data source `dsn`; an empty `uid` or `pwd` leaves the data source's
    // own. On a MySQL or MariaDB server the session gets NO_BACKSLASH_ESCAPES, so that a
    // backslash in a literal is an ordinary character.
    static Status Open(const std::string& dsn, const std::string& uid, const std::string& pwd,
                       std::unique_ptr<Connection>& out);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DatabaseKind Kind() const { return kind_; }
    const std::string& DbmsName() const { return dbmsName_; }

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
    Connection() = default;
    Status Fail(int code, void* statement, std::string_view what) const;
    Status SetAutocommit(bool on);
    std::string QuoteName(const std::string& name) const;

    void* dbc_ = nullptr;
    std::string secret_;  // the password given to Open, masked in every error text
    std::string dbmsName_;
    std::string quote_;
    DatabaseKind kind_ = kOtherDatabase;
};

// Connections by (data source, user id, password); a blank user id or password means
// the data source's own.
class ConnectionCache {
public:
    // The cached connection of the triple, connecting on first use.
    Status Get(const std::string& dsn, const std::string& uid, const std::string& pwd,
               Connection*& out);
    std::size_t Size() const { return connections_.size(); }
    // Closes every connection.
    void Clear() { connections_.clear(); }

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<Connection>>
        connections_;
};

}  // namespace orvik::odbc

#endif

/*
 * Connects to ODBC data sources and runs statements on them. Connect builds a connection text with
 * login, read and write time-outs, turns on TCP keep-alive for the sockets the connection opened,
 * and on MySQL-kind servers sets the session's sql_mode. Execute, Query, Describe and InsertRows
 * each allocate their own statement handle; Query hands its handle to Cursor::Start, which binds
 * column arrays for block fetches when every column has a bounded width, and otherwise makes Fetch
 * read value by value with SQLGetData. Failures go through Connection::Checked, which marks the
 * connection lost on a connection loss; from then on Execute, Query, Describe and InsertRows
 * refuse at once, and ConnectionCache::Get reopens it on its next request. InsertRows prepares one
 * parameterised INSERT, binds the RowBatch slice by slice and commits or rolls back the whole
 * batch as one transaction.
 */
#include "host/odbc/connection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <odbcinst.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/odbc/odbc_handles.h"

namespace orvik::odbc {

using detail::Call;
using detail::Diagnose;
using detail::Failure;
using detail::Handle;
using detail::Succeeded;

namespace {

// Texts up to this many bytes are bound in row arrays; longer or unbounded ones are read
// value by value.
constexpr std::size_t kMaxBoundText = 65536;
// Bytes of bound values that one block fetch aims at.
constexpr std::size_t kFetchBlockBytes = 1 << 20;
// The cap on rows per block fetch, whatever kFetchBlockBytes allows: a row of one double takes 16
// bytes with an 8-byte SQLLEN, so 1 MiB / 16 = 65536 rows would be clamped to 1024.
constexpr std::size_t kMaxFetchRows = 1024;
// Bytes of text that one execution of an array insert binds at most (a single longer
// row still goes alone).
constexpr std::size_t kMaxInsertTextBytes = 64 << 20;

// ODBC takes statement text as a non-const SQLCHAR*; every caller passes the length beside it,
// because a string_view need not be terminated.
SQLCHAR* Sql(std::string_view text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
}

// The SQL types whose columns become ColumnKind::Number; any other type, dates included, is
// described as text and read as its characters.
bool IsNumeric(SQLSMALLINT type) {
    switch (type) {
        case SQL_DECIMAL: case SQL_NUMERIC: case SQL_SMALLINT: case SQL_INTEGER:
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_BIT: case SQL_TINYINT:
        case SQL_BIGINT:
            return true;
        default:
            return false;
    }
}

// How a number column is fetched before it becomes a double: whole numbers of at most
// 32 bits as 64-bit integers (faster than the driver's conversion to double); 64-bit and
// decimal numbers as their digits, read with strtod (the driver refuses to convert an
// unsigned BIGINT above the signed range); everything else as a double.
enum class Fetched { Double, Whole, Digits };

// Used both when Start binds block arrays and in FillByGetData, so a type is converted the same
// way on both paths.
Fetched FetchedAs(SQLSMALLINT type) {
    switch (type) {
        case SQL_SMALLINT: case SQL_INTEGER: case SQL_TINYINT: case SQL_BIT:
            return Fetched::Whole;
        case SQL_BIGINT: case SQL_DECIMAL: case SQL_NUMERIC:
            return Fetched::Digits;
        default:
            return Fetched::Double;
    }
}

// Room for the digits of a number column: sign, point, exponent and terminator included.
std::size_t DigitsWidth(std::size_t size) { return std::max<std::size_t>(size, 20) + 8; }

// strtod stops at the first character it cannot read; an empty buffer gives 0.
double ParseDigits(const char* text) { return std::strtod(text, nullptr); }

// Whole-number columns, bound in an array insert as 64-bit integers of the column's type.
bool IsWhole(SQLSMALLINT type) {
    // Unlike Fetched::Whole this includes SQL_BIGINT: on insert every value is already a double,
    // and a BIGINT slice goes as integers whenever AsWholes accepts all its values.
    return type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_TINYINT || type == SQL_BIT ||
           type == SQL_BIGINT;
}

// The whole numbers of a slice of a number column; false when a value is no whole number
// within 64 bits (the slice then goes as doubles, converted by the server as before).
bool AsWholes(const double* numbers, std::size_t count, std::vector<int64_t>& wholes) {
    // Sized to the slice first, so that the indices below always exist and a rejected slice leaves
    // the buffer at that size.
    wholes.resize(count);
    for (std::size_t r = 0; r < count; ++r) {
        const double v = numbers[r];
        // A NULL marker gets a placeholder 0; BindColumn sets its indicator to SQL_NULL_DATA
        // before calling here, so the placeholder is never sent.
        if (v == BRIDGE_NULL_MEASURE) {
            wholes[r] = 0;
            continue;
        }
        // The test is written so that NaN fails it; the upper bound is exclusive because 2^63 does
        // not fit int64_t while -2^63 does. E.g. 3.0 passes, 3.5 fails the trunc test, 1e19 fails
        // the range, and the whole slice then goes as doubles.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0) || v != std::trunc(v)) {
            return false;
        }
        wholes[r] = static_cast<int64_t>(v);
    }
    return true;
}

// Long types never get a bound width (octets stays 0), which makes a cursor over such a column
// read every row with SQLGetData.
bool IsLong(SQLSMALLINT type) {
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

bool IsWide(SQLSMALLINT type) {
    return type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

// Fills `columns` with one ColumnInfo per result column, numbered from 1; the first column that
// cannot be described ends it with a diagnosis that masks `secret`, leaving the columns described
// so far.
Status DescribeColumns(SQLHSTMT st, SQLSMALLINT count, const std::string& secret,
                       std::vector<ColumnInfo>& columns) {
    columns.clear();
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        // A name longer than the buffer comes back cut by the driver.
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = Call(SQLDescribeCol, st, i, name, sizeof name, &nameLength, &type, &size,
                                      &digits, &nullable);
        if (!Succeeded(rc)) {
            return Diagnose(kStatementFailed, SQL_HANDLE_STMT, st,
                            "the result columns could not be described", secret);
        }
        ColumnInfo info;
        info.name = reinterpret_cast<const char*>(name);
        info.sqlType = type;
        info.size = size;
        info.nullable = nullable != SQL_NO_NULLS;
        info.kind = IsNumeric(type) ? ColumnKind::Number : ColumnKind::Text;
        if (info.kind == ColumnKind::Text && !IsLong(type)) {
            SQLLEN octets = 0, display = 0;
            // Return codes are not checked: an attribute the driver cannot give leaves 0, which
            // the width rule below tolerates.
            SQLColAttribute(st, i, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
            SQLColAttribute(st, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
            // The widest of byte length, display size and declared size is the bound width, with
            // four bytes per character for wide types (the most UTF-8 needs); e.g. a WVARCHAR(10)
            // gets at least 40.
            std::size_t width = std::max<std::size_t>(octets > 0 ? octets : 0,
                                                      display > 0 ? display : 0);
            width = std::max<std::size_t>(width, IsWide(type) ? size * 4 : size);
            // A width of 0 or above kMaxBoundText leaves octets 0, so Start reads the whole result
            // value by value.
            info.octets = width > 0 && width <= kMaxBoundText ? width : 0;
        }
        columns.push_back(std::move(info));
    }
    return {};
}

// A connection-string value, in braces when it holds a character that ends or splits it.
std::string Attribute(const std::string& value) {
    // Precondition: value is not empty, since front() and back() need a character; each caller
    // checks this first. A value with a blank at either end is braced as well.
    if (value.find_first_of(";{}=") == std::string::npos && value.front() != ' ' &&
        value.back() != ' ') {
        return value;
    }
    // Each closing brace inside is doubled, so ab}c becomes {ab}}c}.
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced + "}";
}

// The value of the first attribute of a connection text named `name` or `alias` (any letter
// case, braces removed); empty when it has none.
std::string ValueIn(const std::string& text, std::string_view name, std::string_view alias = {}) {
    // Attributes are separated by semicolons with blanks around them skipped; a segment without
    // '=' ends the search.
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ';' || text[at] == ' ')) ++at;
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = text.substr(at, equals - at);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        // The key is upper-cased, so `name` and `alias` must be passed in upper case to match.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::size_t end;
        std::string value;
        // A braced value runs to the first single closing brace, a doubled one standing for one
        // brace: PWD={a}}b};X=1 gives a}b, and the scan resumes after the next semicolon.
        if (equals + 1 < text.size() && text[equals + 1] == '{') {
            end = equals + 2;
            for (; end < text.size(); ++end) {
                if (text[end] == '}') {
                    if (end + 1 < text.size() && text[end + 1] == '}') {
                        value += '}';
                        ++end;
                        continue;
                    }
                    ++end;
                    break;
                }
                value += text[end];
            }
            end = text.find(';', end);
        } else {
            // An unbraced value runs to the next semicolon or the text's end, with its blanks
            // kept.
            end = text.find(';', equals + 1);
            value = text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
        }
        if (key == name || (!alias.empty() && key == alias)) return value;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::string();
}

// The text that diagnostics mask, under either of the two keys a connection text may use.
std::string PasswordIn(const std::string& text) { return ValueIn(text, "PWD", "PASSWORD"); }

// A whole number of seconds above 0, else 0.
int Seconds(const std::string& text) {
    // At most nine digits keep atoi inside int; "0" also gives 0, so 0 means unset wherever this
    // is used. E.g. "30" gives 30, while " 30" and "-5" give 0.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::atoi(text.c_str());
}

int SecondsOfEnvironment(const char* name) {
    // An unset variable counts as 0, leaving the default in place.
    const char* value = std::getenv(name);
    return value ? Seconds(value) : 0;
}

// The statement time-out of a connection text: its own READ_TIMEOUT=, else that of the data
// source it names in the ODBC configuration, else 0.
int TimeoutIn(const std::string& text, const char* key) {
    // The text's own value wins; an invalid one falls through to the data source's.
    if (const int own = Seconds(ValueIn(text, key))) return own;
    const std::string dsn = ValueIn(text, "DSN");
    if (dsn.empty()) return 0;
    char value[32] = {};
    // Reads the data source's section of odbc.ini; a missing key yields the empty default and so
    // 0.
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return Seconds(value);
}

double Now() {
    // Seconds of the steady clock, only ever compared as differences, so changes of the wall clock
    // do not alter time-out detection.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The TCP sockets of the process by descriptor, with the inode that tells a reused number.
std::map<int, unsigned long> OpenSockets() {
    std::map<int, unsigned long> sockets;
    std::error_code error;
    // An unreadable directory sets `error` and ends the loop at once, giving an empty map.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        char target[64] = {};
        const std::string path = entry.path().string();
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        // Only links of the form socket:[inode] are kept; files, pipes and failed reads are
        // skipped.
        if (length <= 0 || std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
        // Each entry's file name is its descriptor number.
        sockets[std::atoi(entry.path().filename().c_str())] = inode;
    }
    return sockets;
}

// A server that dies or drops off the network without closing its end is found by the
// connection: TCP keep-alive probes after a minute without traffic, every 10 s, 6 unanswered
// ones end it (the kernel's own default waits two hours before the first). A server that is
// alive answers the probes however long its statement runs. Only the TCP sockets that the
// connection opened (not there in `before`) are set; a local socket ends with its server.
void KeepAlive(const std::map<int, unsigned long>& before) {
    for (const auto& [fd, inode] : OpenSockets()) {
        const auto found = before.find(fd);
        // A descriptor already open before with the same inode belongs to someone else; a number
        // reused for a new socket has a new inode and is taken.
        if (found != before.end() && found->second == inode) continue;
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        int type = 0;
        socklen_t typeSize = sizeof type;
        // Unix-domain sockets and sockets that are not streams are left alone, as is any
        // descriptor that cannot be queried.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            (address.ss_family != AF_INET && address.ss_family != AF_INET6) ||
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) {
            continue;
        }
        const int on = 1, idle = 60, interval = 10, count = 6;
        // Return codes are ignored: a socket that refuses an option keeps the kernel's behaviour
        // for it.
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    }
}

// A query's statement reads its result once, front to back, and changes nothing through it:
// a forward-only, read-only cursor, set before the statement runs. A driver that can stream
// a result (the no-cache option of the private data source) does so only for such a cursor;
// the MariaDB driver's own default is a static one.
void ReadForwardOnly(SQLHSTMT st) {
    // Return codes are ignored: a driver that refuses either attribute keeps its own cursor.
    SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
}

DatabaseKind KindOf(std::string name) {
    // Matched on lower-cased parts of the DBMS name, so "MariaDB" and "MySQL" both give kMySql; a
    // name matching nothing gives kOtherDatabase.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("mariadb") != std::string::npos || name.find("mysql") != std::string::npos) {
        return kMySql;
    }
    if (name.find("sql server") != std::string::npos) return kSqlServer;
    if (name.find("oracle") != std::string::npos) return kOracle;
    return kOtherDatabase;
}

// False when the driver cannot tell.
bool InfoText(SQLHDBC dbc, SQLUSMALLINT what, std::string& out) {
    char text[256] = {};
    SQLSMALLINT length = 0;
    // Any longer answer is cut to the buffer; the zeroed buffer keeps the result terminated.
    if (!Succeeded(Call(SQLGetInfo, dbc, what, text, sizeof text, &length))) return false;
    out = text;
    return true;
}

}  // namespace

// ----------------------------------------------------------------------------------------
// Cursor

struct Cursor::Impl {
    // Owns the statement handle that Query passed to Start, so destroying Impl ends the result.
    Handle stmt;
    Connection* connection = nullptr;
    // True when every column is bound as an array; then `fetched` and `next` walk the rows of the
    // current block.
    bool block = false;
    bool atEnd = false;
    // Written by the driver through SQL_ATTR_ROWS_FETCHED_PTR on each block fetch; Impl sits
    // behind a unique_ptr, so this address stays fixed while the statement lives.
    SQLULEN fetched = 0;
    // The block row that Fetch hands out next; next >= fetched means a new SQLFetch is due.
    std::size_t next = 0;
    // One status per block row, written by the driver through SQL_ATTR_ROW_STATUS_PTR.
    std::vector<SQLUSMALLINT> rowStatus;
    // One column's block buffers: `wholes` for Fetched::Whole numbers, `numbers` for
    // Fetched::Double, `text` (rows × width bytes) for digits and texts; the driver writes each
    // row's length or SQL_NULL_DATA into `indicator`.
    struct Bound {
        std::vector<double> numbers;
        Fetched fetched = Fetched::Double;
        std::vector<int64_t> wholes;
        std::vector<char> text;
        std::size_t width = 0;
        std::vector<SQLLEN> indicator;
    };
    std::vector<Bound> bound;
    // Reused from value to value to gather a long text read in parts.
    std::string scratch;

    Status Fail(int code, std::string_view what) const {
        // Goes through Connection::Fail, so a connection loss during reading marks the connection
        // lost as well.
        return connection->Fail(code, stmt.Get(), what);
    }
};

Cursor::Cursor() = default;
Cursor::~Cursor() = default;

bool Cursor::IsOpen() const { return m_impl != nullptr; }

void Cursor::Close() {
    // Freeing Impl frees the statement; the record then gets the empty column list so it keeps no
    // stale layout.
    m_impl.reset();
    m_columns.clear();
    m_record.SetColumns(m_columns);
}

Status Cursor::Start(void* statement, Connection* connection) {
    // Impl takes over the executed statement before anything can fail, so every failure path below
    // frees it through Close.
    m_impl = std::make_unique<Impl>();
    Impl& s = *m_impl;
    s.stmt = Handle(SQL_HANDLE_STMT, statement);
    s.connection = connection;
    SQLHSTMT st = statement;
    SQLSMALLINT count = 0;
    if (!Succeeded(Call(SQLNumResultCols, st, &count))) {
        Status status = s.Fail(kStatementFailed, "the result could not be opened");
        Close();
        return status;
    }
    // A statement without result columns (an UPDATE, say) leaves nothing to read and is refused.
    if (count == 0) {
        Close();
        return Failure(kInvalidUse, "the statement returned no rows to read");
    }
    if (Status status = connection->Checked(DescribeColumns(st, count, connection->m_secret, m_columns));
        !status.ok()) {
        Close();
        return status;
    }
    m_record.SetColumns(m_columns);

    // Block fetching needs a fixed width for every column; a single long or unbounded text column
    // sends the whole result through FillByGetData.
    s.block = std::all_of(m_columns.begin(), m_columns.end(), [](const ColumnInfo& c) {
        return c.kind == ColumnKind::Number || c.octets > 0;
    });
    if (!s.block) return {};

    // Each column costs its indicator and its value: an INTEGER and a VARCHAR(40) with octets 40
    // take 8+8 + 8+41 = 65 bytes with an 8-byte SQLLEN, so 1048576 / 65 = 16131 rows, clamped to
    // 1024.
    std::size_t rowBytes = 0;
    for (const ColumnInfo& c : m_columns) {
        rowBytes += sizeof(SQLLEN) + (c.kind == ColumnKind::Number ? sizeof(double) : c.octets + 1);
    }
    std::size_t rows = std::clamp<std::size_t>(kFetchBlockBytes / rowBytes, 1, kMaxFetchRows);
    // A driver that refuses column-wise binding or the array size falls back to one row per fetch;
    // the pointers set below still apply.
    if (!Succeeded(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE,
                                  reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
        !Succeeded(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(rows), 0))) {
        rows = 1;
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    }
    s.rowStatus.assign(rows, SQL_ROW_SUCCESS);
    // The driver writes through these two pointers on every fetch; both point into Impl, whose
    // address does not move.
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &s.fetched, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, s.rowStatus.data(), 0);
    s.bound.resize(m_columns.size());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        Impl::Bound& b = s.bound[i];
        b.indicator.assign(rows, 0);
        SQLRETURN rc;
        auto column = static_cast<SQLUSMALLINT>(i + 1);
        // Text columns take the Digits value too, because like decimal digits they are bound as
        // character buffers.
        b.fetched = m_columns[i].kind == ColumnKind::Number
                        ? FetchedAs(static_cast<SQLSMALLINT>(m_columns[i].sqlType))
                        : Fetched::Digits;
        if (m_columns[i].kind == ColumnKind::Number && b.fetched == Fetched::Whole) {
            b.wholes.assign(rows, 0);
            rc = Call(SQLBindCol, st, column, SQL_C_SBIGINT, b.wholes.data(), sizeof(int64_t),
                            b.indicator.data());
        } else if (m_columns[i].kind == ColumnKind::Number && b.fetched == Fetched::Double) {
            b.numbers.assign(rows, 0.0);
            rc = Call(SQLBindCol, st, column, SQL_C_DOUBLE, b.numbers.data(), sizeof(double),
                            b.indicator.data());
        } else {
            // The width adds one for the terminator the driver writes, so a value whose length
            // reaches the width was cut short. E.g. an INTEGER-free DECIMAL(12,2) gets max(12, 20)
            // + 8 + 1 = 29 bytes.
            b.width = (m_columns[i].kind == ColumnKind::Number ? DigitsWidth(m_columns[i].size)
                                                               : m_columns[i].octets) + 1;
            b.text.assign(rows * b.width, 0);
            rc = Call(SQLBindCol, st, column, SQL_C_CHAR, b.text.data(), static_cast<SQLLEN>(b.width),
                            b.indicator.data());
        }
        // A bind failure closes the cursor, so nothing half-bound is left to fetch.
        if (!Succeeded(rc)) {
            Status status = s.Fail(kStatementFailed, "a result column could not be bound");
            Close();
            return status;
        }
    }
    return {};
}

Status Cursor::Fetch(bool& row) {
    row = false;
    // ok with row false means the end was reached; every later call gives the same.
    if (!m_impl) return Failure(kInvalidUse, "no open result to read");
    Impl& s = *m_impl;
    if (s.atEnd) return {};
    if (!s.block) {
        Status status = FillByGetData();
        row = status.ok() && !s.atEnd;
        return status;
    }
    // The block is used up: reset before SQLFetch, so a fetch that writes nothing reads as 0 rows.
    if (s.next >= s.fetched) {
        s.fetched = 0;
        s.next = 0;
        s.connection->Waiting();
        SQLRETURN rc = Call(SQLFetch, s.stmt.Get());
        // A successful fetch of no rows counts as the end as well, clearing the record's row.
        if (rc == SQL_NO_DATA || (Succeeded(rc) && s.fetched == 0)) {
            s.atEnd = true;
            m_record.ClearRow();
            return {};
        }
        if (!Succeeded(rc)) return s.Fail(kFetchFailed, "reading a row failed");
    }
    std::size_t index = s.next++;
    // next has already moved past the failed row, so a later Fetch goes on with the following one.
    if (s.rowStatus[index] == SQL_ROW_ERROR) return s.Fail(kFetchFailed, "reading a row failed");
    Status status = FillBlock(index);
    row = status.ok();
    return status;
}

Status Cursor::FillBlock(std::size_t index) {
    Impl& s = *m_impl;
    m_record.StartRow();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const Impl::Bound& b = s.bound[i];
        SQLLEN indicator = b.indicator[index];
        // A NULL is checked first, because the buffer of a NULL row holds stale bytes.
        if (indicator == SQL_NULL_DATA) {
            m_record.PutNull();
        } else if (m_columns[i].kind == ColumnKind::Number && b.fetched == Fetched::Whole) {
            m_record.PutNumber(static_cast<double>(b.wholes[index]));
        } else if (m_columns[i].kind == ColumnKind::Number && b.fetched == Fetched::Double) {
            m_record.PutNumber(b.numbers[index]);
        } else if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) >= b.width) {
            return Failure(kFetchFailed, "a value of column '" + m_columns[i].name +
                                             "' is longer than the column's declared size");
        } else if (m_columns[i].kind == ColumnKind::Number) {
            // The driver terminates each row's digits inside its width, so strtod reads only this
            // row's slot.
            m_record.PutNumber(ParseDigits(b.text.data() + index * b.width));
        } else {
            m_record.PutText(b.text.data() + index * b.width, static_cast<std::size_t>(indicator));
        }
    }
    m_record.FinishRow();
    return {};
}

Status Cursor::FillByGetData() {
    Impl& s = *m_impl;
    SQLHSTMT st = s.stmt.Get();
    s.connection->Waiting();
    // Each call reads one row; values are then taken column by column in order.
    SQLRETURN rc = Call(SQLFetch, st);
    if (rc == SQL_NO_DATA) {
        s.atEnd = true;
        m_record.ClearRow();
        return {};
    }
    if (!Succeeded(rc)) return s.Fail(kFetchFailed, "reading a row failed");
    m_record.StartRow();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        auto column = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN indicator = 0;
        if (m_columns[i].kind == ColumnKind::Number) {
            double value = 0;
            switch (FetchedAs(static_cast<SQLSMALLINT>(m_columns[i].sqlType))) {
                case Fetched::Whole: {
                    int64_t whole = 0;
                    rc = Call(SQLGetData, st, column, SQL_C_SBIGINT, &whole, sizeof whole, &indicator);
                    value = static_cast<double>(whole);
                    break;
                }
                case Fetched::Digits: {
                    char digits[128] = {};
                    rc = Call(SQLGetData, st, column, SQL_C_CHAR, digits, sizeof digits, &indicator);
                    value = ParseDigits(digits);
                    break;
                }
                case Fetched::Double:
                    rc = Call(SQLGetData, st, column, SQL_C_DOUBLE, &value, sizeof value, &indicator);
                    break;
            }
            if (!Succeeded(rc)) return s.Fail(kFetchFailed, "reading a value failed");
            // Checked after the call: for a NULL the value read is not used.
            if (indicator == SQL_NULL_DATA) {
                m_record.PutNull();
            } else {
                m_record.PutNumber(value);
            }
            continue;
        }
        s.scratch.clear();
        bool isNull = false;
        // SQLGetData hands a long text over in parts; each part but the last fills the buffer less
        // its terminator, so a 20000-byte text arrives as 8191 + 8191 + 3618 bytes.
        for (;;) {
            char part[8192];
            rc = Call(SQLGetData, st, column, SQL_C_CHAR, part, sizeof part, &indicator);
            // SQL_NO_DATA after the last part ends the value.
            if (rc == SQL_NO_DATA) break;
            if (!Succeeded(rc)) return s.Fail(kFetchFailed, "reading a value failed");
            if (indicator == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            bool partial = indicator == SQL_NO_TOTAL ||
                           static_cast<std::size_t>(indicator) >= sizeof part;
            s.scratch.append(part, partial ? sizeof part - 1 : static_cast<std::size_t>(indicator));
            // SQL_SUCCESS, or a reported length that fits, means this part was the last.
            if (rc == SQL_SUCCESS || !partial) break;
        }
        if (isNull) {
            m_record.PutNull();
        } else {
            m_record.PutText(s.scratch.data(), s.scratch.size());
        }
    }
    m_record.FinishRow();
    return {};
}

// ----------------------------------------------------------------------------------------
// Connection

ConnectSettings SettingsFromEnvironment() {
    ConnectSettings settings;
    // Unset or invalid variables keep the ConnectSettings defaults; ORVIK_DB_TIMEOUT sets the read
    // and write time-outs alike.
    if (const int login = SecondsOfEnvironment("ORVIK_DB_LOGIN_TIMEOUT")) settings.loginTimeout = login;
    if (const int statements = SecondsOfEnvironment("ORVIK_DB_TIMEOUT")) {
        settings.readTimeout = statements;
        settings.writeTimeout = statements;
    }
    return settings;
}

Status Connection::Open(const std::string& dsn, const std::string& uid, const std::string& pwd,
                        std::unique_ptr<Connection>& out) {
    return Open(dsn, uid, pwd, ConnectSettings(), out);
}

Status Connection::Open(const std::string& dsn, const std::string& uid, const std::string& pwd,
                        const ConnectSettings& settings, std::unique_ptr<Connection>& out) {
    out.reset();
    // The prefix of every failure message: it names the data source and the user, never the
    // password.
    std::string where = "cannot connect to data source '" + dsn + "'";
    if (!uid.empty()) where += " as '" + uid + "'";
    if (dsn.empty()) return Failure(kConnectFailed, where + ": no data source name");
    // Attribute braces a value where needed, so a password holding ';' or '}' stays one attribute.
    std::string text = "DSN=" + Attribute(dsn) + ";";
    if (!uid.empty()) text += "UID=" + Attribute(uid) + ";";
    if (!pwd.empty()) text += "PWD=" + Attribute(pwd) + ";";
    return Connect(std::move(text), where, pwd, settings, out);
}

Status Connection::OpenText(const std::string& connectionText, const std::string& uid,
                            const std::string& pwd, const ConnectSettings& settings,
                            std::unique_ptr<Connection>& out) {
    out.reset();
    std::string where = "cannot connect with the connection text";
    if (!uid.empty()) where += " as '" + uid + "'";
    // A text of nothing but blanks and semicolons counts as empty.
    if (connectionText.find_first_not_of(" ;") == std::string::npos) {
        return Failure(kConnectFailed, where + ": the connection text is empty");
    }
    std::string text = connectionText;
    // The trailing semicolon lets UID and PWD be appended as attributes of their own.
    if (text.back() != ';') text += ';';
    if (!uid.empty()) text += "UID=" + Attribute(uid) + ";";
    if (!pwd.empty()) text += "PWD=" + Attribute(pwd) + ";";
    // The secret masked in diagnostics is the password given apart, else the one written into the
    // text.
    const std::string secret = pwd.empty() ? PasswordIn(connectionText) : pwd;
    Status status = Connect(std::move(text), where, secret, settings, out);
    // A password written into the connection text as well as given apart stays out too.
    if (!status.ok() && !pwd.empty()) status.message = detail::Mask(status.message, PasswordIn(connectionText));
    return status;
}

Status Connection::Connect(std::string text, const std::string& where, const std::string& secret,
                           const ConnectSettings& settings, std::unique_ptr<Connection>& out) {
    SQLHENV env = detail::Environment();
    if (env == SQL_NULL_HANDLE) {
        // The text can hold a password: every path out of Connect zeroes it before it is freed.
        std::fill(text.begin(), text.end(), '\0');
        return Failure(kConnectFailed, "the ODBC environment could not be created");
    }
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    if (!Succeeded(Call(SQLAllocHandle, SQL_HANDLE_DBC, env, &dbc))) {
        std::fill(text.begin(), text.end(), '\0');
        return Diagnose(kConnectFailed, SQL_HANDLE_ENV, env, "no connection handle", secret);
    }
    // A login time-out of 0 or less takes kDefaultLoginTimeout.
    const int login = settings.loginTimeout > 0 ? settings.loginTimeout : kDefaultLoginTimeout;
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login)), 0);
    // The read time-out comes from the settings, else from the text's or data source's
    // READ_TIMEOUT, else kDefaultStatementTimeout; the write time-out falls back to the read one.
    // E.g. no settings and READ_TIMEOUT=30 in the text give 30 for both.
    int read = settings.readTimeout > 0 ? settings.readTimeout : TimeoutIn(text, "READ_TIMEOUT");
    if (read <= 0) read = kDefaultStatementTimeout;
    int write = settings.writeTimeout > 0 ? settings.writeTimeout : TimeoutIn(text, "WRITE_TIMEOUT");
    if (write <= 0) write = read;
    // The text's values win over the data source's: the login time-out covers the handshake
    // however the data source is configured.
    text += "CONN_TIMEOUT=" + std::to_string(login) + ";READ_TIMEOUT=" + std::to_string(read) +
            ";WRITE_TIMEOUT=" + std::to_string(write) + ";";
    // Taken just before connecting, so KeepAlive can tell which sockets this connection opened.
    const std::map<int, unsigned long> before = OpenSockets();
    const double start = Now();
    SQLRETURN rc = Call(SQLDriverConnect, dbc, nullptr, Sql(text), static_cast<SQLSMALLINT>(text.size()),
                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), '\0');
    if (!Succeeded(rc)) {
        Status status = Diagnose(kConnectFailed, SQL_HANDLE_DBC, dbc, where, secret);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        // A connection loss reported within half a second of the login time-out counts as that
        // time-out: with 10 s, a failure after 9.6 s says no answer within 10 s, keeping the
        // driver's text after `where`.
        if (Now() - start >= login - 0.5 && detail::IsConnectionLoss(status)) {
            status.timedOut = login;
            status.message = where + ": no answer within " + std::to_string(login) +
                             " s while logging in" + status.message.substr(where.size());
        }
        return status;
    }
    KeepAlive(before);
    std::unique_ptr<Connection> c(new Connection);
    c->m_dbc = dbc;
    c->m_secret = secret;
    c->m_statementTimeout = read;
    // The database's kind decides the dialect and the session settings (on MySQL, that a
    // backslash in a literal is an ordinary character): a connection that cannot tell it is
    // not used.
    if (!InfoText(dbc, SQL_DBMS_NAME, c->m_dbmsName) ||
        !InfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR, c->m_quote)) {
        Status status = Diagnose(kConnectFailed, SQL_HANDLE_DBC, dbc, where, secret);
        // m_dbc is cleared first so that c's destructor does not disconnect and free the handle a
        // second time.
        c->m_dbc = nullptr;
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return status;
    }
    c->m_kind = KindOf(c->m_dbmsName);
    // A blank quote character means the driver has none; QuoteName then leaves names as they are.
    if (c->m_quote == " ") c->m_quote.clear();
    if (c->m_kind == kMySql) {
        Status status = c->Execute(
            "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
            "'NO_BACKSLASH_ESCAPES')");
        // Returning destroys c, whose destructor disconnects; the message keeps `where` as on the
        // other connect failures.
        if (!status.ok()) {
            status.code = kConnectFailed;
            status.message = where + ": " + status.message;
            return status;
        }
    }
    out = std::move(c);
    return {};
}

Connection::~Connection() {
    // A connection handed out always has a handle; m_dbc is null only in the failure path of
    // Connect above.
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
}

Status Connection::Fail(int code, void* statement, std::string_view what) {
    // Diagnoses from the statement when there is one, else from the connection, always masking the
    // secret and always through Checked.
    if (statement) return Checked(Diagnose(code, SQL_HANDLE_STMT, statement, what, m_secret));
    return Checked(Diagnose(code, SQL_HANDLE_DBC, m_dbc, what, m_secret));
}

// Marks the start of a wait on the server; Checked measures a connection loss against it.
void Connection::Waiting() { m_waitStart = Now(); }

Status Connection::Checked(Status status) {
    if (!status.ok() && detail::IsConnectionLoss(status)) {
        status.code = kConnectionLost;
        m_lost = true;
        // The driver gives up on a wait as long as the time-out as on a broken connection.
        if (m_waitStart > 0 && Now() - m_waitStart >= m_statementTimeout - 0.5) {
            status.timedOut = m_statementTimeout;
            status.message = "no answer within " + std::to_string(m_statementTimeout) + " s: " +
                             status.message;
        }
    }
    return status;
}

namespace {

Status LostAlready() {
    return Failure(kConnectionLost, "the connection was lost; the next one from the cache reconnects");
}

}  // namespace

Status Connection::Execute(std::string_view sql) {
    // Once lost, the connection stays lost; only a new one from the cache talks to the server
    // again.
    if (m_lost) return LostAlready();
    SQLHANDLE st = SQL_NULL_HANDLE;
    if (!Succeeded(Call(SQLAllocHandle, SQL_HANDLE_STMT, m_dbc, &st))) {
        return Fail(kStatementFailed, nullptr, "no statement handle");
    }
    // Frees the statement on every return below.
    Handle owner(SQL_HANDLE_STMT, st);
    Waiting();
    SQLRETURN rc = Call(SQLExecDirect, st, Sql(sql), static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA is what a searched UPDATE or DELETE that touched no row returns; it is no
    // failure.
    if (rc == SQL_NO_DATA) return {};
    if (!Succeeded(rc)) return Fail(kStatementFailed, st, "the statement failed");
    // Later results of the statement may carry its error.
    while ((rc = Call(SQLMoreResults, st)) != SQL_NO_DATA) {
        if (!Succeeded(rc)) return Fail(kStatementFailed, st, "the statement failed");
    }
    return {};
}

Status Connection::Query(std::string_view sql, Cursor& cursor) {
    // Closed first, so on any failure the cursor is closed and never left on an earlier result.
    cursor.Close();
    if (m_lost) return LostAlready();
    SQLHANDLE st = SQL_NULL_HANDLE;
    if (!Succeeded(Call(SQLAllocHandle, SQL_HANDLE_STMT, m_dbc, &st))) {
        return Fail(kStatementFailed, nullptr, "no statement handle");
    }
    ReadForwardOnly(st);
    Waiting();
    SQLRETURN rc = Call(SQLExecDirect, st, Sql(sql), static_cast<SQLINTEGER>(sql.size()));
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
        Status status = Fail(kStatementFailed, st, "the query failed");
        // Freed here because no Handle owns it yet; on success Cursor::Start takes it over.
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return status;
    }
    // SQL_NO_DATA reaches Start too, which then finds no result columns and refuses the statement.
    return cursor.Start(st, this);
}

Status Connection::Describe(std::string_view sql, std::vector<ColumnInfo>& columns) {
    columns.clear();
    if (m_lost) return LostAlready();
    SQLHANDLE st = SQL_NULL_HANDLE;
    if (!Succeeded(Call(SQLAllocHandle, SQL_HANDLE_STMT, m_dbc, &st))) {
        return Fail(kStatementFailed, nullptr, "no statement handle");
    }
    Handle owner(SQL_HANDLE_STMT, st);
    ReadForwardOnly(st);
    Waiting();
    // Prepared, not run, where the driver can describe the result without running it.
    if (!Succeeded(Call(SQLPrepare, st, Sql(sql), static_cast<SQLINTEGER>(sql.size())))) {
        return Fail(kStatementFailed, st, "the query could not be prepared");
    }
    SQLSMALLINT count = 0;
    if (!Succeeded(Call(SQLNumResultCols, st, &count))) {
        // The driver knows the columns only once the query has run.
        Waiting();
        // Runs the query, so a statement with effects has them here.
        SQLRETURN rc = Call(SQLExecute, st);
        if (!Succeeded(rc) && rc != SQL_NO_DATA) return Fail(kStatementFailed, st, "the query failed");
        if (!Succeeded(Call(SQLNumResultCols, st, &count))) {
            return Fail(kStatementFailed, st, "the result columns could not be described");
        }
    }
    Status status = Checked(DescribeColumns(st, count, m_secret, columns));
    // Closes any result SQLExecute opened; `owner` frees the handle on return.
    SQLFreeStmt(st, SQL_CLOSE);
    return status;
}

Status Connection::SetAutocommit(bool on) {
    SQLRETURN rc = Call(SQLSetConnectAttr, 
        m_dbc, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
        0);
    // Reported as an insert failure, because only the insert switches the transaction mode here.
    if (!Succeeded(rc)) return Fail(kInsertFailed, nullptr, "the transaction mode could not be set");
    return {};
}

std::string Connection::QuoteName(const std::string& name) const {
    // A blank or missing quote leaves names unquoted, spaces and reserved words included.
    if (m_quote.empty()) return name;
    std::string quoted = m_quote;
    for (char c : name) {
        quoted += c;
        // A one-character quote inside the name is doubled: with ` the name a`b becomes `a``b`; a
        // longer quote string only goes around the name.
        if (m_quote.size() == 1 && c == m_quote[0]) quoted += c;
    }
    return quoted + m_quote;
}

// ---- The array insert ----------------------------------------------------------------------

// What one insert binds, held at fixed addresses while its statement uses them: the driver's
// status of each row of a slice and the count it processed, and per column the indicators,
// the texts laid out at the slice's widths and the whole numbers.
struct Connection::InsertBuffers {
    // Every row status starts as unused; InsertSlice resets them before each execution.
    InsertBuffers(std::size_t columns, std::size_t paramsetRows)
        : paramStatus(paramsetRows, SQL_PARAM_UNUSED),
          indicators(columns, std::vector<SQLLEN>(paramsetRows)),
          texts(columns),
          wholes(columns) {}

    std::vector<SQLUSMALLINT> paramStatus;
    SQLULEN processed = 0;
    std::vector<std::vector<SQLLEN>> indicators;
    std::vector<std::vector<char>> texts;
    std::vector<std::vector<int64_t>> wholes;
    // Filled by NextSlice per slice; number columns keep 0 there.
    std::vector<std::size_t> width;  // per text column of the slice: its longest text and a terminator
};

namespace {

// The rows of the slice that starts at `first`: at most `paramsetRows`, halved while the
// slice's texts would take more than kMaxInsertTextBytes (one row goes alone whatever its
// size). `width` gets each text column's bound width for the slice.
std::size_t NextSlice(const RowBatch& rows, std::size_t first, std::size_t paramsetRows,
                      std::vector<std::size_t>& width) {
    const std::vector<ColumnInfo>& columns = rows.Columns();
    // The last slice may be short: 1000 rows in slices of 300 end with 100.
    std::size_t count = std::min(paramsetRows, rows.Rows() - first);
    width.assign(columns.size(), 0);
    for (;;) {
        std::size_t bytes = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].kind != ColumnKind::Text) continue;
            const auto& lengths = rows.Values(c).length;
            int64_t longest = 0;
            // A NULL's negative length never wins over the starting 0, so the width is at least 1.
            for (std::size_t r = first; r < first + count; ++r) longest = std::max(longest, lengths[r]);
            width[c] = static_cast<std::size_t>(longest) + 1;
            bytes += width[c] * count;
        }
        if (bytes <= kMaxInsertTextBytes || count == 1) return count;
        // Widths are worked out again for the halved slice; e.g. 500 rows of 200 KB texts (about
        // 100 MB) halve to 250, then 125, whose 25 MB fit.
        count /= 2;
    }
}

// Binds column c of the slice's `count` rows from `first` as parameter c + 1. Each column
// goes as its own type, so that the server converts nothing.
SQLRETURN BindColumn(SQLHSTMT st, const RowBatch& rows, std::size_t c, std::size_t first, std::size_t count,
                     std::vector<SQLLEN>& indicator, std::vector<char>& text, std::vector<int64_t>& wholes,
                     std::size_t width) {
    const ColumnInfo& column = rows.Columns()[c];
    const RowBatch::ColumnValues& values = rows.Values(c);
    const auto parameter = static_cast<SQLUSMALLINT>(c + 1);
    if (column.kind == ColumnKind::Number) {
        const double* numbers = values.numbers.data() + first;
        for (std::size_t r = 0; r < count; ++r) {
            // The NULL marker becomes SQL_NULL_DATA; every other double is sent as it stands.
            indicator[r] = numbers[r] == BRIDGE_NULL_MEASURE ? SQL_NULL_DATA : 0;
        }
        const auto type = static_cast<SQLSMALLINT>(column.sqlType);
        if (IsWhole(type) && AsWholes(numbers, count, wholes)) {
            return Call(SQLBindParameter, st, parameter, SQL_PARAM_INPUT, SQL_C_SBIGINT, type, 0, 0,
                        wholes.data(), 0, indicator.data());
        }
        // The doubles are bound in place from the batch, so the batch must stay unchanged until
        // SQLExecute has run.
        return Call(SQLBindParameter, st, parameter, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0,
                    const_cast<double*>(numbers), 0, indicator.data());
    }
    // Row r's text sits at r × width; the buffer is not cleared, because each indicator gives its
    // row's length.
    text.resize(width * count);
    for (std::size_t r = 0; r < count; ++r) {
        int64_t length = values.length[first + r];
        // A negative length is NULL; a length of 0 copies nothing and sends an empty text.
        indicator[r] = length < 0 ? SQL_NULL_DATA : static_cast<SQLLEN>(length);
        if (length > 0) {
            std::memcpy(text.data() + r * width, values.bytes.data() + values.start[first + r],
                        static_cast<std::size_t>(length));
        }
    }
    // The declared size leaves out the terminator but stays at least 1 when every text of the
    // slice is empty or NULL; sizes above kMaxBoundText are declared SQL_LONGVARCHAR.
    std::size_t size = std::max<std::size_t>(width - 1, 1);
    return Call(SQLBindParameter, st, parameter, SQL_PARAM_INPUT, SQL_C_CHAR,
                size > kMaxBoundText ? SQL_LONGVARCHAR : SQL_VARCHAR, size, 0, text.data(),
                static_cast<SQLLEN>(width), indicator.data());
}

// The first of an executed slice's `count` rows that the driver marks failed; count when none.
std::size_t FirstFailedRow(const std::vector<SQLUSMALLINT>& paramStatus, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
        // A row without diagnostics counts as failed too, so no row's failure goes unreported.
        if (paramStatus[r] == SQL_PARAM_ERROR || paramStatus[r] == SQL_PARAM_DIAG_UNAVAILABLE) return r;
    }
    return count;
}

}  // namespace

std::string Connection::InsertSql(std::string_view table, const std::vector<ColumnInfo>& columns) const {
    // The table is used as given, only the column names are quoted: Id and Cost with quote " give
    // INSERT INTO T ("Id", "Cost") VALUES (?, ?).
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        sql += (c ? ", " : "") + QuoteName(columns[c].name);
    }
    sql += ") VALUES (";
    for (std::size_t c = 0; c < columns.size(); ++c) sql += c ? ", ?" : "?";
    sql += ")";
    return sql;
}

Status Connection::InsertSlice(void* statement, const RowBatch& rows, std::size_t first, std::size_t count,
                               InsertBuffers& buffers, const std::string& what) {
    auto* st = static_cast<SQLHSTMT>(statement);
    // The parameter set size changes with each slice; paramStatus stays sized for paramsetRows, of
    // which only the first count are read.
    SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
    for (std::size_t c = 0; c < rows.Columns().size(); ++c) {
        // All columns are bound again for each slice, since every slice has its own rows, texts
        // and widths.
        const SQLRETURN rc = BindColumn(st, rows, c, first, count, buffers.indicators[c], buffers.texts[c],
                                        buffers.wholes[c], buffers.width[c]);
        if (!Succeeded(rc)) return Fail(kInsertFailed, st, what);
    }
    buffers.processed = 0;
    // Reset so that statuses left from a longer earlier slice cannot count.
    std::fill(buffers.paramStatus.begin(), buffers.paramStatus.end(), SQL_PARAM_UNUSED);
    Waiting();
    if (!Succeeded(Call(SQLExecute, st))) return Fail(kInsertFailed, st, what);
    const std::size_t failed = FirstFailedRow(buffers.paramStatus, count);
    // Row numbers count from 1 over the whole batch: a failure at index 3 of the slice that starts
    // at 500 reports row 504.
    if (failed < count) return Fail(kInsertFailed, st, what + " at row " + std::to_string(first + failed + 1));
    return {};
}

Status Connection::EndInsert(Status status, const std::string& what) {
    if (m_lost) return status;  // the server rolls the open transaction back
    SQLRETURN end = Call(SQLEndTran, SQL_HANDLE_DBC, m_dbc, status.ok() ? SQL_COMMIT : SQL_ROLLBACK);
    // A failed commit turns success into failure; a failed rollback keeps the first failure.
    if (status.ok() && !Succeeded(end)) status = Fail(kInsertFailed, nullptr, what);
    Status back = SetAutocommit(true);
    // Autocommit is restored either way; its failure is reported only when the insert itself
    // succeeded.
    return status.ok() ? back : status;
}

Status Connection::InsertRows(std::string_view table, const RowBatch& rows,
                              std::size_t paramsetRows) {
    const std::vector<ColumnInfo>& columns = rows.Columns();
    // An empty batch returns before the lost check, so it succeeds even on a lost connection.
    if (rows.Rows() == 0) return {};
    if (m_lost) return LostAlready();
    if (columns.empty()) return Failure(kInvalidUse, "an insert needs at least one column");
    // A paramsetRows of 0 is taken as 1.
    paramsetRows = std::max<std::size_t>(paramsetRows, 1);
    const std::string what = "the insert into " + std::string(table) + " failed";
    const std::string sql = InsertSql(table, columns);

    SQLHANDLE st = SQL_NULL_HANDLE;
    if (!Succeeded(Call(SQLAllocHandle, SQL_HANDLE_STMT, m_dbc, &st))) {
        return Fail(kInsertFailed, nullptr, "no statement handle");
    }
    Handle owner(SQL_HANDLE_STMT, st);
    Waiting();
    if (!Succeeded(Call(SQLPrepare, st, Sql(sql), static_cast<SQLINTEGER>(sql.size())))) {
        return Fail(kInsertFailed, st, what);
    }
    // Must outlive every SQLExecute, because the status pointers set next point into it.
    InsertBuffers buffers(columns.size(), paramsetRows);
    SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, buffers.paramStatus.data(), 0);
    SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &buffers.processed, 0);

    // From here the batch is one transaction: autocommit stays off until EndInsert.
    if (Status status = SetAutocommit(false); !status.ok()) return status;

    Status status;
    // The loop stops at the first failed slice; EndInsert then rolls back the slices already sent.
    for (std::size_t first = 0; first < rows.Rows() && status.ok();) {
        const std::size_t count = NextSlice(rows, first, paramsetRows, buffers.width);
        status = InsertSlice(st, rows, first, count, buffers, what);
        first += count;
    }
    return EndInsert(std::move(status), what);
}

// ----------------------------------------------------------------------------------------
// ConnectionCache

Status ConnectionCache::Get(const std::string& dsn, const std::string& uid, const std::string& pwd,
                            Connection*& out) {
    out = nullptr;
    // Keyed by data source, user and password, so another password opens a connection of its own.
    auto key = std::make_tuple(dsn, uid, pwd);
    auto found = m_connections.find(key);
    // A lost connection is dropped and reopened here; destroying it disconnects.
    if (found != m_connections.end() && found->second->Lost()) {
        m_connections.erase(found);
        found = m_connections.end();
    }
    if (found == m_connections.end()) {
        std::unique_ptr<Connection> connection;
        Status status = Connection::Open(dsn, uid, pwd, m_settings, connection);
        // On failure no entry is added, so the next Get tries again.
        if (!status.ok()) return status;
        found = m_connections.emplace(std::move(key), std::move(connection)).first;
    }
    // The pointer stays valid while the entry stays in the cache: until a later Get finds it lost,
    // or the cache goes.
    out = found->second.get();
    return {};
}

}  // namespace orvik::odbc

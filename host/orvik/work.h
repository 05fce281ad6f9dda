// The host's temporary library WORK and its database side.
//
// WORK holds members by name (any letter case, at most 32 characters): views, each a query
// over a login, and data sets, whose observations are kept column by column as the array
// insert binds them. Members are opened through the data-set services (xoopen, ...):
// - a view opened for input is prepared and described (its variables: numbers as 8-byte
//   doubles, everything else as text of the column's length in bytes, at most DBMAX_TEXT;
//   dates as ISO text), and its query runs at the first read; the rows then come one by one
//   from the database cursor. NULL reads as the missing number or the empty text;
// - a data set opened for output is replaced, its variables defined (xvputi, xvputd, xvpute)
//   and its observations written (xyvput, then the record descriptor's add); a data set opened
//   for input is read in order.
// Open handles keep what they read: replacing or dropping a member leaves them reading the old
// one. Views end with the step that defined them.
//
// The database side (Database): the submissions of host/orvik/submission.h, run through
// host/odbc's connections cached by login; the texts of database failures by host code.
#ifndef ORVIK_HOST_ORVIK_WORK_H
#define ORVIK_HOST_ORVIK_WORK_H

#include "abi/host.h"
#include "host/odbc/connection.h"
#include "host/orvik/submission.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orvik::host {

struct Variable {
    std::string name;
    int32_t type = ORVIK_VARIABLE_NUMBER;
    int32_t length = 8;   // bytes
    int32_t offset = 0;   // in the observation record
};

struct Member {
    std::string name;     // as created
    bool view = false;
    // A view.
    Login login;
    int maxText = 0;
    std::string sql;
    // A data set.
    std::vector<Variable> variables;
    odbc::RowBatch rows;  // NULL: the missing number, or an empty or all-blank text
};

class Database;
class OpenSet;

class Work {
public:
    explicit Work(Database& database);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // Defines (or replaces) a view.
    void DefineView(const std::string& name, const Login& login, int maxText, const std::string& sql);
    // The member of a name; null when there is none.
    std::shared_ptr<const Member> Find(std::string_view name) const;
    // The data set of a name, to change; null when there is none.
    std::shared_ptr<Member> DataSet(std::string_view name);
    bool Drop(std::string_view name);
    std::vector<std::string> Names() const;

    // The data-set services. Codes: 0; ORVIK_RC_NOT_FOUND for a member or library that does
    // not exist; the database's code when a view cannot be prepared or read; ORVIK_RC_INVALID
    // for a handle, index or definition the service cannot take.
    int32_t Open(const char library[8], const char member[32], int32_t mode, void** handle,
                 OrvikRecordDesc* desc);
    int32_t Close(void* handle);
    int32_t Info(void* handle, OrvikDataSetInfo* info);
    int32_t Note(void* handle, int64_t observations);
    int32_t VariableCount(void* handle, int32_t* count);
    int32_t VariableName(void* handle, int32_t index, char name[33], int32_t* type, int32_t* length);
    int32_t GetText(void* handle, int32_t index, char* out, int32_t capacity);
    int32_t GetNumber(void* handle, int32_t index, double* value);
    int32_t BeginDefinitions(void* handle, int32_t count, void** definitions);
    int32_t Define(void* definitions, const char* name, int32_t type, int32_t length, int32_t offset);
    int32_t EndDefinitions(void* definitions);
    int32_t FinishWrites(void* handle);
    int32_t PutRecord(void* handle, const void* record);
    static int32_t Complete(OrvikRecordDesc* desc, int32_t code);

    size_t OpenHandles() const { return m_handles.size(); }
    // The end of a step: closes the handles still open and drops the views.
    void EndStep();
    // Writes every data set as NAME.csv into a folder: false with the reason on failure, or when
    // a data set's file would be one of the `kept` files (the job and its outputs).
    bool Dump(const std::string& folder, const std::vector<std::string>& kept, std::string& error) const;
    void Clear();
    // Closes the handles that read views over a lost connection, before the connection cache
    // replaces it.
    void CloseLostHandles();

    // Sink of the NOTE lines (xomsg).
    void SetLog(std::function<void(std::string_view)> log) { m_log = std::move(log); }

private:
    static int32_t ReadNext(OrvikRecordDesc* desc);
    static int32_t AddRecord(OrvikRecordDesc* desc);
    OpenSet* HandleOf(void* handle) const;

    Database& m_database;
    std::map<std::string, std::shared_ptr<Member>> m_members;  // by MemberKey
    std::map<void*, std::unique_ptr<OpenSet>> m_handles;
    std::function<void(std::string_view)> m_log;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The submission services (a session collects text, is set up once, then run).
    int32_t Begin(void** session);
    int32_t Append(void* session, const char* text, int64_t length);
    // Recognises the text: 0, or ORVIK_RC_INVALID with a log line (passwords masked).
    int32_t SetUp(void* session);
    // Runs the recognised text: 0 or a positive code (the database's text kept for it).
    int32_t Run(void* session, Work& work);
    int32_t End(void* session);

    // Runs one recognised submission. An insert fits each staged text to its column of the
    // table first: at most the column's characters and bytes, never cut inside a character,
    // without the blanks that then end it (NULL when none is left).
    int32_t Execute(const Submission& submission, Work& work);
    // The cached connection of a login: 0 or ORVIK_RC_DB_UNREACHABLE. A connection that was
    // lost is replaced here (connecting again); close the handles on it first. A login whose
    // server gave no answer within the login time-out is logged and not tried again before the
    // next statement (NextStatement): it fails at once with that answer, so that a statement
    // waits for one login time-out at most.
    int32_t Connect(const Login& login, odbc::Connection*& out);
    // A statement of a procedure begins: a login that timed out may be tried once more.
    void NextStatement() { m_loginsTimedOut.clear(); }
    // Keeps the status's text for the code it maps to (ORVIK_RC_DB_UNREACHABLE for a
    // connection that failed or was lost, else `code`) and returns that code.
    int32_t Failed(const odbc::Status& status, int32_t code);
    // Keeps a text of the host's own for a code.
    void Keep(int32_t code, std::string text)
    {
        m_details[code] = std::move(text);
        m_timeouts.erase(code);
    }
    // The text kept for a code; empty when there is none.
    std::string Detail(int32_t code) const;
    // The seconds of the time-out that ended the last wait failing with `code`, else 0.
    int TimedOut(int32_t code) const;

    void SetLog(std::function<void(std::string_view)> log) { m_log = std::move(log); }

private:
    static void FitTexts(const std::vector<odbc::ColumnInfo>& target, Member& staged);

    struct Session {
        std::string text;
        bool setUp = false;
        Submission submission;
    };
    std::map<void*, std::unique_ptr<Session>> m_sessions;
    odbc::ConnectionCache m_cache;
    std::map<int32_t, std::string> m_details;
    std::map<int32_t, int> m_timeouts;
    // The failures of the logins that timed out in the running statement, by login.
    std::map<std::tuple<std::string, std::string, std::string>, odbc::Status> m_loginsTimedOut;
    std::function<void(std::string_view)> m_log;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_WORK_H

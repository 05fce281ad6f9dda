// zeltMSCV2::CQuery: the fact engine's SQL object, bound to one model, period and scenario. It
// holds one database command (DBHelper), the database kind that the host reports and the
// schema version of the database, and runs the fact engine's statements: each is built as
// narrow text, widened and run after the previous rowset is closed; its rows are read from the
// command directly.
#ifndef ORVIK_ENGINE_FACT_QUERY_H
#define ORVIK_ENGINE_FACT_QUERY_H

#include "engine/db/string_stream.h"
#include "engine/foundation/command_base.h"
#include "engine/foundation/db_type.h"

#include <cstdint>
#include <string>

namespace zeltMSCV2 {

// The schema version of the database.
struct DBVersion {
    int32_t major = 0;
    int32_t minor = 0;
};

// The owner of a query's command object; holders read result rows from it directly.
class DBHelper {
public:
    DBHelper() = default;
    virtual ~DBHelper() = default;
    DBHelper(const DBHelper&) = delete;
    DBHelper& operator=(const DBHelper&) = delete;

    ATL::CCommandBase m_oCommand;
};

class CQuery : public DBHelper {
public:
    CQuery() = default;
    // Closes the command; a failing release is dropped.
    ~CQuery() override;

    // Keeps the ids, asks the host for the database kind and reads the schema version. The
    // connection text is not used: statements go through the host bridge.
    void Open(const std::wstring& connection, const long model, const short period,
              const short scenario);
    int64_t ModelId() const { return m_nModelId; }
    short PeriodId() const { return m_nPeriodId; }
    short ScenarioId() const { return m_nScenarioId; }
    EDbType DbType() const { return m_eDbType; }
    DBVersion SchemaVersion() const { return {m_nSchemaMajor, m_nSchemaMinor}; }

    // Closes the current rowset.
    void Close() { m_oCommand.Close(); }
    // Runs a statement that returns rows; the command's code (the flag has no effect). A cut
    // statement is refused (CZELTProcException), never run.
    int64_t OpenRowset(const CALCSTL::StringStream& sql, bool = false);
    int64_t OpenRowset(const std::wstring& sql, bool = false);

    // The newest SchemaVersion row; (0, 0) when there is none. The rowset stays open.
    DBVersion GetSchemaVersionInternal();
    // The name of the query's period or scenario; empty when there is none. The rowset stays
    // open.
    std::wstring GetPeriodName();
    std::wstring GetScenarioName();

private:
    std::wstring ReadName(const char* statement, short id);

    int64_t m_nModelId = 0;
    short m_nPeriodId = 0;
    short m_nScenarioId = 0;
    int32_t m_nSchemaMajor = 0;
    int32_t m_nSchemaMinor = 0;
    EDbType m_eDbType = EDbType(0);
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_QUERY_H

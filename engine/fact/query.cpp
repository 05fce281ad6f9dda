/*
 * Implements CQuery's statements on its one command. Open stores the ids, asks the host for the
 * database kind and reads the schema version, so the version's rowset is left open. Every
 * statement goes through OpenRowset, which closes the previous rowset first. Readers then move to
 * the first row and read values by 1-based column.
 */
#include "engine/fact/query.h"

#include "engine/foundation/bridge.h"

namespace zeltMSCV2 {

CQuery::~CQuery()
{
    try {
        // A destructor must not throw, so any failure while closing is dropped.
        m_oCommand.Close();
    } catch (...) {
        // The command's own destructor releases what is left.
    }
}

void CQuery::Open(const std::wstring&, const long model, const short period, const short scenario)
{
    m_nModelId = model;
    m_nPeriodId = period;
    m_nScenarioId = scenario;
    m_eDbType = static_cast<EDbType>(CBridgeCPPProxy::GetDatabaseType());
    // This runs a statement on m_oCommand, so Open leaves the version rowset open.
    const DBVersion version = GetSchemaVersionInternal();
    m_nSchemaMajor = version.major;
    m_nSchemaMinor = version.minor;
}

int64_t CQuery::OpenRowset(const CALCSTL::StringStream& sql, bool)
{
    return OpenRowset(WideStatement(sql));
}

int64_t CQuery::OpenRowset(const std::wstring& sql, bool)
{
    // The single command is reused, so the previous rowset is closed before the new statement
    // opens.
    m_oCommand.Close();
    return m_oCommand.Open(sql.c_str());
}

DBVersion CQuery::GetSchemaVersionInternal()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  MajorVersion, MinorVersion\n"
        << " FROM    SchemaVersion\n"
        << " WHERE   id = (select max(Id) from SchemaVersion)\n";
    OpenRowset(sql);
    m_oCommand.MoveNext();
    DBVersion version;
    int value = 0;
    m_oCommand.GetValue(1, &value);
    version.major = value;
    // The value is reset between reads, so the minor version never inherits the major version's
    // value.
    value = 0;
    m_oCommand.GetValue(2, &value);
    version.minor = value;
    return version;
}

std::wstring CQuery::ReadName(const char* statement, short id)
{
    CALCSTL::StringStream sql;
    // For period 7, the statement ends in "where id=7" followed by a newline.
    sql << statement << static_cast<int>(id) << "\n";
    OpenRowset(sql);
    m_oCommand.MoveNext();
    std::wstring name;
    m_oCommand.GetValue(1, name);
    return name;
}

std::wstring CQuery::GetPeriodName()
{
    return ReadName(" SELECT name from PeriodDefinition where id=", m_nPeriodId);
}

std::wstring CQuery::GetScenarioName()
{
    return ReadName(" SELECT name from ScenarioDefinition where id=", m_nScenarioId);
}

} // namespace zeltMSCV2

// The operation control tables: cancel requests (OPERATIONCANCEL), progress rows
// (OPERATIONSTATUS) and the stored report (OPERATIONSUMMARY). The statements are the same on
// every database.
#include "engine/db/explicit_query.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/text_conv.h"

#include <string>

using CALCSTL::StringStream;

namespace {

// The characters of the report stored per OPERATIONSUMMARY row.
constexpr size_t kSummaryPiece = 1000;
// The message number looked up through GetMessageText for the acknowledgement.
constexpr int kCancelAcknowledged = 3175;

// The model-qualified table name, widened for the statements built as wide strings.
std::wstring WideTable(long model, const wchar_t* table)
{
    return SqlWide(model_table(model, table, nullptr).c_str());
}

// The condition shared by the two cancel statements, with its trailing blank.
void AppendCancelCondition(StringStream& sql, short period, short scenario, long cubeConfigId,
                           bool allPeriods)
{
    // With allPeriods, the period and scenario are left out, so requests of every period and
    // scenario of the cube configuration match.
    if (allPeriods)
        sql << " WHERE STATUS = 0 AND CUBECONFIGID = " << cubeConfigId << " ";
    else
        sql << " WHERE STATUS = 0 AND PERIODID = " << static_cast<int>(period)
            << " AND SCENARIOID = " << static_cast<int>(scenario)
            << " AND CUBECONFIGID = " << cubeConfigId << " ";
}

} // namespace

bool CExplicitQuery::IsOperationCancelRequested(long model, short period, short scenario,
                                                const char* operationId, long cubeConfigId,
                                                bool allPeriods) const
{
    StringStream sql;
    sql << "SELECT count(*) count "
        << "\n"
        << " FROM  " << model_table(model, L"OPERATIONCANCEL", nullptr) << "\n";
    AppendCancelCondition(sql, period, scenario, cubeConfigId, allPeriods);
    sql << " AND  OPERATIONID = '" << SqlLiteral(operationId).c_str() << "'"
        << "\n";
    // When the count cannot be opened, false is returned and no row is read.
    if (OpenStatement(sql) < 0)
        return false;
    bool requested = false;
    // count(*) yields one row; any positive count marks a pending request.
    while (m_oCommand.MoveNext() == 0) {
        long count = 0;
        m_oCommand.GetValue(1, &count);
        if (count > 0)
            requested = true;
    }
    m_oCommand.Close();
    return requested;
}

void CExplicitQuery::SetOperationCancelComplete(long model, short period, short scenario,
                                                const char* operationId, long cubeConfigId,
                                                bool allPeriods) const
{
    StringStream sql;
    sql << " UPDATE " << model_table(model, L"OPERATIONCANCEL", nullptr) << "\n"
        << " SET Status = 1 "
        << "\n";
    AppendCancelCondition(sql, period, scenario, cubeConfigId, allPeriods);
    sql << " AND OPERATIONID='" << SqlLiteral(operationId).c_str() << "'";
    // The acknowledgement below is posted whether or not any request was updated.
    ExecuteStatement(sql);

    wchar_t buffer[1024];
    // The buffer is lent to GetMessageText with its size in wide characters.
    std::wstring text = GetMessageText(kCancelAcknowledged, buffer, 1024);
    // The percent 100 marks the operation as finished in the progress row.
    PostOperationStatusMessage(model, period, scenario, operationId, text, 100, cubeConfigId);
}

void CExplicitQuery::PostOperationStatusMessage(long model, short period, short scenario,
                                                const char* operationId, std::wstring& message,
                                                long percent, long cubeConfigId) const
{
    if (message.empty())
        return;
    // The caller's string is overwritten with the escaped text, so it comes back with its single
    // quotes doubled.
    message = SqlLiteral(std::move(message));
    // The narrow id is escaped first and then widened for the wide statement.
    const std::wstring id = SqlWide(SqlLiteral(operationId).c_str());
    const std::wstring sql =
        L"INSERT INTO " + WideTable(model, L"OPERATIONSTATUS") +
        L"(OperationId, PeriodId, ScenarioId, PercentComplete, CubeConfigId, StatusMessage) "
        L"VALUES(" +
        L"'" + id + L"'" + L", " + std::to_wstring(period) + L", " + std::to_wstring(scenario) +
        L", " + std::to_wstring(percent) + L", " + std::to_wstring(cubeConfigId) + L", '" +
        message + L"')";
    ExecuteStatement(sql);
}

void CExplicitQuery::SetOperationSummary(long model, short period, short scenario,
                                         const std::wstring& operationId,
                                         const std::wstring& summary, long errorLevel, long source,
                                         long cubeConfigId) const
{
    // The head ends at "VALUES(" so that the row number follows directly as SNO.
    const std::wstring head =
        L"INSERT INTO " + WideTable(model, L"OPERATIONSUMMARY") +
        L"(SNO, OperationId, PeriodId, ScenarioId, ErrorLevel, Source, CubeConfigId, "
        L"OperationSummary) VALUES(";
    // The values close the id's quote and reopen one for the piece: a row reads head + "1, '" + id
    // + "', " + period + ", " + ... + ", '" + piece + "')".
    const std::wstring values = L"', " + std::to_wstring(period) + L", " +
                                std::to_wstring(scenario) + L", " + std::to_wstring(errorLevel) +
                                L", " + std::to_wstring(source) + L", " +
                                std::to_wstring(cubeConfigId) + L", '";
    const std::wstring id = SqlLiteral(operationId);
    // The whole report is checked before its first row is written: a report is stored whole
    // or not at all.
    RequireSqlText(summary);
    size_t start = 0;
    long number = 1;
    // A do-while, so an empty report still writes one row, SNO 1, with an empty piece.
    do {
        // The piece is cut first and escaped afterwards, so a doubled quote is never split and
        // every row holds the report's own characters.
        const std::wstring piece = SqlLiteral(summary.substr(start, kSummaryPiece));
        const std::wstring sql =
            head + std::to_wstring(number) + L", '" + id + values + piece + L"')";
        ExecuteStatement(sql);
        // A 2500-character report gives pieces 0..999, 1000..1999 and 2000..2499 as SNO 1, 2 and
        // 3.
        start += kSummaryPiece;
        ++number;
    } while (start < summary.size());
}

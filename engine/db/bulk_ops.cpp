/*
 * Carries out bulk inserts and updates by forwarding each step to the fast-load rowset that
 * MakeForDbType picks for the database type. CBulkIns counts the rows it hands on in m_nPending
 * and loads them in batches, adding each loaded batch to m_nTotal. CBulkUpd stages every row in
 * its own temporary table, loads them with one commit and then merges them into the model table.
 * CBulkOpFactory takes the database type from the model's command record and creates or destroys
 * the operations.
 */
#include "engine/db/bulk_ops.h"

#include "engine/db/bulk_executants.h"
#include "engine/db/string_stream.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/log.h"
#include "engine/model/model.h"

namespace {

// The database type of the model's command record, refused unless 1, 2 or 5.
EDbType CommandDbType(CModel& model)
{
    // The command record's integer is cast without a range check; RequireBulkDbType throws for
    // anything but 1, 2 or 5, so no rowset is made for an unsupported type.
    const EDbType dbType = static_cast<EDbType>(model.m_oContext.xml().m_nDbType);
    RequireBulkDbType(dbType);
    return dbType;
}

std::wstring Widen(const char* name)
{
    // Each char becomes one wchar_t of the same value, with no multi-byte conversion.
    return std::wstring(name, name + std::char_traits<char>::length(name));
}

} // namespace

// ---- CBulkIns -----------------------------------------------------------------------------------

CBulkIns::CBulkIns(CModel& model, const EItemType type, EDbType dbType)
{
    // CreateMyBase throws before any rowset exists, so the setters below only ever run on a made
    // rowset.
    CreateMyBase(dbType);
    m_pRowset->SetModel(model);
    m_pRowset->SetItemType(type);
    m_pRowset->SetDbType(dbType);
}

CBulkIns::~CBulkIns()
{
    // Close can throw CZELTProcException; it is swallowed because a destructor must not throw.
    try {
        Close();
    } catch (...) {
        // A destructor reports nothing; the host has recorded what failed.
    }
}

void CBulkIns::CreateMyBase(EDbType dbType)
{
    m_pRowset = MakeForDbType<CRowsetFastLoad, CRowsetFastLoadOracle, CRowsetFastLoadSQLServer,
                              CRowsetFastLoadMySQL>(dbType);
}

long CBulkIns::OpenAll(const wchar_t* table)
{
    const bool named = table && *table;
    // A caller's name reaches "SELECT * FROM " and the host's insert as it stands.
    if (named)
        RequireIdentifier(table);
    // TableNameW runs first and may give the rowset the model table's name; a named table then
    // replaces both the rowset's name and the local one.
    std::wstring name = TableNameW();
    if (named) {
        m_pRowset->SetTableName(NarrowName(table).c_str());
        name = table;
    }
    return OpenOn(name);
}

long CBulkIns::OpenOn(const std::wstring& table)
{
    // A negative open result is returned before the column mapping or the host's staging is
    // opened.
    const long opened = m_pRowset->OpenDataSource();
    if (opened < 0)
        return opened;
    const long result = OpenRowset();
    // m_bFastLoad stays false unless SetFastLoadEnabled was called, so the staging is normally
    // opened, and a failing host code throws.
    if (!m_bFastLoad) {
        CheckBulkHostCode(cppOpenTableForBI(table.c_str()));
        m_pRowset->DataSetWriter().SetTableName(table.c_str());
    }
    return result;
}

long CBulkIns::OpenFastLoadRowset() { return m_pRowset->MapTableColumns(false); }

long CBulkIns::HandOn()
{
    // A negative result returns before Reset, so the failed row keeps its values.
    const long result = m_pRowset->InsertRow();
    if (result < 0)
        return result;
    // The savers leave the columns they do not set NULL: a text row starts blank again.
    if (!m_pRowset->IsDoublesOnly())
        m_pRowset->Reset();
    return result;
}

long CBulkIns::Insert()
{
    const long result = HandOn();
    if (result < 0)
        return result;
    // The pre-increment counts this row: the 100000th row triggers Commit(false), which sets the
    // count back to 0, so the next row counts as 1.
    if (++m_nPending >= BatchSize())
        return Commit(false);
    return result;
}

long CBulkIns::Commit(bool final)
{
    CBenchmark scope("Write to database", true);
    // A failing load throws here, before either count changes.
    m_pRowset->Commit(final);
    m_nTotal += m_nPending;
    // The count is recorded before m_nPending is cleared, so the scope reports this batch's size.
    scope.SetCount(static_cast<double>(m_nPending), L"rows");
    m_nPending = 0;
    return 0;
}

const char* CBulkIns::TableName()
{
    // Unnamed, the rowset would form an update's temporary name: an insert writes the model table.
    if (!m_pRowset->HasTableName())
        m_pRowset->SetTableName(m_pRowset->ModelTableName());
    return m_pRowset->TableName();
}

std::wstring CBulkIns::TableNameW() { return Widen(TableName()); }

long CBulkIns::OpenRowset() { return m_pRowset->OpenRowset(); }
long CBulkIns::CloseRowset() { return m_pRowset->CloseRowset(); }
bool CBulkIns::PropExists(const EProperty prop) { return m_pRowset->PropExists(prop); }
bool CBulkIns::StageExists(const EProperty stage) { return m_pRowset->StageExists(stage); }
bool CBulkIns::AttrExists(const EProperty attributeId)
{
    return m_pRowset->AttrExists(attributeId);
}
bool CBulkIns::DimExists(const EProperty dimensionId) { return m_pRowset->DimExists(dimensionId); }
bool CBulkIns::SetPropNull(const EProperty prop) { return m_pRowset->SetPropNull(prop); }
bool CBulkIns::SetStageNull(const short stage) { return m_pRowset->SetStageNull(stage); }
bool CBulkIns::SetAttrNull(const long attributeId) { return m_pRowset->SetAttrNull(attributeId); }
bool CBulkIns::SetDimNull(const long dimensionId) { return m_pRowset->SetDimNull(dimensionId); }

bool CBulkIns::SetStage(const short stage, const long id) { return m_pRowset->SetStage(stage, id); }

bool CBulkIns::SetAttr(const long attributeId, const double& value)
{
    return m_pRowset->SetAttr(attributeId, value);
}

bool CBulkIns::SetDim(const long dimensionId, const long memberId)
{
    return m_pRowset->SetDim(dimensionId, memberId);
}

void CBulkIns::Reset() { m_pRowset->Reset(); }

bool CBulkIns::SetIsSystem(const long dimensionId, bool isSystem)
{
    return m_pRowset->SetIsSystem(dimensionId, isSystem);
}

void CBulkIns::CloseAll() { Close(); }

void CBulkIns::Close()
{
    // With no rowset there is nothing to close.
    if (!m_pRowset)
        return;
    m_pRowset->CloseAll();
    m_pRowset->Close();
    m_pRowset->ClearPropertyMap();
    m_pRowset->ClearTableNames();
    m_pRowset->Reset();
}

unsigned long CBulkIns::Ordinal(std::wstring name) { return m_pRowset->GetOrdinal(name.c_str()); }

bool CBulkIns::SetStatus(unsigned long ordinal, unsigned long status)
{
    return m_pRowset->SetStatus(ordinal, status);
}

bool CBulkIns::SetNull(unsigned long ordinal) { return m_pRowset->SetStatus(ordinal, 3); }

// ---- CBulkUpd -----------------------------------------------------------------------------------

CBulkUpd::CBulkUpd(CModel& model, const EItemType type, EDbType dbType,
                   const std::vector<EProperty>& props, const std::vector<long>& dims)
    : CBulkIns(model, type, dbType), m_nRandom(NextTempTableNumber())
{
    // m_nRandom is drawn in the initializer list, so the temporary table's number is known before
    // the update columns are set.
    m_pRowset->SetTempTableNumber(m_nRandom);
    m_pRowset->SetUpdateColumns(props, dims);
    // An invalid property list throws here, and the operation is never made.
    m_pRowset->CheckUpdateColumns();
}

CBulkUpd::~CBulkUpd()
{
    try {
        if (m_pRowset)
            m_pRowset->DropTempTable();
    } catch (...) {
        // A destructor reports nothing; the host has recorded what failed.
    }
}

long CBulkUpd::OpenAll(const wchar_t*)
{
    // The temporary table must exist before OpenOn maps its columns; TableNameW dispatches to
    // CBulkUpd::TableName, so the operation opens on the temporary name.
    m_pRowset->CreateTempTable();
    return OpenOn(TableNameW());
}

// Rows are not counted, so no batch commit happens; everything waits for the one Commit.
long CBulkUpd::Insert() { return HandOn(); }

long CBulkUpd::Commit(bool final)
{
    const long result = m_pRowset->Commit(final);
    // The merge runs only after a load that returned 0; the counts are never changed for an
    // update.
    if (result == 0)
        m_pRowset->UpdateModelTable();
    return result;
}

const char* CBulkUpd::TableName() { return m_pRowset->TableName(); }

const char* CBulkUpd::ModelTableName() { return m_pRowset->ModelTableName(); }

// ---- CBulkOpFactory -----------------------------------------------------------------------------

CBulkIns* CBulkOpFactory::BeginBulkInsertOp(CModel& model, const EItemType type)
{
    // CommandDbType throws before new, so a refused type allocates nothing.
    return new CBulkIns(model, type, CommandDbType(model));
}

void CBulkOpFactory::EndBulkInsertOp(CBulkIns* op)
{
    if (!op)
        return;
    // Destructors end their operations here: a close the host refuses never throws past them (the
    // rows were committed or the failure reported before); the host keeps what it could not release.
    try {
        // After a failed or successful close, delete runs the destructor, which calls Close on the
        // same rowset again.
        op->CloseAll();
    } catch (...) {
    }
    delete op;
}

CBulkUpd* CBulkOpFactory::BeginBulkUpdateOp(CModel& model, const EItemType type,
                                            const std::vector<EProperty>& props,
                                            const std::vector<long>& dims)
{
    return new CBulkUpd(model, type, CommandDbType(model), props, dims);
}

void CBulkOpFactory::EndBulkUpdateOp(CBulkUpd* op) { delete op; }

// The host's value is passed on unchecked, unlike CommandDbType.
int CBulkOpFactory::GetDbType() { return cppGetDatabaseType(); }

/*
 * Implements two fact layouts of db_writer. db_stg_writer keys each row with one column per stage,
 * holding the id of the path's account in that stage. After the rows are written it fills the
 * dimension-usage and attribute-usage tables and sets the ready flag for standard tables.
 * db_stgdim_writer keys each row with one column per stage and non-stage dimension, holding the
 * member of the account's intersection. Both read the table's columns into the maps through
 * SelectNoRows, name the key columns that append_fact_cols adds, and write or clear keys as
 * db_writer's walk enters and leaves stages.
 */
#include "engine/fact/db/fact_layouts.h"

#include "engine/fact/db/bulk_writer.h"
#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/log.h"
#include "engine/foundation/string_util.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace zeltMSCV2 {

namespace {

// The key written for a cleared stage+dimension key with null2None: the None member.
constexpr long kNoneMember = 1;

// Example: 3 gives "Stage3", which getColNum reads back with szStagePrefix.
std::string StageCol(long number) { return "Stage" + std::to_string(number); }

// The ids of every attribute of the model, in the model's order; they become attribute columns of
// a new table.
std::vector<long> AttributeIds(const model& m)
{
    std::vector<long> ids;
    for (attr* at : m.attrs())
        ids.push_back(at->id());
    return ids;
}

// Widens each char on its own, which keeps the ASCII column names built here intact.
std::vector<std::wstring> Wide(const std::vector<std::string>& names)
{
    std::vector<std::wstring> wide;
    for (const std::string& name : names)
        wide.emplace_back(name.begin(), name.end());
    return wide;
}

} // namespace

// ---- db_stg_writer ------------------------------------------------------------------------------

std::wstring db_stg_writer::fact_table()
{
    // The request's table name wins. Otherwise a model id of 123 gives "M123" followed by
    // std_name_suffix().
    const std::wstring name = m_cmd.factTable();
    if (!name.empty())
        return name;
    return L"M" + std::to_wstring(m_cmd.modelId()) + std_name_suffix();
}

std::wstring db_stg_writer::conn_str_out() { return m_cmd.writeConnStr(); }

// Requires M or m, at least three digits, and then exactly the standard suffix in any case.
// "m0042" plus the suffix passes; "M12" plus the suffix fails.
bool db_stg_writer::is_std_fact_table(const std::wstring& name)
{
    if (name.empty() || (name[0] != L'M' && name[0] != L'm'))
        return false;
    size_t end = 1;
    while (end < name.size() && name[end] >= L'0' && name[end] <= L'9')
        ++end;
    return end - 1 >= 3 && CompareNoCase(name.substr(end), std_name_suffix()) == 0;
}

// Counts the members at the stage level of smem_table, minus four at level 1. A level outside the
// table counts no members.
short db_stg_writer::stage_cnt()
{
    const short level = m_stages.stage_level();
    const auto& table = m_model.smem_table();
    const size_t members = static_cast<size_t>(level) < table.size() ? table[static_cast<size_t>(level)].size() : 0;
    return static_cast<short>(level == 1 ? static_cast<long>(members) - 4 : static_cast<long>(members));
}

long db_stg_writer::stage_column(short stage) const { return m_stages.filter(stage).column; }

void db_stg_writer::create_fact_table(const std::wstring& table)
{
    std::vector<std::string> keys;
    // Standard tables take Stage1 to Stage<stage_cnt>. Other tables take one Stage<column> per
    // user stage.
    if (is_std_fact_table(table)) {
        for (short j = 1; j <= stage_cnt(); ++j)
            keys.push_back(StageCol(j));
    } else {
        for (short i = 1; i <= m_stages.num_user_stages(); ++i)
            keys.push_back(StageCol(stage_column(i)));
    }
    m_oQuery.CreateFactTbl(table, Wide(keys), AttributeIds(m_model));
}

void db_stg_writer::create_fact_col_maps(const std::wstring& table)
{
    // Every user stage starts at ordinal 0, so a stage without a column is appended later.
    reset_measure_and_attr_maps();
    for (short i = 1; i <= m_stages.num_user_stages(); ++i)
        m_mapStages[i] = 0;
    m_setStageCols.clear();
    m_oQuery.SelectNoRows(table, 0);
    const long count = m_oQuery.GetColumnCount();
    for (unsigned long i = 1; i <= static_cast<unsigned long>(count); ++i) {
        if (map_measure_or_attr(i))
            continue;
        // Columns that are neither measures, attributes nor Stage columns are ignored.
        const long d = getColNum(i, szStagePrefix);
        if (d < 0)
            continue;
        // The first user stage whose filter column equals the number takes the ordinal.
        for (short k = 1; k <= m_stages.num_user_stages(); ++k)
            if (stage_column(k) == d) {
                m_mapStages[k] = static_cast<long>(i);
                break;
            }
        // Every Stage number found is recorded, even without a matching user stage. Standard
        // tables add only the numbers missing here.
        m_setStageCols.insert(d);
    }
    m_oQuery.Close();
}

void db_stg_writer::append_fact_stg_cols(CALCSTL::StringStream& list)
{
    if (is_std_fact_table(fact_table())) {
        for (short j = 1; j <= stage_cnt(); ++j)
            if (!m_setStageCols.count(j))
                append_col(list, col_def(m_oQuery, "Stage", j, eDtInteger, true));
        return;
    }
    for (const auto& [stage, ordinal] : m_mapStages)
        if (ordinal == 0)
            append_col(list, col_def(m_oQuery, "Stage", static_cast<int>(stage_column(stage)), eDtInteger, true));
}

void db_stg_writer::write_acct_key(CFactWriter* w, acct* a, short stage)
{
    if (!w || stage < 0)
        return;
    const auto found = m_mapStages.find(stage);
    // A stage without a column writes nothing.
    if (found != m_mapStages.end() && column(found->second) != 0)
        w->Set(column(found->second), a->id());
}

void db_stg_writer::clear_acct_key(CFactWriter* w, acct*, short stage)
{
    if (!w || stage < 0)
        return;
    const auto found = m_mapStages.find(stage);
    if (found != m_mapStages.end())
        w->SetStatus(column(found->second), kFactStatusNull);
}

void db_stg_writer::clear_all_keys(CFactWriter* w)
{
    if (!w)
        return;
    for (const auto& [stage, ordinal] : m_mapStages)
        w->SetStatus(column(ordinal), kFactStatusNull);
}

void db_stg_writer::on_post_fact_write()
{
    // The ready flag is set last, after both usage tables.
    write_dims();
    write_dim_usage();
    write_attr_usage();
    write_ready_flag();
}

void db_stg_writer::write_dims() { CBenchmark scope("Create star dimension tables"); }

void db_stg_writer::write_dim_usage()
{
    CBenchmark scope("Create/Update dimension usage");
    // Logs the database's version before the usage rows are written.
    const ProductVersion version = m_oQuery.BrixVersion();
    g_log.printf("Brix Version %i.%i\n", static_cast<int>(version.major), static_cast<int>(version.minor));
    const std::wstring t = fact_table();
    const std::wstring table = m_oQuery.CreateDimUsageTbl(t);
    // Old usage rows of the table are deleted before the rows are written again.
    m_oQuery.DeleteDimUsage(t);

    const usage rows = staged_usage([](const acct* a, std::set<long>& ids) {
        const intersection& links = a->get_intersection();
        // Index 0 of the intersection is skipped. A dimension counts only when the member is
        // neither its root nor its none member.
        for (size_t i = 1; i < links.size(); ++i) {
            const dmem* member = links.link(i).member();
            const dim* d = member ? member->dimension() : nullptr;
            if (d && member != d->root() && member != d->none())
                ids.insert(d->id());
        }
    });
    write_usage(table, rows, L"DimensionId");
}

void db_stg_writer::write_attr_usage()
{
    CBenchmark scope("Create/Update attribute usage");
    const std::wstring t = fact_table();
    const std::wstring table = m_oQuery.CreateAttrUsageTbl(t);
    m_oQuery.DeleteAttrUsage(t);
    // With no attribute associations, the table is left empty after the delete.
    if (m_model.attr_assoc_cnt() == 0)
        return;

    const usage rows = staged_usage([](const acct* a, std::set<long>& ids) {
        for (attr_assoc* v = a->first_value(); v; v = v->next_in_acct())
            ids.insert(v->attribute()->id());
    });
    write_usage(table, rows, L"AttributeId");
}

db_stg_writer::usage db_stg_writer::staged_usage(const std::function<void(const acct*, std::set<long>&)>& ids)
{
    usage rows;
    for (acct* a : m_model.accts()) {
        if (a == m_model.alpha() || a == m_model.omega())
            continue;
        const short s = m_stages.stage_idx_reduce(a);
        // Accounts are grouped by the column of their reduced stage, stage 0 included. The set
        // drops duplicate ids.
        if (s >= 0)
            ids(a, rows[static_cast<short>(stage_column(s))]);
    }
    return rows;
}

void db_stg_writer::write_usage(const std::wstring& table, const usage& rows, const wchar_t* idColumn)
{
    // From product version 6.3 on the usage tables number the stage columns from 0.
    const ProductVersion version = m_oQuery.BrixVersion();
    const bool version63 = version.major == 6 && version.minor >= 3;
    const bulk_writer_ptr w = open_bulk_writer(table);
    const unsigned long period = w->Ordinal(L"PeriodId");
    const unsigned long scenario = w->Ordinal(L"ScenarioId");
    const unsigned long stage = w->Ordinal(L"Stage");
    const unsigned long id = w->Ordinal(idColumn);
    // The pair is set once; each row then sets only stage and id.
    w->Reset();
    w->Set(period, m_cmd.periodId());
    w->Set(scenario, m_cmd.scenarioId());
    for (const auto& [c, ids] : rows)
        for (const long value : ids) {
            // Example: stage column 2 is written as 1 on 6.3 and later within major version 6, and
            // as 2 otherwise.
            w->Set(stage, static_cast<short>(version63 ? c - 1 : c));
            w->Set(id, value);
            w->Insert(0, false);
        }
    w->CommitBatch(true);
    if (IsTimeToCheckForOpCancels())
        m_notify.ping_for_cancels();
}

void db_stg_writer::write_ready_flag()
{
    CBenchmark scope("Set fact table up-to-date flag");
    if (is_std_fact_table(fact_table()))
        m_oQuery.SetMSCFactReady();
}

// ---- db_stgdim_writer ---------------------------------------------------------------------------

std::wstring db_stgdim_writer::fact_table() { return m_cmd.factTable(); }

std::wstring db_stgdim_writer::conn_str_out() { return m_cmd.writeConnStr(); }

// Every dimension except the model's stage dimension gets key columns.
bool db_stgdim_writer::is_key_dim(const dim* d) const { return d != m_model.stage_dim(); }

std::string db_stgdim_writer::stg_dim_col(short stage, const dim* d) const
{
    char name[48];
    // Example: stage column 2 and dimension 15 give "S2Dim15".
    std::snprintf(name, sizeof name, "S%dDim%ld", static_cast<int>(m_stages.filter(stage).column), d->id());
    return name;
}

void db_stgdim_writer::create_fact_table(const std::wstring& table)
{
    std::vector<std::string> keys;
    for (short i = 1; i <= m_stages.num_user_stages(); ++i)
        for (const auto& [d, f] : m_stages.filter(i).dims)
            if (is_key_dim(d))
                keys.push_back(stg_dim_col(i, d));
    m_oQuery.CreateFactTbl(table, Wide(keys), AttributeIds(m_model));
}

void db_stgdim_writer::create_fact_col_maps(const std::wstring& table)
{
    reset_measure_and_attr_maps();
    // Every key column starts at -1. Those still below 1 after matching are added by
    // append_fact_stg_cols.
    for (short i = 1; i <= m_stages.num_user_stages(); ++i)
        for (auto& [d, f] : m_stages.filter(i).dims)
            f.column = -1;
    m_oQuery.SelectNoRows(table, 0);
    const long count = m_oQuery.GetColumnCount();
    for (unsigned long i = 1; i <= static_cast<unsigned long>(count); ++i)
        if (!map_measure_or_attr(i))
            getStgDim(i);
    m_oQuery.Close();
}

bool db_stgdim_writer::getStgDim(unsigned long i)
{
    const std::wstring name = m_oQuery.GetColumnName(i);
    for (short s = 1; s <= m_stages.num_user_stages(); ++s)
        for (auto& [d, f] : m_stages.filter(s).dims) {
            if (!is_key_dim(d))
                continue;
            const std::string key = stg_dim_col(s, d);
            // Names match in any case; the first stage and dimension that match take the ordinal.
            if (CompareNoCase(std::wstring(key.begin(), key.end()), name) == 0) {
                f.column = static_cast<int>(i);
                return true;
            }
        }
    return false;
}

void db_stgdim_writer::append_fact_stg_cols(CALCSTL::StringStream& list)
{
    for (short s = 1; s <= m_stages.num_user_stages(); ++s)
        for (const auto& [d, f] : m_stages.filter(s).dims)
            if (is_key_dim(d) && f.column < 1)
                append_col(list, col_def(m_oQuery, stg_dim_col(s, d), eDtInteger, true));
}

void db_stgdim_writer::write_acct_key(CFactWriter* w, acct* a, short stage)
{
    if (!w || stage < 0)
        return;
    const intersection& links = a->get_intersection();
    for (const auto& [d, f] : m_stages.filter(stage).dims) {
        // A dimension whose index lies beyond the account's intersection keeps the value its
        // column already holds.
        if (!is_key_dim(d) || f.column < 1 || static_cast<size_t>(f.index) >= links.size())
            continue;
        const dmem* member = links.link(static_cast<size_t>(f.index)).member();
        // A null member also leaves the column's previous value in place.
        if (member)
            w->Set(column(f.column), member->id());
    }
}

void db_stgdim_writer::clear_acct_key(CFactWriter* w, acct*, short stage)
{
    if (!w || stage < 0)
        return;
    for (const auto& [d, f] : m_stages.filter(stage).dims) {
        if (!is_key_dim(d) || f.column < 1)
            continue;
        // With null2None a cleared key holds the None member instead of NULL.
        if (m_cmd.null2None())
            w->Set(column(f.column), kNoneMember);
        else
            w->SetStatus(column(f.column), kFactStatusNull);
    }
}

void db_stgdim_writer::clear_all_keys(CFactWriter* w)
{
    // Covers stage indexes 0 to stage_count()-1. A null writer passes through, and clear_acct_key
    // then returns at once.
    for (short s = 0; s < m_stages.stage_count(); ++s)
        clear_acct_key(w, nullptr, s);
}

} // namespace zeltMSCV2

/*
 * Writes the fact rows of one period and scenario. write checks the table name, completes the
 * table's columns, drops its index, deletes the pair's old facts and closes the query; write_facts
 * then walks every path from ALPHA's out-flows to OMEGA on the explicit stack m_vecWalk and writes
 * a Cost row at each arrival at OMEGA, followed by one row per staged account. enter_stage and
 * leave_stage keep m_vecStageKeys so that the key columns on the bulk writer always describe the
 * current path. In counting mode the writer pointer is null: no keys or values are set, and the
 * path counts below each account are memoised in m_vecPathCounts. The virtual layout hooks supply
 * the table, its columns and its keys.
 */
#include "engine/fact/db/db_writer.h"

#include "engine/fact/db/bulk_writer.h"
#include "engine/fact/model/model.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"

#include <cmath>
#include <cwchar>
#include <memory>

namespace zeltMSCV2 {

namespace {

// The algo_db_error code thrown by refuse_table.
constexpr int kTableNotWritable = 3301;
// Message id of the path-walk phase; its size is ALPHA's out-flow count, with one heartbeat per
// flow.
constexpr long kWalkMessage = 3317;
constexpr long kAccountRowsMessage = 3318;
} // namespace

// Pairs with CFactWriter::CreateBulkWriter in open_bulk_writer, so a bulk_writer_ptr always
// releases through the writer's own factory.
void bulk_writer_deleter::operator()(CFactWriter* w) const { CFactWriter::DeleteBulkWriter(w); }

writer::writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify)
    : m_model(m), m_cmd(cmd), m_stages(m, cmd, false), m_notify(notify)
{
}

// One null slot per stage index, plus two more; a slot holds the account whose key is currently
// written for that stage.
db_writer::db_writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify)
    : writer(m, cmd, notify), m_vecStageKeys(static_cast<size_t>(m_stages.stage_count()) + 2, nullptr)
{
}

// ---- the run --------------------------------------------------------------------------------

double db_writer::write(bool count_only)
{
    CBenchmark scope(desc());
    // The name is checked before any statement runs; a count touches no table, so it skips the
    // check.
    if (!count_only && !IsFactTableName(fact_table()))
        refuse_table(fact_table());
    // The query is opened for the pair, so DeleteFacts below removes only this period's and
    // scenario's rows.
    m_oQuery.Open(conn_str_out(), m_cmd.modelId(), m_cmd.periodId(), m_cmd.scenarioId());
    const std::wstring t = fact_table();
    double n = 0.0;
    try {
        if (!count_only) {
            {
                CBenchmark schema("Create/Update table schema");
                m_notify.ping_for_cancels();
                execute_statusMSCV2::check_for_cancel();
                // A table that already exists is kept and only completed by append_fact_cols.
                if (!m_oQuery.TableExists(t))
                    create_fact_table(t);
                // The index comes back at the end of the try block, or in the catch block if
                // anything throws.
                drop_fact_index(t);
                // Fills the measure, attribute and key ordinals that write_facts and the layouts
                // write through.
                create_fact_col_maps(t);
                // The schema step never adds these two: rows of a table without them could
                // never be told apart by pair, nor cleared again.
                if (column(m_mapMeasures[ePropPeriodId]) == 0 || column(m_mapMeasures[ePropScenarioId]) == 0)
                    refuse_table(t);
                append_fact_cols(t);
            }
            {
                CBenchmark remove("Delete old facts");
                m_notify.ping_for_cancels();
                execute_statusMSCV2::check_for_cancel();
                m_oQuery.DeleteFacts(t);
            }
        }
        m_oQuery.Close();
        // Rows are written through a separate bulk writer once the query is closed.
        n = write_facts(t, count_only);
        if (!count_only) {
            // db_stg_writer uses this hook to write its usage tables and the ready flag.
            on_post_fact_write();
            create_fact_index(fact_table(), false);
        }
    } catch (...) {
        // The same exception goes on, a failure of the host or the database with the table it
        // was writing; a failure of the recreation itself must not replace it. A count touches
        // no table (and may have none named).
        if (count_only)
            throw;
        try {
            create_fact_index(fact_table(), false);
        } catch (...) {
        }
        // Rethrowing inside a try lets only CZELTProcException be caught. It is replaced by one
        // with the same error code and the text "Writing the fact table <t>: <description>". Any
        // other exception leaves unchanged.
        try {
            throw;
        } catch (const CZELTProcException& e) {
            const std::wstring text = L"Writing the fact table " + t + L": " + e.Description();
            throw CZELTProcException(e.Error(), text.c_str());
        }
    }
    // The benchmark shows the folded total; the caller and the request get n, the path rows plus
    // the account rows.
    scope.SetCount(m_dFoldedRows, "rows");
    m_cmd.set_fact_row_cnt(n, xml_format());
    SetTotalFactRowCount(n);
    return n;
}

double db_writer::write_facts(const std::wstring& table, bool count_only)
{
    CBenchmark scope(count_only ? "Count fact rows" : "Write fact table");
    acct* alpha = m_model.alpha();
    m_notify.phase_start(static_cast<double>(alpha->out_count()), kWalkMessage);
    bulk_writer_ptr w;
    if (!count_only) {
        // Period and scenario are set once here. Every row after this changes only Cost and the
        // stage keys.
        w = open_bulk_writer(table);
        w->Reset();
        clear_all_keys(w.get());
        set_pair(w.get());
        // column() turns a missing Cost column into 0, which takes nothing.
        m_nCostCol = column(m_mapMeasures[ePropCost]);
    }
    m_model.IncVisitPass();

    double rows = 0.0;
    for (ce* f = alpha->first_out(); f; f = f->next_out()) {
        // A zero flow is skipped when zero costs are suppressed. A zero flow straight into OMEGA
        // is always skipped, even without suppression.
        if (f->amount() == 0.0 && (m_cmd.suppressZeroCosts() || f->dst() == m_model.omega()))
            continue;
        // Each out-flow of ALPHA starts its own walk, with the flow's amount and share 1.
        rows += write_cost_facts(w.get(), f->amount(), f->dst(), 1.0);
        m_notify.heartbeat(kWalkMessage, false);
    }
    // Only logs the gap between ALPHA's cost and the cost written so far; it does not stop the
    // run.
    if (!count_only && !is_close(m_dWrittenCost, alpha->cost(), 8))
        g_log.printf("Fact table costs don't match model costs:  model=%4.2f  facts=%4.2f  diff=%4.2f\n",
                     alpha->cost(), m_dWrittenCost, alpha->cost() - m_dWrittenCost);
    m_notify.heartbeat(kAccountRowsMessage, false);

    if (!count_only) {
        // The account rows start from a reset writer with keys cleared and the pair set again, so
        // no path key or Cost carries into them.
        w->Reset();
        clear_all_keys(w.get());
        set_pair(w.get());
    }
    rows += write_acct_facts(w.get());
    // Flushes the pending count so that m_dFoldedRows holds every counted row.
    fold_rows();

    if (!count_only) {
        scope.SetCount(m_dFoldedRows, "fact rows");
        w->CommitBatch(true);
        if (IsTimeToCheckForOpCancels())
            m_notify.ping_for_cancels();
        // Frees the writer through bulk_writer_deleter after the final commit.
        w.reset();
    } else {
        scope.SetCount(rows, "fact rows");
    }
    return rows;
}

// ---- the path walk --------------------------------------------------------------------------

double db_writer::write_cost_facts(CFactWriter* w, double amount, acct* a, double share)
{
    double rows = 0.0;
    // Frames below base belong to an enclosing walk; this call only unwinds its own.
    const size_t base = m_vecWalk.size();
    // OMEGA, a suppressed zero share or a memo hit resolves a at once and pushes no frame.
    if (arrive(w, amount, a, share, rows))
        return rows;
    while (m_vecWalk.size() > base) {
        walk_frame& f = m_vecWalk.back();
        ce* e = f.next;
        if (!e) {
            const walk_frame done = f;
            m_vecWalk.pop_back();
            leave_stage(w, done);
            // Memoises only in counting mode. A bypass frame counted without its cyclic flows, so
            // its total would be wrong for a normal arrival.
            if (!w && !done.bypass && done.rows > 0)
                remember_paths(done.node, done.rows);
            if (m_vecWalk.size() == base)
                return done.rows;
            // The finished child's paths add to its parent's total.
            m_vecWalk.back().rows += done.rows;
            continue;
        }
        // f is advanced before any push, because push_back can reallocate m_vecWalk and leave f
        // dangling. The code after a push uses m_vecWalk.back() instead.
        f.next = e->next_out();
        acct* x = f.node;
        double found = 0.0;
        if (f.bypass) {
            // A node reached over a cyclic flow does not follow cyclic flows again, so each path
            // crosses a cycle at most once.
            if (e->cyclic())
                continue;
            // The share grows by the flow's fraction of x's cost. For example, share 0.5 with a
            // flow of 30 out of cost 120 gives 0.125. A cost within is_close of 0 gives share 0.
            const double s = is_close(x->cost(), 0.0, 8) ? 0.0 : f.share * e->amount() / x->cost();
            if (arrive(w, amount, e->dst(), s, found))
                m_vecWalk.back().rows += found;
        } else {
            const double s = x->cost() == 0.0 ? 0.0 : f.share * e->amount() / x->cost();
            // A cyclic flow pushes a bypass frame directly, without arrive's OMEGA test,
            // suppression or memo.
            if (e->cyclic())
                push_frame(w, e->dst(), s, true);
            else if (arrive(w, amount, e->dst(), s, found))
                m_vecWalk.back().rows += found;
        }
    }
    return rows;
}

bool db_writer::arrive(CFactWriter* w, double amount, acct* x, double s, double& rows)
{
    // A suppressed zero share yields no rows and no frame.
    if (s == 0.0 && m_cmd.suppressZeroCosts()) {
        rows = 0.0;
        return true;
    }
    if (x == m_model.omega()) {
        rows = path_row(w, amount, s);
        return true;
    }
    // The memo is read only when counting; a slot below 0 or past the end is unknown.
    if (!w) {
        const auto slot = static_cast<size_t>(x->item_index());
        if (slot < m_vecPathCounts.size() && m_vecPathCounts[slot] >= 0) {
            rows = m_vecPathCounts[slot];
            return true;
        }
    }
    push_frame(w, x, s, false);
    return false;
}

void db_writer::remember_paths(const acct* a, double rows)
{
    const auto slot = static_cast<size_t>(a->item_index());
    // The memo grows on demand, and new slots are filled with -1, meaning unknown.
    if (slot >= m_vecPathCounts.size())
        m_vecPathCounts.resize(slot + 1, -1.0);
    m_vecPathCounts[slot] = rows;
}

void db_writer::push_frame(CFactWriter* w, acct* x, double s, bool bypass)
{
    // The frame starts at x's first out-flow with no rows; enter_stage fills in stage and kept.
    walk_frame f{x, x->first_out(), s, 0.0, nullptr, -1, bypass};
    enter_stage(w, f);
    m_vecWalk.push_back(f);
}

void db_writer::enter_stage(CFactWriter* w, walk_frame& f)
{
    // The keys matter only in rows; counting skips them.
    if (!w)
        return;
    // An account with no reduced stage (index below 0) leaves every key as it is.
    f.stage = m_stages.stage_idx_reduce(f.node);
    if (f.stage < 0)
        return;
    acct*& slot = m_vecStageKeys[static_cast<size_t>(f.stage)];
    f.kept = slot;
    // An empty slot always takes the account. An occupied slot is overwritten only when the
    // stage's filter has overwrite_key 1. Otherwise, on a path through A and then B in the same
    // stage, the rows below B keep A's key.
    if (!f.kept || m_stages.filter(f.stage).overwrite_key == 1) {
        slot = f.node;
        write_acct_key(w, f.node, f.stage);
    }
}

void db_writer::leave_stage(CFactWriter* w, const walk_frame& f)
{
    if (!w)
        return;
    // If the stage was empty when the node entered, its key is cleared. If another account held
    // it, that account's key is written back. With no stage, kept is null and the layouts ignore
    // stage -1.
    if (!f.kept)
        clear_acct_key(w, f.node, f.stage);
    else if (f.kept != f.node)
        write_acct_key(w, f.kept, f.stage);
    if (f.stage >= 0)
        m_vecStageKeys[static_cast<size_t>(f.stage)] = f.kept;
}

double db_writer::path_row(CFactWriter* w, double amount, double share)
{
    // Every row checks for a pending cancel; cancel_now then throws.
    if (execute_statusMSCV2::status() == eCmdStatusCancelRequested)
        cancel_now(w);
    if (w) {
        // The row's cost is ALPHA's flow times the path share. For example, 200 × 0.125 gives 25.
        const double v = amount * share;
        m_dWrittenCost += v;
        w->Set(m_nCostCol, v);
        w->Insert(0, false);
    }
    // Counted in both modes, so folding and cancel pings follow the row total.
    count_row();
    return 1.0;
}

// ---- the account rows -----------------------------------------------------------------------

double db_writer::write_acct_facts(CFactWriter* w)
{
    // Ordinals are looked up by column name on each write. A missing column gives an ordinal that
    // SetNullable and SetStatus receive as is.
    if (w) {
        m_nRevenueCol = w->Ordinal(L"Revenue");
        m_nOutputQtyCol = w->Ordinal(L"OutputQuantity");
        m_nSoldQtyCol = w->Ordinal(L"SoldQuantity");
        m_nUserTdqCol = w->Ordinal(L"UserTotalDriverQuantity");
        m_nUserOutputQtyCol = w->Ordinal(L"UserOutputQuantity");
        m_nTdqCol = w->Ordinal(L"TotalDriverQuantity");
    }
    double result = 0.0;
    for (acct* a : m_model.accts()) {
        if (a == m_model.alpha() || a == m_model.omega())
            continue;
        const short s = m_stages.stage_idx_reduce(a);
        // Accounts in stage 0, or in no stage, get no account row.
        if (s <= 0)
            continue;
        if (execute_statusMSCV2::status() == eCmdStatusCancelRequested)
            cancel_now(w);
        if (!write_acct_non_flow_values(w, a))
            continue;
        count_row();
        result += 1.0;
        if (w) {
            write_acct_key(w, a, s);
            w->Insert(0, false);
            // After the insert, every attribute column is set to NULL so this account's values do
            // not carry into the next row.
            for (const auto& [id, ordinal] : m_mapAttrs)
                w->SetStatus(column(ordinal), kFactStatusNull);
            clear_acct_key(w, a, s);
        }
    }
    return result;
}

bool db_writer::write_acct_non_flow_values(CFactWriter* w, acct* a)
{
    bool row = false;
    // Only accounts of the last stage carry the quantity and revenue measures. On other accounts
    // these columns are set to NULL.
    if (m_stages.in_last_stage(a)) {
        if (w) {
            w->Set(m_nOutputQtyCol, a->output_qty());
            w->Set(m_nTdqCol, a->tdq());
            w->SetNullable(m_nRevenueCol, nullable<double>(a->revenue()));
            w->SetNullable(m_nSoldQtyCol, nullable<double>(a->sold_qty()));
            w->SetNullable(m_nUserTdqCol, nullable<double>(a->user_tdq()));
            w->SetNullable(m_nUserOutputQtyCol, nullable<double>(a->user_output_qty()));
        }
        row = true;
    } else if (w) {
        for (const unsigned long c : {m_nOutputQtyCol, m_nTdqCol, m_nRevenueCol, m_nSoldQtyCol, m_nUserTdqCol,
                                      m_nUserOutputQtyCol})
            w->SetStatus(c, kFactStatusNull);
    }
    for (attr_assoc* v = a->first_value(); v; v = v->next_in_acct()) {
        const auto found = m_mapAttrs.find(v->attribute()->id());
        // Attributes without a column neither set a value nor make a row.
        if (found == m_mapAttrs.end() || column(found->second) == 0)
            continue;
        if (w)
            w->SetNullable(column(found->second), nullable<double>(v->value()));
        row = true;
    }
    return row;
}

// ---- row counting and cancellation ----------------------------------------------------------

bool db_writer::IsTimeToCheckForOpCancels() const
{
    // Examples: 200000 folded rows gives true, 150000 gives false, and 0 gives true.
    return std::fmod(std::trunc(m_dFoldedRows), kFactRowPing) == 0.0;
}

void db_writer::fold_rows()
{
    m_dFoldedRows += static_cast<double>(m_nPendingRows);
    m_nPendingRows = 0;
}

void db_writer::count_row()
{
    // The total grows in steps of 10000, so every tenth fold lands on a multiple of 100000.
    if (++m_nPendingRows < kFactRowFold)
        return;
    fold_rows();
    if (IsTimeToCheckForOpCancels())
        m_notify.ping_for_cancels();
}

void db_writer::cancel_now(CFactWriter* w)
{
    // Commits the staged rows before check_for_cancel throws.
    if (w)
        w->CommitBatch(false);
    if (IsTimeToCheckForOpCancels())
        m_notify.ping_for_cancels();
    // Throws when a cancel is pending.
    execute_statusMSCV2::check_for_cancel();
}

void db_writer::set_pair(CFactWriter* w)
{
    // write has already refused tables without these columns.
    w->Set(column(m_mapMeasures[ePropPeriodId]), m_cmd.periodId());
    w->Set(column(m_mapMeasures[ePropScenarioId]), m_cmd.scenarioId());
}

// ---- the table ------------------------------------------------------------------------------

void db_writer::refuse_table(const std::wstring& table)
{
    m_cmd.CannotOpenTableForWriting(table);
    throw algo_db_error(kTableNotWritable);
}

bulk_writer_ptr db_writer::open_bulk_writer(const std::wstring& table)
{
    // The writer is created from the request's write connection and opened on the layout's
    // connection. An Open result below 0 refuses the table.
    bulk_writer_ptr w(CFactWriter::CreateBulkWriter(m_cmd.writeConnStr()));
    if (w->Open(conn_str_out(), table) < 0)
        refuse_table(table);
    return w;
}

void db_writer::create_fact_index(const std::wstring& table, bool)
{
    m_oQuery.CreateFactIndex(table, false);
}

void db_writer::drop_fact_index(const std::wstring& table)
{
    // Dropping is skipped when no index exists, such as on a new table.
    if (m_oQuery.IndexExists(table))
        m_oQuery.DropFactIndex(table);
}

void db_writer::reset_measure_and_attr_maps()
{
    // Any measure or model attribute without a matching column keeps 0, and append_fact_cols adds
    // a column for it.
    for (const fact_property& p : ePropFact)
        m_mapMeasures[p.property] = 0;
    for (attr* at : m_model.attrs())
        m_mapAttrs[at->id()] = 0;
}

bool db_writer::map_measure_or_attr(unsigned long i)
{
    // The attribute prefix is tried first. A column "Attribute12" at ordinal 5 maps attribute 12
    // to ordinal 5.
    const long n = getColNum(i, szAttrPrefix);
    if (n >= 0) {
        m_mapAttrs[n] = static_cast<long>(i);
        return true;
    }
    const EProperty p = getProp(i);
    // EProperty(0) stands for no measure.
    if (p != EProperty(0)) {
        m_mapMeasures[p] = static_cast<long>(i);
        return true;
    }
    return false;
}

void db_writer::append_col(CALCSTL::StringStream& list, const col_def& definition)
{
    if (!list.empty())
        list << ",";
    list << definition;
}

void db_writer::append_fact_cols(const std::wstring& table)
{
    CALCSTL::StringStream list;
    for (const auto& [property, ordinal] : m_mapMeasures) {
        // Present measures are skipped. Period and scenario are never added, because write refuses
        // a table that lacks them.
        if (ordinal != 0 || property == ePropPeriodId || property == ePropScenarioId)
            continue;
        for (const fact_property& p : ePropFact)
            if (p.property == property)
                append_col(list, col_def(m_oQuery, p.name, eDtDouble, true));
    }
    for (const auto& [id, ordinal] : m_mapAttrs)
        if (ordinal == 0)
            append_col(list, col_def(m_oQuery, "Attribute", static_cast<int>(id), eDtDouble, true));
    append_fact_stg_cols(list);
    // When nothing is missing, no ALTER TABLE runs and the maps stay as read.
    if (list.empty())
        return;
    // On Oracle and MySQL the added column list is wrapped in parentheses.
    const bool parenthesised = m_oQuery.DbType() == eDbOracle || m_oQuery.DbType() == eDbMySQL;
    CALCSTL::StringStream sql;
    sql << "ALTER TABLE " << NarrowName(table).c_str() << " ADD " << (parenthesised ? "(" : "") << list
        << (parenthesised ? ")" : "");
    m_oQuery.OpenRowsetExecuteSQL(sql);
    // The maps are read again so the added columns receive ordinals and get filled.
    create_fact_col_maps(table);
}

EProperty db_writer::getProp(unsigned long i)
{
    const std::wstring name = m_oQuery.GetColumnName(i);
    // The first entry of ePropFact whose name matches wins, so the order of ePropFact decides
    // ties.
    for (const fact_property& p : ePropFact)
        if (cmplefti(p.name, name.c_str()) == 0)
            return p.property;
    return EProperty(0);
}

long db_writer::getColNum(unsigned long i, const wchar_t* prefix)
{
    const std::wstring name = m_oQuery.GetColumnName(i);
    if (cmplefti(prefix, name.c_str()) != 0)
        return -1;
    // The digits after the prefix: "Stage3" gives 3, "Stage" or "StageX" gives 0.
    return std::wcstol(name.c_str() + std::wcslen(prefix), nullptr, 10);
}

} // namespace zeltMSCV2

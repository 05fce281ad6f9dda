// The fact-table writer: turns the loaded (for multi-stage requests reduced) model of one period
// and scenario into fact rows.
//
// db_writer prepares the output table (creates or completes it, drops its index, deletes the
// pair's old facts), walks every cost path from ALPHA to OMEGA and writes one row per path with
// the path's share of the cost and one key per stage the path visits, then one row per account
// for its values off the flows (last-stage measures and attribute values), recreates the index
// and reports the number of rows. In counting mode it only counts the rows a write would produce
// and touches no table. The layouts (stage-only, single-stage results, stage and dimension) are
// the subclasses of fact_layouts.h; rows reach the database through the bulk fact writer.
//
// Keys are written once when the walk enters a stage and restored when it leaves it, so a path
// row only sets Cost. Rows are counted in an integer and folded into the double total every
// 10000 rows; the notifier looks for cancel requests whenever the total is a multiple of 100000,
// and once a cancel is pending the next row commits what is staged and ends the walk.
#ifndef ORVIK_ENGINE_FACT_DB_DB_WRITER_H
#define ORVIK_ENGINE_FACT_DB_DB_WRITER_H

#include "engine/db/string_stream.h"
#include "engine/fact/db/query.h"
#include "engine/fact/model/stage.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/model_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeltMSCV2 {

class acct;
class ce;
class CFactWriter;
class model;
class NotifyMSCV2;
class xmlcmd;

// The properties of the fact table's measure columns, with their column names, in the order in
// which a column name is matched against them.
struct fact_property {
    EProperty property;
    const wchar_t* name;
};
inline constexpr fact_property ePropFact[] = {
    {ePropPeriodId, L"PeriodId"},
    {ePropScenarioId, L"ScenarioId"},
    {ePropCost, L"Cost"},
    {ePropRevenue, L"Revenue"},
    {ePropOutputQuantity, L"OutputQuantity"},
    {ePropSoldQuantity, L"SoldQuantity"},
    {ePropUserTotalDriverQuantity, L"UserTotalDriverQuantity"},
    {ePropUserOutputQuantity, L"UserOutputQuantity"},
    {ePropTotalDriverQuantity, L"TotalDriverQuantity"},
};
inline constexpr const wchar_t* szAttrPrefix = L"Attribute";
inline constexpr const wchar_t* szStagePrefix = L"Stage";

// The status of a bulk writer's column that makes it NULL.
inline constexpr unsigned long kFactStatusNull = 3;

// Deletes a bulk fact writer the way it was made.
struct bulk_writer_deleter {
    void operator()(CFactWriter* w) const;
};
using bulk_writer_ptr = std::unique_ptr<CFactWriter, bulk_writer_deleter>;

// Rows between two folds of the pending count into the row total.
inline constexpr uint64_t kFactRowFold = 10000;
// The row total at whose multiples the notifier looks for cancel requests.
inline constexpr double kFactRowPing = 100000;

// What every writer of a pair holds: the model, the request, its own stage filters and the
// progress notifier.
class writer {
public:
    writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify);
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

protected:
    ~writer() = default;

    model& m_model;
    xmlcmd& m_cmd;
    stage_msc m_stages;
    NotifyMSCV2& m_notify;
};

class db_writer : public writer {
public:
    // Property to 1-based column ordinal; 0 or -1: the table lacks the column.
    using measure_map = std::map<EProperty, long>;
    // Attribute id to column ordinal.
    using attr_map = std::map<long, long>;

    // Writes the fact table; the number of rows written.
    double write() { return write(false); }
    // The number of rows that write() would write; no table is touched.
    double count_rows() { return write(true); }
    // The whole run. Writing refuses a table name that is no plain identifier (report 3276 and
    // algo_db_error 3301) before any statement. Whatever throws after the index was dropped,
    // the index is recreated and the same exception goes on.
    double write(bool count_only);
    // The path rows and the account rows; the number of rows written or counted.
    double write_facts(const std::wstring& table, bool count_only);
    // The paths from a to OMEGA: amount is ALPHA's flow into the path, share the product of the
    // flow fractions that reached a. Writes a row per path (w not null) and returns the number
    // of paths. The walk runs on a stack of its own, so that long chains need no deep recursion.
    double write_cost_facts(CFactWriter* w, double amount, acct* a, double share);
    double write_acct_facts(CFactWriter* w);
    // Fills a's account row; whether a has one.
    bool write_acct_non_flow_values(CFactWriter* w, acct* a);
    // The flag is not passed on: the index is created where the database keeps it dropped.
    void create_fact_index(const std::wstring& table, bool flag);
    void drop_fact_index(const std::wstring& table);
    // Completes the table with the measure, attribute and key columns it lacks (one ALTER
    // TABLE) and reads the column maps again, so that the added columns are filled too.
    void append_fact_cols(const std::wstring& table);
    // Column i of the query's open rowset: the property of the first measure name it begins
    // with (any case), 0 for none; the number after the prefix (0 without digits), -1 when the
    // name does not begin with the prefix.
    EProperty getProp(unsigned long i);
    long getColNum(unsigned long i, const wchar_t* prefix);

    void SetTotalFactRowCount(double n) { m_dTotalFactRowCount = n; }
    double GetTotalFactRowCount() const { return m_dTotalFactRowCount; }
    // The folded row total, truncated, is a multiple of 100000.
    bool IsTimeToCheckForOpCancels() const;

    // ---- the layout's operations ------------------------------------------------------------
    virtual std::wstring fact_table() { return std::wstring(); }
    virtual std::wstring desc() { return L"Process fact table"; }
    virtual std::wstring xml_format() { return std::wstring(); }
    virtual std::wstring conn_str_out() { return std::wstring(); }
    virtual void create_fact_table(const std::wstring&) {}
    virtual void create_fact_col_maps(const std::wstring&) {}
    virtual void append_fact_stg_cols(CALCSTL::StringStream&) {}
    virtual void on_post_fact_write() {}
    virtual void write_acct_key(CFactWriter*, acct*, short) {}
    virtual void clear_acct_key(CFactWriter*, acct*, short) {}
    virtual void clear_all_keys(CFactWriter*) {}

    // ---- state, for the layouts and for inspection -----------------------------------------
    const measure_map& measures() const { return m_mapMeasures; }
    const attr_map& attributes() const { return m_mapAttrs; }
    double folded_rows() const { return m_dFoldedRows; }
    double written_cost() const { return m_dWrittenCost; }
    stage_msc& stages() { return m_stages; }

protected:
    db_writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify);
    ~db_writer() = default;

    // Appends one column definition to a list separated by ",".
    static void append_col(CALCSTL::StringStream& list, const col_def& definition);
    // Fills the measure and attribute maps from column i of the open rowset; false when the
    // column is neither a measure nor an attribute column.
    bool map_measure_or_attr(unsigned long i);
    // Sets every measure map entry and the entry of every attribute of the model to 0.
    void reset_measure_and_attr_maps();
    // Reports that the table cannot be opened for writing and throws algo_db_error 3301.
    [[noreturn]] void refuse_table(const std::wstring& table);
    // Opens a bulk writer on the table (refuse_table when it cannot be opened).
    bulk_writer_ptr open_bulk_writer(const std::wstring& table);
    // An ordinal as a column of the bulk writer: 0 (which takes nothing) for an absent column.
    static unsigned long column(long ordinal) { return ordinal > 0 ? static_cast<unsigned long>(ordinal) : 0; }
    // One more row in the pending count; folds and pings as the counting rules say.
    void count_row();
    void fold_rows();
    // Commits what is staged, pings when it is time, and throws the cancel exception.
    void cancel_now(CFactWriter* w);
    void set_pair(CFactWriter* w);

    CQuery m_oQuery;
    double m_dFoldedRows = 0.0;
    uint64_t m_nPendingRows = 0;
    measure_map m_mapMeasures;
    attr_map m_mapAttrs;
    std::vector<acct*> m_vecStageKeys;
    double m_dWrittenCost = 0.0;
    unsigned long m_nRevenueCol = 0;
    unsigned long m_nSoldQtyCol = 0;
    unsigned long m_nOutputQtyCol = 0;
    unsigned long m_nUserTdqCol = 0;
    unsigned long m_nUserOutputQtyCol = 0;
    unsigned long m_nTdqCol = 0;
    // The path-count memo by account slot (item_index); below 0: not known.
    std::vector<double> m_vecPathCounts;
    double m_dTotalFactRowCount = 0.0;

private:
    // One account on the walk's stack.
    struct walk_frame {
        acct* node;
        ce* next;       // the next out-flow to take
        double share;   // the share that reached node
        double rows;    // the paths found below node so far
        acct* kept;     // the stage slot's account before node entered it
        short stage;    // node's stage index; -1 for none
        bool bypass;    // node was reached over a cyclic flow: only its non-cyclic flows count
    };

    // The arrival at x with share s: a path row at OMEGA, nothing for a suppressed zero share,
    // the memo when counting; true with the rows then. Otherwise x's frame is pushed.
    bool arrive(CFactWriter* w, double amount, acct* x, double s, double& rows);
    void push_frame(CFactWriter* w, acct* x, double s, bool bypass);
    void remember_paths(const acct* a, double rows);
    void enter_stage(CFactWriter* w, walk_frame& f);
    void leave_stage(CFactWriter* w, const walk_frame& f);
    double path_row(CFactWriter* w, double amount, double share);

    std::vector<walk_frame> m_vecWalk;
    unsigned long m_nCostCol = 0;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_DB_WRITER_H

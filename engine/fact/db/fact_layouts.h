// The three layouts of a fact table, each a writer of db_writer.h:
//
//   db_stg_writer     stage-only facts: one key column "Stage<c>" per stage, holding the id of
//                     the stage's account on the path; after the facts the dimension usage table
//                     (the name + "Dim") and the attribute usage table (the name + "Attr").
//   db_rc_stg_writer  the same layout for single-stage contribution results.
//   db_stgdim_writer  stage and dimension facts: one key column "S<c>Dim<d>" per stage and
//                     reported dimension, holding the id of the account's member.
//
// c is the stage's column number (stage.h), d the dimension's id. Every table starts with
// PeriodId and ScenarioId, then the keys, the measures Cost, OutputQuantity, Revenue,
// SoldQuantity, UserTotalDriverQuantity, UserOutputQuantity, one "Attribute<id>" column per
// numeric attribute of the model, and TotalDriverQuantity, which completing the new table adds.
//
// A stage-only table named "M", at least three digits and the layout's suffix (any case) is a
// standard table: it gets one key column per stage member of the staging level and the ready
// flag; any other name is a user table with a key column per requested stage.
//
// The stage dimension itself is never a reported dimension of the stage+dimension layout: its
// member is the stage, which the stage-only layouts report, and its id (-1) would make a column
// name that no database takes.
#ifndef ORVIK_ENGINE_FACT_DB_FACT_LAYOUTS_H
#define ORVIK_ENGINE_FACT_DB_FACT_LAYOUTS_H

#include "engine/fact/db/db_writer.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace zeltMSCV2 {

class db_stg_writer : public db_writer {
public:
    db_stg_writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify) : db_writer(m, cmd, notify) {}

    // The request's table name; when it is empty "M<model id><suffix>".
    std::wstring fact_table() override;
    std::wstring desc() override { return L"Process fact table - stage only"; }
    std::wstring xml_format() override { return L"MSCStageAccount"; }
    std::wstring conn_str_out() override;
    void create_fact_table(const std::wstring& table) override;
    void create_fact_col_maps(const std::wstring& table) override;
    void append_fact_stg_cols(CALCSTL::StringStream& list) override;
    // The usage tables and the ready flag.
    void on_post_fact_write() override;
    // The account's id into the stage's key column; nothing without a writer, for a negative
    // stage or a stage without a column.
    void write_acct_key(CFactWriter* w, acct* a, short stage) override;
    void clear_acct_key(CFactWriter* w, acct* a, short stage) override;
    void clear_all_keys(CFactWriter* w) override;
    virtual std::wstring std_name_suffix() { return L"_Contribution"; }
    // The key columns of a standard table: the stage members of the staging level (the modules
    // less the four that are no stage).
    virtual short stage_cnt();

    bool is_std_fact_table(const std::wstring& name);
    void write_dims();
    void write_dim_usage();
    void write_attr_usage();
    void write_ready_flag();

    // Stage index to key column ordinal, one entry per user stage.
    const std::map<short, long>& stage_map() const { return m_mapStages; }

private:
    // The usage rows per stage column: dimension or attribute ids.
    using usage = std::map<short, std::set<long>>;
    // What ids gives for each account of a stage (but ALPHA and OMEGA), by stage column.
    usage staged_usage(const std::function<void(const acct*, std::set<long>&)>& ids);
    // Writes the rows into the usage table.
    void write_usage(const std::wstring& table, const usage& rows, const wchar_t* idColumn);
    long stage_column(short stage) const;

    std::map<short, long> m_mapStages;
    std::set<long> m_setStageCols;
};

class db_rc_stg_writer final : public db_stg_writer {
public:
    using db_stg_writer::db_stg_writer;

    std::wstring desc() override { return L"Process RC fact table - stage only"; }
    std::wstring xml_format() override { return L"RCStageAccount"; }
    std::wstring std_name_suffix() override { return L"_ContribRes"; }
    short stage_cnt() override { return 2; }
};

class db_stgdim_writer final : public db_writer {
public:
    db_stgdim_writer(model& m, xmlcmd& cmd, NotifyMSCV2& notify) : db_writer(m, cmd, notify) {}

    // Always the request's name.
    std::wstring fact_table() override;
    std::wstring desc() override { return L"Process fact table - stage+dim"; }
    std::wstring xml_format() override { return L"StageDim"; }
    std::wstring conn_str_out() override;
    void create_fact_table(const std::wstring& table) override;
    // Also stores each key column's ordinal in the stage filter's dimension filter.
    void create_fact_col_maps(const std::wstring& table) override;
    void append_fact_stg_cols(CALCSTL::StringStream& list) override;
    // The account's member ids into the stage's key columns.
    void write_acct_key(CFactWriter* w, acct* a, short stage) override;
    // The keys to 1 (the None member) when the request asks for it, else to NULL.
    void clear_acct_key(CFactWriter* w, acct* a, short stage) override;
    void clear_all_keys(CFactWriter* w) override;
    std::wstring std_name_suffix() { return L"_Contribution"; }

    // "S<c>Dim<d>" of a stage and a dimension of its filter.
    std::string stg_dim_col(short stage, const dim* d) const;
    // Finds the key column named as column i of the open rowset and stores its ordinal.
    bool getStgDim(unsigned long i);

private:
    // Whether a dimension of a stage's filter has a key column.
    bool is_key_dim(const dim* d) const;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_FACT_LAYOUTS_H

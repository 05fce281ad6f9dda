// Stage filters: through which stages a cost path is reported and in which order, into which
// fact-table stage column each stage writes, which account of a stage becomes its key, and which
// dimensions (and members) each stage reports. They are built from the request's stage
// definitions against the loaded model: Start (position 0), the accepted user stages (1 to k in
// the request's order) and Finish (k + 1).
//
// The stages are the members of the stage dimension "Module" at the stage level: the modules
// (level 1) when the dimension has no deeper members, else the level-2 members below them.
#ifndef ORVIK_ENGINE_FACT_MODEL_STAGE_H
#define ORVIK_ENGINE_FACT_MODEL_STAGE_H

#include "engine/fact/model/dim.h"

#include <map>
#include <set>
#include <vector>

namespace zeltMSCV2 {

class acct;
class model;
class xmlcmd;

// One member of a dimension filter.
struct mem_filter {
    dmem* mem;
};

// One dimension reported for a stage.
struct dim_filter {
    dim* d;
    long index;       // the dimension's position in the stage's module
    int column = -1;  // the fact-table column, set by the stage+dimension writer
    short level;      // the member level limit; 1000 for none
    std::vector<mem_filter> members; // empty: every member
};

// A stage's dimensions in the order of its module's dimension list.
struct dim_order {
    const mmem* module = nullptr;
    bool operator()(const dim* a, const dim* b) const { return module->index_of(a) < module->index_of(b); }
};

struct stage_filter {
    smem* stage;
    short index;       // 0 Start, 1 .. k the user stages, k + 1 Finish
    short column;      // the fact-table stage column
    int overwrite_key; // 1: each account of the stage met on a path replaces the key; 0: the first keeps it
    std::map<dim*, dim_filter, dim_order> dims;
};

// Stage members by identity.
struct smem_less {
    bool operator()(const smem* a, const smem* b) const { return a->item_index() < b->item_index(); }
};

// Stage members by name, ignoring case.
struct StgNameCompare {
    bool operator()(const smem* a, const smem* b) const;
};

// The plain holder of a run's stage filters (read-only once built).
class stage_base {
public:
    using stage_map = std::map<smem*, stage_filter, smem_less>;

    // The flag is not used.
    stage_base(model& m, const bool);
    stage_base(const stage_base&) = delete;
    stage_base& operator=(const stage_base&) = delete;

    // The user stages plus Start and Finish.
    short stage_count() const { return static_cast<short>(stages.size()); }
    short num_user_stages() const { return static_cast<short>(stage_count() - 2); }
    // 1 when the stages are the modules, else 2.
    short stage_level() const;
    // The filter at stage position i (0 .. stage_count() - 1).
    stage_filter& filter(const short i) { return *by_index.at(static_cast<size_t>(i)); }
    const stage_filter& filter(const short i) const { return *by_index.at(static_cast<size_t>(i)); }
    // Whether the account's stage member has a filter; filter(acct) needs one.
    bool has_filter(const acct* a) const;
    stage_filter& filter(const acct* a);
    const stage_filter& filter(const acct* a) const;
    // The stage position of the account's stage; -1 for none or no account.
    short stage_idx_reduce(const acct* a) const;
    // The account's place in the model's stage numbering: 0 for ALPHA, stage_count() - 1 for
    // OMEGA, else the level ordinal of its stage member (plus 1 at level 2); -1 for an account
    // whose stage member is not at the stage level or has no filter.
    short stage_idx_norm(const acct* a, const model* m) const;
    // Whether the account's stage member is the last user stage.
    bool in_last_stage(const acct* a) const;
    // The account's stage member at the stage level.
    smem* stage_of(const acct* a) const;

    model& get_model() const { return m_model; }

    stage_map stages;
    std::vector<stage_filter*> by_index;
    smem* last_stage = nullptr;

protected:
    model& m_model;
};

// The stage filters of a request.
class stage_msc : public stage_base {
public:
    // Translates the request's stages (throws algo_invalid_arg 3300 after reporting every
    // error), then numbers the stage columns.
    stage_msc(model& m, xmlcmd& cmd, const bool flag);

    virtual void translate_filter(xmlcmd& cmd, const bool);
    void define_stg_colnum();
    // Collects the members at the stage level at or below member.
    void get_stgs_by_name(smem* member, std::set<smem*, StgNameCompare>& found);
};

// Fills the filter's dimensions with every dimension of its stage's module, each unlimited.
void add_all_dims(model& m, stage_filter& entry);

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_STAGE_H

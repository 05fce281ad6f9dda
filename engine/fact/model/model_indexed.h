// The reduction's working view of a fact-engine model: an index of the edges by source and
// destination, the graph edits out of which the reduction is built, the growth tests that keep
// those edits within the assignment storage the model's cache already reserved, and the
// reduction's steps themselves.
//
// Index discipline: an account's entry is built on first need from its out-list (of several
// parallel edges the first found is indexed); every edge created here from an indexed source is
// entered, every edge removed here is first taken out; removing an account also drops its own
// entry and the entries of its in-edges, so the index never holds a deleted item.
//
// Amounts are compared at 8 significant digits: a value "snapped to v" becomes v when close to
// it; an amount "reduced by p" becomes 0 when close to p, else it is lowered by p.
#ifndef ORVIK_ENGINE_FACT_MODEL_MODEL_INDEXED_H
#define ORVIK_ENGINE_FACT_MODEL_MODEL_INDEXED_H

#include "engine/fact/model/cycle.h"
#include "engine/fact/model/stage.h"

#include <map>
#include <span>
#include <vector>

namespace zeltMSCV2 {

class model;
class xmlcmd;
class model_indexed;

// One step of the reduction pipeline.
struct reduction_step {
    const char* name;
    void (*run)(model_indexed&);
};

class model_indexed {
public:
    using dst_index = std::map<acct*, ce*, acct_less>;
    using edge_index = std::map<acct*, dst_index, acct_less>;

    // Builds its own stage filters; with index_all, indexes every account at once.
    model_indexed(model& m, xmlcmd& cmd, long& next_id, const bool index_all);
    model_indexed(const model_indexed&) = delete;
    model_indexed& operator=(const model_indexed&) = delete;

    // ---- index -------------------------------------------------------------------------------
    // The account's entry, built from its out-list when missing.
    dst_index& get(acct* a);
    // The indexed edge from src to dst, or none.
    ce* find(acct* src, acct* dst);
    bool indexed(const acct* a) const { return m_index.find(a) != m_index.end(); }
    // With create, makes sure the account has an entry; then enters each out-edge whose
    // destination is not in the entry yet (nothing for an account without an entry).
    void reindex(acct* a, bool create);
    // Enters the edge when its source is indexed and has no edge to its destination yet.
    void reindex(ce* e);
    // The model's repairs (every account on a path from ALPHA to OMEGA), then the new edges of
    // ALPHA and into OMEGA entered.
    void linkOrphanedAcctsAndReindex();
    void clear_index() { m_index.clear(); }
    const edge_index& index() const { return m_index; }

    // ---- edits -------------------------------------------------------------------------------
    // A new edge (an entered-cost edge from ALPHA, else an assignment), entered when src is
    // indexed.
    ce* add(acct* src, acct* dst, const double& amount);
    // A new account like `like` (stage, reference text, members) with the next free id negated.
    acct* add(acct* like, const double& cost);
    void erase(ce* e);
    // Deletes the account; with reconnect its in-flow is first passed to its destinations in
    // proportion to its out-flow.
    void erase(acct* a, const bool reconnect);
    // Folds other into into: edges, cost, measures and attribute values.
    void merge(acct* into, acct* other);
    // Folds b into a when both join the same two accounts.
    void merge(ce* a, ce* b);
    void reindex_and_merge(acct* a);
    void merge_dup_ce(acct* a);
    // The part of second's flow that first carries: first's amount x second's amount / the cost
    // of first's destination.
    double reroute_flow(ce* first, ce* second, acct* x);
    // Moves the edge's flow past `through` (its destination or its source) and empties it;
    // with adjust, lowers that account's cost. Returns the amount moved.
    double reroute(ce* e, acct* through, const bool adjust);
    double reroute(ce* first, ce* second, acct* x);
    // reroute(e, through, true), then deletes the edge.
    void move(ce*& e, acct* through);
    // Removes dead ends: accounts without in-edges, and accounts without out-edges (linked to
    // OMEGA instead when asked and their in-flow is not zero).
    void acct_cleanup(const bool link_to_omega);
    void balance_in_out_costs();

    // ---- growth tests ------------------------------------------------------------------------
    static unsigned long growth_rate_limit() { return 10; }
    // True for accounts so large that the growth tests answer "not exceeded" at once.
    bool within_simple_growth_limit(acct* a);
    // Whether removing the account with reconnection would need more new assignments than the
    // cache has free; pending carries the count of earlier removals of the same walk.
    bool expansion_threshold_exceeded(acct* a, unsigned long& pending, bool early);
    // The same for moving the edge past `through`.
    bool expansion_threshold_exceeded(ce* e, acct* through, const unsigned long pass, unsigned long& pending);

    // ---- the reduction -----------------------------------------------------------------------
    // The pipeline's steps in their order.
    static std::span<const reduction_step> msc_steps();
    void msc();
    // An ordering that the pipeline does not run.
    void organization();
    void remove_zero_costs();
    void remove_no_stage_acct();
    void verify_stage_order_matches_flow();
    void log_unreduced();
    // The account's intersection coarsened to its stage's dimension filters; true when the
    // account has it already.
    bool get_reduced_dimint(acct* a, std::vector<dmem*>& reduced);
    void reduce_intersections();
    void merge_dst_intersections();
    void merge_src_intersections();
    void normalize_flow_by_stage();
    void reroute(std::vector<ce*>& edges, const unsigned long pass);
    void normalize_by_stage_cycle();
    // The account past which the normalization moves an edge inside a stage, or touching an
    // account outside every stage; null for an edge between two different stages.
    acct* AccountToPass(ce* e);

    // ---- engine-log lines --------------------------------------------------------------------
    void log(acct* a);
    void log_src(acct* a);
    void log_dst(acct* a);
    void log_last_stage_accts();

    stage_msc& stages() { return m_oStages; }
    model& get_model() { return m_model; }

private:
    // Takes the edge out of its source's entry when it is the indexed one.
    void Unindex(ce* e);
    // Adds the amount to the indexed edge from s to t, else to a new edge (from an account to
    // itself only with self).
    void GrowOrAdd(acct* s, acct* t, double amount, bool self);
    // Deletes the account after taking it and its edges out of the index.
    void Drop(acct* a);

    model& m_model;
    xmlcmd& m_cmd;
    stage_msc m_oStages;
    long& m_nNextId;
    edge_index m_index;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_MODEL_INDEXED_H

/*
 * Runs the multi-stage reduction. reduce only holds the run's model, request, notifier, stage
 * filters and next free account id. reduce_msc::execute checks for user stages, then hands the
 * model to model_indexed, whose msc() runs the reduction steps. The two helpers read the model
 * without changing its edges: one adds edge amounts into per-stage positions, the other groups
 * stages by attribute into a local map that is dropped on return.
 */
#include "engine/fact/model/reduce.h"

#include "engine/fact/model/model.h"
#include "engine/fact/model/model_indexed.h"
#include "engine/fact/model/stage.h"
#include "engine/fact/request/algo_except.h"
#include "engine/foundation/log.h"

#include <map>
#include <set>

namespace zeltMSCV2 {

namespace {

constexpr int kNoUserStages = 3287;

} // namespace

reduce::reduce(model& m, xmlcmd& cmd, NotifyMSCV2& notify, stage_base& stages, const long next_id)
    : m_model(m), m_cmd(cmd), m_notify(notify), m_stages(stages), m_nNextId(next_id)
{
}

reduce_msc::reduce_msc(model& m, xmlcmd& cmd, NotifyMSCV2& notify, stage_msc& stages, const long next_id)
    : reduce(m, cmd, notify, stages, next_id)
{
}

void reduce_msc::execute()
{
    CBenchmark scope("Reduce model - Multi-Stage Contribution");
    scope.SetCount(static_cast<double>(m_model.acct_cnt() + m_model.asgn_cnt() + m_model.cee_cnt()), "acct & ce");
    if (m_stages.num_user_stages() == 0)
        throw algo_domain_error(kNoUserStages);
    model_indexed indexed(m_model, m_cmd, m_nNextId, false);
    indexed.msc();
}

void reduce_msc::accum_stage_costs(model* m, acct* a, std::vector<double>& costs)
{
    // Adds amount at positions from + 1 through to, and adds nothing when to <= from; positions
    // outside costs are skipped. For an edge of 5 from stage 1 to stage 3, the two calls below add
    // +5 to costs[2] and costs[3]. For an edge from 3 back to 1, they add -5 to both.
    auto add = [&costs](short from, short to, double amount) {
        for (short k = static_cast<short>(from + 1); k <= to; ++k)
            if (k >= 0 && static_cast<size_t>(k) < costs.size())
                costs[static_cast<size_t>(k)] += amount;
    };
    struct Frame {
        acct* a;
        ce* next;
        short stage;
    };
    const unsigned long pass = m->VisitPass();
    std::vector<Frame> stack{{a, a->first_out(), m_stages.stage_idx_norm(a, m)}};
    while (!stack.empty()) {
        // f refers into the stack, so its next edge is stored at 151 before the push_back at 158
        // can reallocate the vector.
        Frame& f = stack.back();
        ce* e = f.next;
        if (!e) {
            stack.pop_back();
            continue;
        }
        f.next = e->next_out();
        acct* to = e->dst();
        const short i = f.stage;
        const short j = m_stages.stage_idx_norm(to, m);
        add(i, j, e->amount());
        add(j, i, -e->amount());
        // Stages of -1 (no stage) fall out of add's k >= 0 check, so such an edge changes nothing.
        if (to->visit(pass) == to->in_count())
            stack.push_back({to, to->first_out(), j});
    }
}

void reduce_msc::mult_stg_attr_scan(model* m)
{
    std::map<const attr*, std::set<short>> stages;
    for (attr_assoc* v : m->attr_assocs())
        stages[v->attribute()].insert(m_stages.stage_idx_reduce(v->account()));
}

} // namespace zeltMSCV2

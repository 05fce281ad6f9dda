// The steps of the reduction pipeline: cycle removal, zero-cost removal, removal of accounts
// outside every stage, the stage-order check, intersection reduction, the merge walks, the
// stage-flow normalization and the closing log.
#include "engine/fact/model/model.h"
#include "engine/fact/model/model_indexed.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/log.h"

#include <cmath>
#include <set>
#include <string>

namespace zeltMSCV2 {

namespace {

// Accounts by stage rank, then identity.
struct RankAcctLess {
    // Orders the merge walks' work sets. The destination walk takes the lowest rank first and the
    // source walk takes the highest; item_index breaks ties between accounts of equal rank.
    bool operator()(const acct* a, const acct* b) const
    {
        if (a->rank() != b->rank())
            return a->rank() < b->rank();
        return a->item_index() < b->item_index();
    }
};

// Ranks are recomputed before each pair of merge walks, because those walks order their work by
// rank and the steps before them change the accounts.
void AssignRanks(model_indexed& mi) { mi.get_model().assign_stg_rank(); }

// msc() runs these in table order. Cycles go before anything ranks or walks the flow. Accounts
// outside the stages are removed again after normalization, and the indexes are cleared last.
const reduction_step kMscSteps[] = {
    {"remove cycles", [](model_indexed& mi) { mi.get_model().cycles().remove_cycles(); }},
    {"assign ranks", AssignRanks},
    {"remove zero costs", [](model_indexed& mi) { mi.remove_zero_costs(); }},
    {"remove accounts outside the stages", [](model_indexed& mi) { mi.remove_no_stage_acct(); }},
    {"verify stage order", [](model_indexed& mi) { mi.verify_stage_order_matches_flow(); }},
    {"reduce intersections", [](model_indexed& mi) { mi.reduce_intersections(); }},
    {"assign ranks", AssignRanks},
    {"merge destination intersections", [](model_indexed& mi) { mi.merge_dst_intersections(); }},
    {"merge source intersections", [](model_indexed& mi) { mi.merge_src_intersections(); }},
    {"normalize stage flow", [](model_indexed& mi) { mi.normalize_flow_by_stage(); }},
    {"assign ranks", AssignRanks},
    {"merge destination intersections", [](model_indexed& mi) { mi.merge_dst_intersections(); }},
    {"merge source intersections", [](model_indexed& mi) { mi.merge_src_intersections(); }},
    {"remove accounts outside the stages", [](model_indexed& mi) { mi.remove_no_stage_acct(); }},
    {"log unreduced", [](model_indexed& mi) { mi.log_unreduced(); }},
    {"clear indexes",
     [](model_indexed& mi) {
         CBenchmark scope("Clear indexes", true);
         mi.clear_index();
     }},
};

// The edge's ends lie in two different stages.
bool BetweenStages(short from, short to) { return from >= 0 && to >= 0 && from != to; }

} // namespace

std::span<const reduction_step> model_indexed::msc_steps() { return kMscSteps; }

void model_indexed::msc()
{
    CBenchmark scope("Reduce model - MSCv3");
    for (const reduction_step& step : msc_steps())
        step.run(*this);
}

void model_indexed::organization()
{
    remove_zero_costs();
    normalize_by_stage_cycle();
    acct_cleanup(false);
}

// ---- pipeline steps --------------------------------------------------------------------------

void model_indexed::remove_zero_costs()
{
    // Does nothing unless the request asks for zero costs to be suppressed.
    if (!m_cmd.suppressZeroCosts())
        return;
    CBenchmark scope("Remove zero-cost items");
    // The model's alpha_omega edge is kept even at zero amount.
    ce* kept = m_model.alpha_omega();
    for (ce_e* e : m_model.cees())
        if (e != kept && e->amount() == 0.0)
            erase(e);
    for (asgn* e : m_model.asgns())
        if (e->amount() == 0.0)
            erase(e);
    // Erasing edges can leave accounts unlinked, so they are cleaned up and the model is relinked
    // and reindexed.
    acct_cleanup(true);
    linkOrphanedAcctsAndReindex();
}

void model_indexed::remove_no_stage_acct()
{
    CBenchmark scope("Remove accts not in a stage");
    for (acct* a : m_model.accts()) {
        execute_statusMSCV2::check_for_cancel();
        // ALPHA, OMEGA and every account with a stage position stay. An account whose expansion
        // would pass the threshold also stays; its pending count is discarded.
        if (a == m_model.alpha() || a == m_model.omega() || m_oStages.stage_idx_reduce(a) >= 0)
            continue;
        unsigned long pending = 0;
        if (!expansion_threshold_exceeded(a, pending, true))
            erase(a, true);
    }
}

void model_indexed::verify_stage_order_matches_flow()
{
    struct StgHiLow {
        smem* stage = nullptr;
        unsigned long earlier = 0;
        unsigned long later = 0;
        std::set<short> earlier_stages;
        std::set<short> later_stages;
    };
    std::map<short, StgHiLow> records;
    for (asgn* e : m_model.asgns()) {
        // Only edges between two user or system stages at different normalized positions are
        // counted; edges from ALPHA or into OMEGA are skipped.
        if (e->src() == m_model.alpha() || e->dst() == m_model.omega())
            continue;
        const short s = m_oStages.stage_idx_norm(e->src(), &m_model);
        const short d = m_oStages.stage_idx_norm(e->dst(), &m_model);
        if (s < 0 || d < 0 || s == d)
            continue;
        // Records are keyed by the source's normalized stage. The stage member comes from the
        // first such edge's source filter.
        StgHiLow& record = records[s];
        if (!record.stage)
            record.stage = m_oStages.filter(e->src()).stage;
        if (s < d) {
            ++record.later;
            record.later_stages.insert(d);
        } else {
            ++record.earlier;
            record.earlier_stages.insert(d);
        }
    }
    // Names only stages that are themselves a key in records, in stage order, and gives "(none)"
    // when none is found.
    auto list = [&records](const std::set<short>& stages) {
        std::wstring text;
        for (short s : stages) {
            const auto found = records.find(s);
            if (found == records.end())
                continue;
            if (!text.empty())
                text += L", ";
            text += L"'" + found->second.stage->name() + L"'";
        }
        return text.empty() ? std::wstring(L"(none)") : text;
    };
    if (records.empty())
        return;
    const auto last = std::prev(records.end());
    // Every record except the one with the highest source stage is checked. A stage with 5 edges
    // back to earlier stages and 3 forward is reported; one with 3 back and 3 forward is not.
    for (auto it = records.begin(); it != last; ++it) {
        const StgHiLow& record = it->second;
        if (record.earlier > record.later)
            m_cmd.StageNameOrderNotSameAsFlow(record.stage->name(), record.earlier, record.later,
                                              list(record.earlier_stages), list(record.later_stages));
    }
}

void model_indexed::log_unreduced()
{
    CBenchmark scope("Identify Unreduction");
    int exceeding = 0;
    double pendingSum = 0.0;
    for (acct* a : m_model.accts()) {
        unsigned long pending = 0;
        if (expansion_threshold_exceeded(a, pending, false)) {
            ++exceeding;
            pendingSum += static_cast<double>(pending);
        }
    }
    // The memory estimate for the pending assignments; multiplying by 2^-30 turns bytes into GiB
    // for the log line.
    const double bytes =
        static_cast<double>(m_model.get_cache().memory_req(model::kAsgn, static_cast<unsigned long>(pendingSum)));
    const char* indent = g_log.IndentStr();
    g_log.printf("%sNumber of accts that exceed expansion threshold: %i, %4.0f asgn in %3.1fGB to be created\n",
                 indent, exceeding, pendingSum, bytes * std::ldexp(1.0, -30));
    // Counts assignments whose destination lies in an earlier stage than their source, both ends
    // having a stage.
    int prior = 0;
    for (asgn* e : m_model.asgns()) {
        const short s = m_oStages.stage_idx_reduce(e->src());
        const short d = m_oStages.stage_idx_reduce(e->dst());
        if (s >= 0 && d >= 0 && d < s)
            ++prior;
    }
    g_log.printf("%sNumber of asgn to prior stage in reduced model: %i\n", indent, prior);
    g_log.printf("%sTotal accts: %i\n", indent, static_cast<int>(m_model.acct_cnt()));
    g_log.printf("%sTotal asgns: %i\n", indent, static_cast<int>(m_model.asgn_cnt()));
}

// ---- intersections ---------------------------------------------------------------------------

bool model_indexed::get_reduced_dimint(acct* a, std::vector<dmem*>& reduced)
{
    const intersection& links = a->get_intersection();
    smem* s = links.stage(m_oStages.stage_level());
    const mmem* m = s->module();
    // The reduced intersection starts as the stage member at position 0 with every other dimension
    // of the module set to its none member.
    reduced.assign(1, s);
    for (size_t i = 1; i < m->size(); ++i)
        reduced.push_back((*m)[i]->none());
    // Without a filter, false makes the caller rewrite the account to that stage-and-none
    // intersection.
    if (!m_oStages.has_filter(a))
        return false;
    const stage_filter& f = m_oStages.filter(a);
    // Starts false when some module dimension has no filter entry, since that dimension stays at
    // none.
    bool same = m->size() == f.dims.size() + 1;
    for (const auto& [d, df] : f.dims) {
        const auto c = static_cast<size_t>(df.index);
        dmem* x = links.link(c).member();
        dmem* r = x->ancestor(df.level);
        if (!df.members.empty()) {
            bool inside = false;
            for (const mem_filter& mf : df.members)
                inside = inside || x->is_ancestor_of(mf.mem) || x->is_child_of(mf.mem, df.level);
            if (!inside)
                r = x->dimension()->none();
        }
        reduced[c] = r;
        same = same && r == x;
    }
    return same;
}

void model_indexed::reduce_intersections()
{
    CBenchmark scope("Intersection reduction");
    execute_statusMSCV2::check_for_cancel();
    std::vector<dmem*> reduced;
    for (acct* a : m_model.accts()) {
        // The result is true when nothing would change, and such accounts are skipped; otherwise
        // only positions that differ are set.
        if (a == m_model.alpha() || a == m_model.omega() || get_reduced_dimint(a, reduced))
            continue;
        for (size_t i = 0; i < reduced.size(); ++i)
            if (a->get_intersection().link(i).member() != reduced[i])
                a->set_dmem(reduced[i], i);
    }
}

namespace {

// One merge walk: from the start, the neighbours on one side that hang off the current account
// alone are merged when their intersections are equal; the walk goes on from the survivors.
template <class Take, class Candidates>
void MergeWalk(model_indexed& mi, acct* start, Take take, Candidates candidates)
{
    // take picks which end of the rank order the walk continues from.
    std::set<acct*, RankAcctLess> work{start};
    while (!work.empty()) {
        const auto current = take(work);
        acct* a = *current;
        work.erase(current);
        if (!item::is_valid_item(a)) {
            g_log.printf("\nInvalid acct[%i]", static_cast<int>(a->id()));
            continue;
        }
        // lessAcctDimInt puts accounts with equal intersections next to each other, so each run of
        // equals is merged into its first member.
        std::multiset<acct*, lessAcctDimInt> kids;
        candidates(a, kids);
        while (!kids.empty()) {
            acct* f = *kids.begin();
            auto it = kids.erase(kids.begin());
            // Each equal kid g is merged into f, g leaves the work set and f enters it. Only
            // accounts that absorbed another are walked on from. With kids A1, A2 and B where A1
            // equals A2, A2 merges into A1 and A1 is queued, while B is dropped.
            while (it != kids.end() && lessAcctDimInt::equal(f, *it)) {
                acct* g = *it;
                it = kids.erase(it);
                work.erase(g);
                work.insert(f);
                mi.merge(f, g);
            }
        }
    }
}

} // namespace

void model_indexed::merge_dst_intersections()
{
    CBenchmark scope("Merge dst intersections");
    MergeWalk(
        *this, m_model.alpha(), [](auto& work) { return work.begin(); },
        [](acct* a, std::multiset<acct*, lessAcctDimInt>& kids) {
            for (ce* e = a->first_out(); e; e = e->next_out())
                if (e->dst() != a && e->dst()->in_count() == 1)
                    kids.insert(e->dst());
        });
}

void model_indexed::merge_src_intersections()
{
    CBenchmark scope("Merge src intersections");
    MergeWalk(
        *this, m_model.omega(), [](auto& work) { return std::prev(work.end()); },
        [](acct* a, std::multiset<acct*, lessAcctDimInt>& kids) {
            for (ce* e = a->first_in(); e; e = e->next_in())
                if (e->src() != a && e->src()->out_count() == 1)
                    kids.insert(e->src());
        });
}

// ---- stage-flow normalization ----------------------------------------------------------------

acct* model_indexed::AccountToPass(ce* e)
{
    // Picks the account an edge's flow is passed through. Within one stage (including both without
    // one) this is the source when its filter overwrites the key, else the destination. Otherwise
    // it is whichever end lacks a stage. For two different stages it is null, and the edge is left
    // in place.
    acct* x = e->src();
    acct* y = e->dst();
    const short ix = m_oStages.stage_idx_reduce(x);
    const short iy = m_oStages.stage_idx_reduce(y);
    // filter(x) needs a stage, so the key is read only when x has a position.
    const int key = ix >= 0 ? m_oStages.filter(x).overwrite_key : 0;
    if (ix == iy)
        return key ? x : y;
    if (iy < 0)
        return y;
    if (ix < 0)
        return x;
    return nullptr;
}

void model_indexed::normalize_flow_by_stage()
{
    CBenchmark scope("Normalize stage flow");
    std::vector<ce*> batch;
    batch.reserve(10000);
    unsigned long pass = 1;
    unsigned long stable = 0;
    unsigned long lastAccts = 0;
    unsigned long lastAsgns = 0;
    double total = 0.0;
    // Passes repeat until one batches no edge or the account and assignment counts match the
    // previous pass four times in a row. With equal counts after passes 2 to 6, stable reaches 4
    // at pass 6 and the loop stops.
    for (;; ++pass) {
        execute_statusMSCV2::check_for_cancel();
        CBenchmark passScope("Pass " + std::to_string(pass));
        double passTotal = 0.0;
        for (acct* y : m_model.accts()) {
            // The pending count is shared by all in-edges of one account and starts again at 0 for
            // the next.
            unsigned long pending = 0;
            batch.clear();
            for (ce* e = y->first_in(); e; e = e->next_in()) {
                acct* through = AccountToPass(e);
                if (through && !expansion_threshold_exceeded(e, through, pass, pending))
                    batch.push_back(e);
            }
            reroute(batch, pass);
            passTotal += static_cast<double>(batch.size());
        }
        // Counts are taken before this pass's acct_cleanup, and both last counts start at 0.
        const unsigned long accts = m_model.acct_cnt();
        const unsigned long asgns = m_model.asgn_cnt();
        stable = accts == lastAccts && asgns == lastAsgns ? stable + 1 : 0;
        lastAccts = accts;
        lastAsgns = asgns;
        acct_cleanup(true);
        passScope.SetCount(passTotal, "asgn");
        total += passTotal;
        if (passTotal == 0.0 || stable >= 4)
            break;
    }
    linkOrphanedAcctsAndReindex();
    scope.SetCount(total, "asgn");
}

void model_indexed::reroute(std::vector<ce*>& edges, const unsigned long)
{
    // The pass-through account is found again per edge and the edge is skipped when there is none.
    // The pass argument is not used.
    for (ce* e : edges) {
        execute_statusMSCV2::check_for_cancel();
        if (acct* through = AccountToPass(e))
            reroute(e, through, true);
    }
    // Edges whose amount is 0 are erased unless they run between two stages.
    for (ce* e : edges) {
        execute_statusMSCV2::check_for_cancel();
        if (e->amount() != 0.0)
            continue;
        if (BetweenStages(m_oStages.stage_idx_reduce(e->src()), m_oStages.stage_idx_reduce(e->dst())))
            continue;
        erase(e);
    }
}

// Merges the two ends of the first assignment that joins distinct accounts with the same stage
// position and cycle key. The scan restarts from the first assignment after each merge, and the
// cycles are found again at the end.
void model_indexed::normalize_by_stage_cycle()
{
    CBenchmark scope("Normalize flow by stage+cycle");
    cycle& cycles = m_model.cycles();
    for (;;) {
        asgn* found = nullptr;
        for (asgn* e : m_model.asgns()) {
            acct* s = e->src();
            acct* d = e->dst();
            if (s != d && m_oStages.stage_idx_reduce(s) == m_oStages.stage_idx_reduce(d) &&
                cycles.find_cycle_key(s) == cycles.find_cycle_key(d)) {
                found = e;
                break;
            }
        }
        if (!found)
            break;
        execute_statusMSCV2::check_for_cancel();
        merge(found->src(), found->dst());
    }
    cycles.clear();
    cycles.find_cycles(m_cmd, true);
}

} // namespace zeltMSCV2

/*
 * Builds and answers queries on a run's stage filters. stage_base maps each account to its stage
 * member at the stage level and looks up that member's filter. stage_msc's constructor first
 * translates the request's stage records into filters (Start at 0, accepted user stages 1 to k,
 * Finish at k + 1), fills the position table and the last user stage, and only then numbers the
 * stage columns, which needs the filters in place.
 */
#include "engine/fact/model/stage.h"

#include "engine/fact/model/model.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/string_util.h"

namespace zeltMSCV2 {

namespace {

constexpr long kFilterErrors = 3300;
constexpr short kNoLevelLimit = 1000;

// A stage member's place in the stage numbering: its level ordinal, plus 1 below level 1.
short NaturalIndex(const smem* m)
{
    // The member's level ordinal, plus 1 for members at level 2 or deeper: a level-2 member with
    // ordinal 3 gives 4.
    return static_cast<short>(m->level_ordinal() + (m->level() >= 2 ? 1 : 0));
}

stage_filter NewFilter(smem* stage, short index, int overwriteKey)
{
    // The column starts at the natural index, and the dimension map is ordered by the stage
    // module's dimension list.
    return stage_filter{stage, index, NaturalIndex(stage), overwriteKey,
                        std::map<dim*, dim_filter, dim_order>(dim_order{stage->module()})};
}

} // namespace

bool StgNameCompare::operator()(const smem* a, const smem* b) const
{
    return CompareNoCase(a->name(), b->name()) < 0;
}

// ---- stage_base ------------------------------------------------------------------------------

stage_base::stage_base(model& m, const bool) : m_model(m) {}

// Level 2 whenever the stage dimension's maximum level is anything other than 1.
short stage_base::stage_level() const { return m_model.stage_dim()->max_level() == 1 ? 1 : 2; }

smem* stage_base::stage_of(const acct* a) const { return a->get_intersection().stage(stage_level()); }

bool stage_base::has_filter(const acct* a) const { return stages.count(stage_of(a)) != 0; }

// at() throws std::out_of_range for a stage member with no filter, so has_filter is checked first
// where that can happen.
stage_filter& stage_base::filter(const acct* a) { return stages.at(stage_of(a)); }

const stage_filter& stage_base::filter(const acct* a) const { return stages.at(stage_of(a)); }

short stage_base::stage_idx_reduce(const acct* a) const
{
    if (!a)
        return -1;
    const auto found = stages.find(stage_of(a));
    return found == stages.end() ? -1 : found->second.index;
}

// Unlike stage_idx_reduce, this gives the natural index rather than the filter position. ALPHA and
// OMEGA take the ends whatever their stage member; with three user stages, OMEGA gives 4.
short stage_base::stage_idx_norm(const acct* a, const model* m) const
{
    if (!a)
        return -1;
    if (a == m->alpha())
        return 0;
    if (a == m->omega())
        return static_cast<short>(stage_count() - 1);
    smem* s = stage_of(a);
    if (s->level() != stage_level() || !stages.count(s))
        return -1;
    return NaturalIndex(s);
}

bool stage_base::in_last_stage(const acct* a) const { return last_stage && stage_of(a) == last_stage; }

// ---- stage_msc -------------------------------------------------------------------------------

stage_msc::stage_msc(model& m, xmlcmd& cmd, const bool flag) : stage_base(m, flag)
{
    translate_filter(cmd, flag);
    define_stg_colnum();
}

void stage_msc::translate_filter(xmlcmd& cmd, const bool)
{
    const short level = stage_level();
    int errors = 0;
    short k = 0;
    smem* start = m_model.module(model::eStart);
    smem* finish = m_model.module(model::eFinish);
    stages.emplace(start, NewFilter(start, 0, 0));
    std::vector<smem*> accepted;
    std::wstring previous;

    for (const user_stage_filter& record : cmd.user_filters()) {
        // A negative id means the stage is looked up by name.
        smem* s = record.id < 0 ? m_model.find_stage(record.name, level) : m_model.find_stage(record.id, level);
        if (!s) {
            cmd.StageNotFound(record.id, record.name);
            ++errors;
            continue;
        }
        // Finish is the system's last stage; a stage whose name another accepted stage has
        // (ignoring case) would share its stage column.
        bool duplicate = stages.count(s) != 0 || s == finish;
        for (const smem* other : accepted)
            duplicate = duplicate || CompareNoCase(other->name(), s->name()) == 0;
        if (duplicate) {
            cmd.DupStage(record.name);
            ++errors;
            continue;
        }
        // At level 2, each record's name must not sort before the last accepted stage's name,
        // ignoring case. "Beta" after "alpha" passes, while "Alpha" after "beta" is rejected.
        if (level == 2 && !accepted.empty() && CompareNoCase(record.name, previous) < 0) {
            cmd.StagesNotOrdered(record.name, previous);
            ++errors;
            continue;
        }
        ++k;
        stage_filter& entry = stages.emplace(s, NewFilter(s, k, record.key)).first->second;
        accepted.push_back(s);
        previous = s->name();

        const mmem* module = s->module();
        for (const user_dim_filter& dimRecord : record.dims) {
            dim* d = dimRecord.id <= 0 ? m_model.find_dim(dimRecord.name) : m_model.find_dim(dimRecord.id);
            if (!d) {
                cmd.DimNotFound(record.id, record.name, dimRecord.id, dimRecord.name);
                ++errors;
                continue;
            }
            const size_t position = module->index_of(d);
            // A dimension outside the stage's module is reported, but it is not counted as an
            // error and is left out of the filter.
            if (position >= module->size()) {
                cmd.DimNotInStage(record.id, record.name, dimRecord.name);
                continue;
            }
            // A negative request level means no level limit.
            dim_filter f{d, static_cast<long>(position), -1,
                         dimRecord.level < 0 ? kNoLevelLimit : dimRecord.level, {}};
            for (const user_mem_filter& memRecord : dimRecord.members) {
                dmem* m = memRecord.id <= 0 ? d->find_mem(memRecord.name, dimRecord.level)
                                            : d->find_mem(memRecord.id, dimRecord.level);
                if (m) {
                    f.members.push_back({m});
                } else {
                    cmd.MemNotInDim(memRecord.name, dimRecord.name);
                    ++errors;
                }
            }
            entry.dims.emplace(d, std::move(f));
        }
    }
    // Every record is checked first, so all errors are reported before the single throw.
    if (errors > 0) {
        stages.clear();
        throw algo_invalid_arg(kFilterErrors);
    }

    stages.emplace(finish, NewFilter(finish, static_cast<short>(k + 1), 1));
    // The position table points into the map; std::map nodes do not move as entries are added.
    by_index.assign(static_cast<size_t>(stage_count()), nullptr);
    for (auto& [s, entry] : stages) {
        by_index[static_cast<size_t>(entry.index)] = &entry;
        // A stage given no dimensions, Start and Finish included, reports every dimension of its
        // module.
        if (entry.dims.empty())
            add_all_dims(m_model, entry);
    }
    if (k > 0)
        last_stage = by_index[static_cast<size_t>(k)]->stage;
}

void stage_msc::define_stg_colnum()
{
    if (stage_level() == 1) {
        for (auto& [s, entry] : stages)
            entry.column = s->level_ordinal();
        return;
    }
    // At level 2, every stage-level member is sorted by name ignoring case and numbered from 1.
    // For members "b", "A" and "c", "A" gets 1, "b" 2 and "c" 3. Members whose names match
    // ignoring case share one entry.
    std::set<smem*, StgNameCompare> named;
    get_stgs_by_name(static_cast<smem*>(m_model.stage_dim()->root()), named);
    std::map<const smem*, short> numbers;
    short number = 0;
    for (smem* s : named)
        numbers[s] = ++number;
    for (short i = 1; i <= num_user_stages(); ++i) {
        stage_filter& entry = filter(i);
        const auto found = named.find(entry.stage);
        // A user stage not found here keeps its natural index; Start and Finish always keep
        // theirs.
        if (found != named.end())
            entry.column = numbers.at(*found);
    }
}

void stage_msc::get_stgs_by_name(smem* member, std::set<smem*, StgNameCompare>& found)
{
    const short level = stage_level();
    if (member->level() == level) {
        found.insert(member);
        return;
    }
    // The search stops at the stage level, so members below it are never collected.
    if (member->level() > level)
        return;
    for (dmem* c = member->first_child(); c; c = c->next_sibling())
        get_stgs_by_name(static_cast<smem*>(c), found);
}

void add_all_dims(model&, stage_filter& entry)
{
    const mmem* module = entry.stage->module();
    for (size_t i = 0; i < module->size(); ++i)
        entry.dims.emplace((*module)[i], dim_filter{(*module)[i], static_cast<long>(i), -1, kNoLevelLimit, {}});
}

} // namespace zeltMSCV2

/*
 * Stage schemes place each account or external unit of a contribution path on a stage: by its
 * module, by the top-level ancestor of its member in a stage dimension, or, in the two-stage
 * schemes, by its slot in the path. GatherAccountUsage records item ids per stage, and
 * GetDimensionsUsed then turns those ids into stage/dimension pairs taken from each item's
 * dimension-member vector. CPhysStageSummary measures depth in the allocation graph: discover_acct
 * seeds path counts, examine_ce carries stages and paths along a flow, ready_cycle merges a
 * cycle's members, and ready_acct counts a finished item per stage.
 */
#include "engine/model/stage_scheme.h"

#include "engine/foundation/log.h"
#include "engine/model/model.h"
#include "engine/model/parent_chain.h"

#include <algorithm>
#include <cmath>

// ---- CStageBase --------------------------------------------------------------------------------------

CStageBase::CStageBase(CModel& model, std::wstring baseTableName)
    : m_rModel(model), m_strBaseTableName(std::move(baseTableName))
{
}

bool CStageBase::IsDimUsed(short, long memberId) const
{
    // Member ids 0 and 1 do not count as a use of the dimension; the attribute scheme also
    // excludes its own stage dimension.
    return memberId > 1;
}

bool CStageBase::WriteMSCPath(const CMSCPath&) const
{
    return true;
}

bool CStageBase::WritePartialPath(const CAccount&, const CMSCPath&) const
{
    return false;
}

bool CStageBase::EvalContribFor(const CAccount&) const
{
    return false;
}

bool CStageBase::EvalContribFor(const CExternalUnit&) const
{
    return false;
}

const std::set<long>& CStageBase::GetLastStage() const
{
    static const std::set<long> none;
    // Returns a shared empty set when the scheme has no stages.
    return m_vecAccountsUsed.empty() ? none : m_vecAccountsUsed.back();
}

void CStageBase::SizeAccountsUsed()
{
    // Each concrete constructor calls this last, because a virtual NumStages called from a base
    // constructor would not reach the derived class.
    m_vecAccountsUsed.assign(NumStages(), std::set<long>());
}

void CStageBase::RecordUsage(short stage, long id)
{
    // Stages outside the sized range, including -1 for an item that no stage takes, are not
    // recorded.
    if (stage >= 0 && static_cast<std::size_t>(stage) < m_vecAccountsUsed.size())
        m_vecAccountsUsed[stage].insert(id);
}

void CStageBase::CollectDimensionsUsed(std::set<StageDim>& out, bool unitsOnSchemeStage) const
{
    const std::vector<long>& dimensions = m_rModel.m_vecDimensionIds;
    // Pairs the k-th member of the item's vector with the k-th dimension of the model, up to the
    // shorter of the two. For example, dimensions {7, 9}, members {5, 1} and stage 2 give only {2,
    // 7}.
    auto add = [&](const std::vector<long>& members, short stage) {
        const std::size_t count = std::min(members.size(), dimensions.size());
        for (std::size_t k = 0; k < count; ++k)
            if (IsDimUsed(static_cast<short>(k), members[k]))
                out.insert(StageDim{stage, dimensions[k]});
    };
    for (std::size_t s = 0; s < m_vecAccountsUsed.size(); ++s) {
        const short stage = static_cast<short>(s);
        for (long id : m_vecAccountsUsed[s]) {
            // An id is tried as an account first, then as an external unit; an id in neither map
            // adds nothing.
            if (const auto account = m_rModel.m_mapAccounts.find(id);
                account != m_rModel.m_mapAccounts.end()) {
                add(account->second.ParentIdVector(), stage);
            } else if (const auto unit = m_rModel.m_mapExtUnits.find(id);
                       unit != m_rModel.m_mapExtUnits.end()) {
                // With unitsOnSchemeStage set, a unit goes on the stage the scheme computes for it
                // with an empty path, not on the stage it was recorded under.
                add(unit->second.ParentIdVector(),
                    unitsOnSchemeStage ? Stage(unit->second, CMSCPath()) : stage);
            }
        }
    }
}

// ---- schemes with unique paths -----------------------------------------------------------------------

void CStageUniquePaths::GatherAccountUsage(const CMSCPath& path)
{
    for (long id : path.Accounts()) {
        // Id 0 is skipped. An id found in both maps counts as an account.
        if (id == 0)
            continue;
        if (const auto account = m_rModel.m_mapAccounts.find(id);
            account != m_rModel.m_mapAccounts.end())
            RecordUsage(Stage(account->second, path), id);
        else if (const auto unit = m_rModel.m_mapExtUnits.find(id);
                 unit != m_rModel.m_mapExtUnits.end())
            RecordUsage(Stage(unit->second, path), id);
    }
}

void CStageUniquePaths::GetDimensionsUsed(std::set<StageDim>& out) const
{
    CollectDimensionsUsed(out, true);
}

CStageModule::CStageModule(CModel& model) : CStageUniquePaths(model)
{
    SizeAccountsUsed();
}

short CStageModule::Stage(const CAccount& account, const CMSCPath&) const
{
    return static_cast<short>(account.ModuleId());
}

short CStageModule::Stage(const CExternalUnit& unit, const CMSCPath&) const
{
    return static_cast<short>(unit.ModuleId());
}

CStageAttribute::CStageAttribute(CModel& model, long stageDimensionId) : CStageUniquePaths(model)
{
    const std::vector<long>& dimensions = model.m_vecDimensionIds;
    const auto at = std::find(dimensions.begin(), dimensions.end(), stageDimensionId);
    // Left unchanged when the model does not hold the stage dimension.
    if (at != dimensions.end())
        m_nDimIndex = static_cast<long>(at - dimensions.begin());

    std::map<long, short> positions;   // stage definition id -> position; the first one wins
    for (std::size_t i = 0; i < model.m_vecStageDefs.size(); ++i)
        positions.emplace(model.m_vecStageDefs[i].m_nId, static_cast<short>(i));
    for (const auto& [key, member] : model.m_mapDimMembers) {
        if (member.DimensionId() != stageDimensionId)
            continue;
        // Each member of the stage dimension gets the position of its level-1 ancestor among the
        // stage definitions, or 0 when that ancestor is not a stage definition. For example, with
        // definitions 40 and 41, a member under 41 gets 1 and a member under 99 gets 0.
        const auto position = positions.find(FindAncestor(member, 1).Id());
        m_mapMemberStage[member.Id()] = position == positions.end() ? 0 : position->second;
    }
    SizeAccountsUsed();
}

const CDimMember& CStageAttribute::FindAncestor(const CDimMember& member, short level) const
{
    const DimMemberMap& members = m_rModel.m_mapDimMembers;
    const auto self = members.find(member.Id());
    // Starts from the map's own copy when the member is in the map, so the returned reference
    // refers into the map.
    const CDimMember& start = self == members.end() ? member : self->second;
    if (start.Level() <= level)
        return start;
    // Climbs while the parent is still below the level: a level-3 member passes its level-2 parent
    // and stops at the level-1 one. A chain that ends early returns the highest item reached.
    return ClimbParents(
        start, members, [](const CDimMember& current) { return current.ChainParentId(); },
        [level](const CDimMember& parent) { return parent.Level() > level; });
}

short CStageAttribute::StageOfMembers(const std::vector<long>& members) const
{
    // Returns -1 when the stage dimension's index falls outside the vector, when the member is 0
    // or 1, or when the member is not in the stage dimension.
    if (m_nDimIndex < 0 || static_cast<std::size_t>(m_nDimIndex) >= members.size())
        return -1;
    const long member = members[m_nDimIndex];
    if (member < 2)
        return -1;
    const auto stage = m_mapMemberStage.find(member);
    return stage == m_mapMemberStage.end() ? -1 : stage->second;
}

short CStageAttribute::Stage(const CAccount& account, const CMSCPath&) const
{
    return StageOfMembers(account.ParentIdVector());
}

short CStageAttribute::Stage(const CExternalUnit& unit, const CMSCPath&) const
{
    return StageOfMembers(unit.ParentIdVector());
}

short CStageAttribute::Stage(long value) const
{
    const std::vector<StageDef>& defs = m_rModel.m_vecStageDefs;
    // The first definition with the id wins, as in the constructor's positions map; returns -1
    // when no definition has it.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].m_nId == value)
            return static_cast<short>(i);
    return -1;
}

bool CStageAttribute::IsDimUsed(short position, long memberId) const
{
    return memberId > 1 && position != m_nDimIndex;
}

unsigned long CStageAttribute::NumStages() const
{
    return static_cast<unsigned long>(m_rModel.m_vecStageDefs.size());
}

// ---- the two-stage schemes ---------------------------------------------------------------------------

bool CStageDuplicatePaths::WriteMSCPath(const CMSCPath& path) const
{
    // A full path needs positive ids in both of its first two slots.
    return path.At(0) > 0 && path.At(1) > 0;
}

void CStageDuplicatePaths::GatherAccountUsage(const CMSCPath& path)
{
    const std::vector<long>& accounts = path.Accounts();
    // The slot index is the stage; ids of 0 or below are skipped.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i] > 0)
            RecordUsage(static_cast<short>(i), accounts[i]);
}

void CStageDuplicatePaths::GetDimensionsUsed(std::set<StageDim>& out) const
{
    CollectDimensionsUsed(out, false);
}

CStageRCModule::CStageRCModule(CModel& model, const std::set<EModule>& modules,
                               std::wstring baseTableName)
    : CStageDuplicatePaths(model, std::move(baseTableName)), m_setModules(modules),
      m_nMaxModule(modules.empty() ? 0 : *modules.rbegin())
{
    SizeAccountsUsed();
}

short CStageRCModule::Stage(const CAccount& account, const CMSCPath& path) const
{
    // Modules above the largest listed one take no stage. Any other module, listed or not, goes to
    // stage 1 when slot 0 of the path is filled and to stage 0 otherwise; for example, with
    // modules {1, 3}, an account of module 2 on a path with slot 0 set gives 1.
    if (account.ModuleId() > m_nMaxModule)
        return -1;
    return path.At(0) != 0 ? 1 : 0;
}

bool CStageRCModule::WritePartialPath(const CAccount& account, const CMSCPath& path) const
{
    return path.At(1) > 0 && m_setModules.count(account.ModuleId()) != 0;
}

bool CStageRCModule::EvalContribFor(const CAccount& account) const
{
    return m_setModules.count(account.ModuleId()) != 0;
}

bool CStageRCModule::EvalContribFor(const CExternalUnit& unit) const
{
    return m_setModules.count(unit.ModuleId()) != 0;
}

CStageRCAccount::CStageRCAccount(CModel& model, std::set<long> accounts,
                                 std::wstring baseTableName)
    : CStageDuplicatePaths(model, std::move(baseTableName)), m_setAccounts(std::move(accounts))
{
    SizeAccountsUsed();
}

short CStageRCAccount::Stage(const CAccount& account, const CMSCPath& path) const
{
    // With slot 0 empty, every account is on stage 0. Otherwise only listed accounts take stage 1,
    // and the rest get -1.
    if (path.At(0) == 0)
        return 0;
    return m_setAccounts.count(account.Id()) != 0 ? 1 : -1;
}

bool CStageRCAccount::WritePartialPath(const CAccount& account, const CMSCPath& path) const
{
    return m_setAccounts.count(account.Id()) != 0 && path.At(0) > 0;
}

bool CStageRCAccount::EvalContribFor(const CAccount& account) const
{
    return m_setAccounts.count(account.Id()) != 0;
}

bool CStageRCAccount::EvalContribFor(const CExternalUnit& unit) const
{
    return m_setAccounts.count(unit.Id()) != 0;
}

// ---- PhysStage ---------------------------------------------------------------------------------------

void PhysStage::UpdateModule(EModule module)
{
    if (m_nModule == -1)
        m_nModule = module;
}

PhysStage& PhysStage::operator+=(const PhysStage& other)
{
    m_dPaths += other.m_dPaths;
    // An item is at least one stage after each predecessor, and its module stage moves only for a
    // predecessor of the same module. For example, {model 2, module stage 0} += {model 3, module
    // stage 4} of the same module gives model 4, module stage 5.
    m_nModelStage = std::max<short>(m_nModelStage, static_cast<short>(other.m_nModelStage + 1));
    if (m_nModule == other.m_nModule)
        m_nModuleStage =
            std::max<short>(m_nModuleStage, static_cast<short>(other.m_nModuleStage + 1));
    return *this;
}

PhysStage& PhysStage::operator=(const PhysStage& other)
{
    // Assignment merges: it sets the module only when it is unset and keeps the larger stages, but
    // it overwrites the path count.
    if (m_nModule == -1)
        m_nModule = other.m_nModule;
    m_dPaths = other.m_dPaths;
    m_nModelStage = std::max(m_nModelStage, other.m_nModelStage);
    if (m_nModule == other.m_nModule)
        m_nModuleStage = std::max(m_nModuleStage, other.m_nModuleStage);
    return *this;
}

PhysStage PhysStage::operator+(const PhysStage& other) const
{
    PhysStage sum(*this);
    sum += other;
    return sum;
}

bool PhysStage::operator<(const PhysStage& other) const
{
    // Orders by model stage, or by module stage within one module.
    return m_nModelStage < other.m_nModelStage ||
           (m_nModule == other.m_nModule && m_nModuleStage < other.m_nModuleStage);
}

bool ModuleStageLess::operator()(const PhysStage& a, const PhysStage& b) const
{
    if (a.m_nModule != b.m_nModule)
        return a.m_nModule < b.m_nModule;
    return a.m_nModuleStage < b.m_nModuleStage;
}

// ---- CPhysStageSummary -------------------------------------------------------------------------------

PhysStage& CPhysStageSummary::ItemStage(long id)
{
    if (const auto it = m_mapItemStages.find(id); it != m_mapItemStages.end())
        return it->second;
    // A new entry takes the account's module, eModuleExternal for a unit, or the default for an
    // unknown id.
    PhysStage fresh;
    if (const auto account = m_rModel.m_mapAccounts.find(id);
        account != m_rModel.m_mapAccounts.end())
        fresh.m_nModule = account->second.ModuleId();
    else if (m_rModel.m_mapExtUnits.count(id) != 0)
        fresh.m_nModule = eModuleExternal;
    return m_mapItemStages.emplace(id, fresh).first->second;
}

void CPhysStageSummary::discover_acct(CAccount& account)
{
    const auto [entry, entered] =
        m_mapItemStages.emplace(account.Id(), PhysStage(account.ModuleId()));
    // Only an account entered here for the first time and without incoming flows starts one path;
    // an existing entry is left as it is.
    if (entered && !account.HasIncomingAllocation(m_rModel))
        entry->second.m_dPaths = 1.0;
}

void CPhysStageSummary::discover_acct(CExternalUnit& unit)
{
    // A unit always starts one path, replacing any earlier count.
    ItemStage(unit.Id()).m_dPaths = 1.0;
}

void CPhysStageSummary::examine_ce(CAllocation& flow)
{
    // operator[] creates missing entries without a module, unlike ItemStage. Map nodes stay in
    // place, so source stays valid after the destination is inserted.
    const PhysStage& source = m_mapItemStages[flow.SrcId()];
    PhysStage& destination = m_mapItemStages[flow.DestId()];
    destination += source;
    const auto account = m_rModel.m_mapAccounts.find(flow.SrcId());
    // An account with incoming flows got no starting path at discovery, so its own entered cost
    // adds one path to each destination here.
    if (account != m_rModel.m_mapAccounts.end() &&
        account->second.HasIncomingAllocation(m_rModel) &&
        account->second.PrimaryCost(eSrcEntered) != 0.0)
        destination.m_dPaths += 1.0;
}

void CPhysStageSummary::ready_cycle(CycleSet* cycle)
{
    if (!cycle)
        return;
    // Per member, in cycle order: its account (null when the model holds none), its stage entry
    // and the stage it is given, merged from the entry.
    const AccountMap& accounts = m_rModel.m_mapAccounts;
    const std::size_t count = cycle->size();
    std::vector<const CAccount*> members;
    std::vector<PhysStage*> stages;
    // Updates go into copies, so each member's contribution is read from the stages as they were
    // before the cycle, whatever the cycle order.
    std::vector<PhysStage> updated(count);
    members.reserve(count);
    stages.reserve(count);
    for (long id : *cycle) {
        const auto account = accounts.find(id);
        members.push_back(account == accounts.end() ? nullptr : &account->second);
        stages.push_back(&ItemStage(id));
        updated[stages.size() - 1] = *stages.back();
    }
    for (std::size_t a = 0; a < count; ++a) {
        const CAccount* from = members[a];
        if (from == nullptr)
            continue;
        const bool entered = from->PrimaryCost(eSrcEntered) != 0.0;
        // Only accounts that carry entered cost or have flows from outside the cycle feed the
        // other members.
        if (!entered && !from->HasIncomingAllocationNonCyclic(m_rModel))
            continue;
        const PhysStage& source = *stages[a];
        for (std::size_t m = 0; m < count; ++m) {
            const CAccount* to = members[m];
            // Targets are the other account members that have flows leaving the cycle; units are
            // neither source nor target.
            if (m == a || to == nullptr || !to->HasOutgoingAllocationNonCyclic(m_rModel))
                continue;
            updated[m] += source;
            if (entered)
                updated[m].m_dPaths += 1.0;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        *stages[i] = updated[i];
}

void CPhysStageSummary::CountFinished(const PhysStage& stage)
{
    // Counts the item once under its module and module stage, and once under its model stage.
    ++m_mapModuleStageCounts[stage.m_nModule][static_cast<unsigned long>(stage.m_nModuleStage)];
    ++m_mapModelStageCounts[static_cast<unsigned long>(stage.m_nModelStage)];
}

void CPhysStageSummary::ready_acct(CAccount& account)
{
    const PhysStage& stage = ItemStage(account.Id());
    CountFinished(stage);
    // Paths end at an item with no outgoing flows. An item with outgoing flows but unassigned cost
    // above 1e-8 ends some paths partially.
    if (!account.HasOutgoingAllocation(m_rModel))
        m_dFullPaths += stage.m_dPaths;
    else if (std::fabs(account.UnassignedCost(m_rModel)) > 1e-8)
        m_dPartialPaths += stage.m_dPaths;
}

void CPhysStageSummary::ready_acct(CExternalUnit& unit)
{
    const PhysStage& stage = ItemStage(unit.Id());
    CountFinished(stage);
    if (!unit.HasOutgoingAllocation(m_rModel))
        m_dFullPaths += stage.m_dPaths;
}

unsigned long CPhysStageSummary::LongestPath() const
{
    // Stage numbers start at 0, so the result is the highest counted stage plus one: stages 0 to 3
    // give 4, and nothing counted gives 0.
    return m_mapModelStageCounts.empty() ? 0 : m_mapModelStageCounts.rbegin()->first + 1;
}

unsigned long CPhysStageSummary::LongestPath(EModule module) const
{
    const auto counts = m_mapModuleStageCounts.find(module);
    if (counts == m_mapModuleStageCounts.end() || counts->second.empty())
        return 0;
    return counts->second.rbegin()->first + 1;
}

void CPhysStageSummary::AccountStages(std::map<long, PhysStage>& out) const
{
    // Copy-constructed entries: assignment of a PhysStage merges.
    std::map<long, PhysStage> copy(m_mapItemStages);
    // The previous entries of out are dropped, not merged.
    out.swap(copy);
}

void CPhysStageSummary::Dump() const
{
    g_log.printf("Model Stages\n");
    for (const auto& [stage, count] : m_mapModelStageCounts)
        g_log.printf("\tStage[%lu] Count=%lu\n", stage, count);
    g_log.printf("Module Stages\n");
    for (const auto& [module, stages] : m_mapModuleStageCounts) {
        g_log.printf("\tModule[%d]\n", module);
        for (const auto& [stage, count] : stages)
            g_log.printf("\t\tStage[%lu] Count=%lu\n", stage, count);
    }
}

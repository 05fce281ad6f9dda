/*
 * Loads one model, period and scenario from the database into a new model. load opens the query,
 * refuses a model that is not calculated, finds the stage dimension and scans dimension usage per
 * module. It then builds dimensions, members and stage members. When items are wanted, it also
 * builds accounts, assignments, attributes, attribute values and cycles. The steps run in that
 * order because each one looks up ids that earlier steps stored in the loader's maps of
 * dimensions, members, accounts and attributes. Every step issues its select and then walks the
 * one command of m_oQuery. Rows that name unknown ids are counted per kind and logged at the end.
 */
#include "engine/fact/db/db_loader.h"

#include "engine/fact/model/cycle.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/foundation/string_util.h"

#include <algorithm>
#include <locale>
#include <memory>
#include <sstream>
#include <vector>

namespace zeltMSCV2 {

namespace {

// The attribute ids of the request, each once, in request order.
std::vector<long> UniqueIds(const std::vector<long>& ids)
{
    // The linear search keeps the first occurrence of each id and its position. For example, {7,
    // 3, 7} gives {7, 3}.
    std::vector<long> unique;
    for (const long id : ids)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    return unique;
}

// The result columns of SelectAccount.
enum EAccountColumn : unsigned long {
    // These are 1-based ordinals. The member columns start at eColFirstDim, one column per
    // dimension id passed to SelectAccount, in the order of that list.
    eColType = 1,
    eColId,
    eColModule,
    eColCost,
    eColEntered,
    eColUnassigned,
    eColRevenue,
    eColSold,
    eColCalcTdq,
    eColUserTdq,
    eColUserOutput,
    eColFirstDim,
};

// These are the account type codes that loadAccount links to the alpha account: entered cost for
// the first code, cost for the second.
constexpr short kAccountType = 3;
constexpr short kExternalUnitType = 13;
// A column type of the command for text.
constexpr unsigned short kTextColumn = 130;

// The number of each progress step (message numbers of its text).
enum EHeartbeat : long {
    // The steps are announced in load's order, which is not numeric: eBeatMembers is sent right
    // after eBeatDims.
    eBeatOpen = 3307,
    eBeatStageDim = 3308,
    eBeatDimUsage = 3309,
    eBeatDims = 3310,
    eBeatAccounts = 3311,
    eBeatAssignments = 3312,
    eBeatAttributes = 3313,
    eBeatAttrValues = 3314,
    eBeatCycles = 3315,
    eBeatLinking = 3316,
    eBeatMembers = 3319,
};

// These are passed to GetWSTR as the default text of the column being read.
const wchar_t* const kDimRefDefault = L"Invalid Dimension Reference";
const wchar_t* const kMemberRefDefault = L"Invalid DimMember Reference";
const wchar_t* const kMemberNameDefault = L"Invalid DimMember Name";
const wchar_t* const kAttrRefDefault = L"Invalid Attribute Reference";

// LogSkipped indexes this array by skip kind, so its order must follow the numbering of the kinds.
const char* const kSkippedKinds[] = {"dimension", "member", "module", "account", "attribute"};

// Only S_OK counts as a row. Any other result ends the caller's loop, whether it marks the end or
// a failure.
bool NextRow(ATL::CCommandBase& command) { return command.MoveNext() == S_OK; }

template <class T>
T Read(ATL::CCommandBase& command, unsigned long ordinal)
{
    T value = 0;
    command.GetValue(ordinal, &value);
    return value;
}

// A measure that is 0 when NULL.
double Measure(ATL::CCommandBase& command, unsigned long ordinal)
{
    return command.IsNull(ordinal) ? 0.0 : Read<double>(command, ordinal);
}

// A measure that is unset (positive infinity) when NULL.
double Optional(ATL::CCommandBase& command, unsigned long ordinal)
{
    return command.IsNull(ordinal) ? kUnset : Read<double>(command, ordinal);
}

// The member id in an account's member column; 0 for NULL, 0 and 1, which set no member.
long MemberColumn(ATL::CCommandBase& command, unsigned long ordinal)
{
    if (command.IsNull(ordinal))
        return 0;
    const long member = Read<long>(command, ordinal);
    // Ids 0 and 1 mean no member. For example, 1 gives 0 and 5 gives 5.
    return member > 1 ? member : 0;
}

// The number in a decimal text, independent of the process locale; 0 for an empty text or one
// that holds no number.
double DecimalText(const char* text)
{
    std::istringstream in(text ? text : "");
    // The classic locale reads "1.5" with a dot whatever the process locale is. For example, "abc"
    // gives 0, and "12x" gives 12 because the stream stops at the x.
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (!(in >> value))
        return 0.0;
    return value;
}

} // namespace

db_loader::db_loader(xmlcmd& cmd) : m_rCmd(cmd) {}

mmem* db_loader::ModuleOf(const model& m, const short code)
{
    // A code outside eExternalUnit..eProfitability gives nullptr, and callers count the row as a
    // skipped module.
    if (code < model::eExternalUnit || code > model::eProfitability)
        return nullptr;
    return m.module(static_cast<model::EModuleIndex>(code));
}

acct* db_loader::AccountOf(const long id)
{
    // An id is missing when its account row was never read or was skipped for an unknown module.
    const auto found = m_mapAccts.find(id);
    return found == m_mapAccts.end() ? nullptr : found->second;
}

void db_loader::LogSkipped() const
{
    // Only kinds with a nonzero count are printed.
    for (int kind = 0; kind < eSkipKinds; ++kind)
        if (m_nSkipped[kind] != 0)
            g_log.printf("        rows naming an unknown %s skipped: %lu\n", kSkippedKinds[kind],
                         m_nSkipped[kind]);
}

model* db_loader::load(NotifyMSCV2& notify, const std::wstring& connection, const long modelId,
                       const short period, const short scenario, const std::wstring& stageDimName,
                       const bool withItems)
{
    CBenchmark scope("Load Model+Period+Scenario");
    notify.phase_start(11.0, 0L);

    notify.heartbeat(eBeatOpen, false);
    m_oQuery.Open(connection, modelId, period, scenario);
    // This check runs before any model is built, so nothing needs freeing when it throws.
    if (!m_oQuery.IsCalculated())
        throw algo_except(3320L);
    const std::wstring name = m_oQuery.GetModelName();

    notify.heartbeat(eBeatStageDim, false);
    // A stage id of 0 means there is no stage dimension, and the later steps test for stageDim >
    // 0.
    const long stageDim = getStageId(stageDimName);

    notify.heartbeat(eBeatDimUsage, false);
    module_dims moduleDims;
    stage_modules stageModules;
    unsigned long maxDims = 0;
    getModuleDimUsage(stageDim, moduleDims, stageModules, maxDims);

    // The model's size depends on maxDims, so the usage scan must run before the model is
    // constructed.
    auto m = std::make_unique<model>(true, maxDims, std::wstring());
    m->set_name(name);

    notify.heartbeat(eBeatDims, false);
    loadDim(*m, stageDim);
    notify.heartbeat(eBeatMembers, false);
    defineModuleDims(*m, stageDim, moduleDims);
    loadDmem(*m, stageDim);
    loadStages(*m, stageDim, stageModules);
    // Level ordinals are assigned only after both ordinary and stage members are in place.
    m->assign_smem_level_ordinal();

    if (withItems) {
        notify.heartbeat(eBeatAccounts, false);
        loadAccount(*m);
        notify.heartbeat(eBeatAssignments, false);
        loadAssign(*m);
        notify.heartbeat(eBeatAttributes, false);
        loadAttr(*m);
        notify.heartbeat(eBeatAttrValues, false);
        loadAttrAssoc(*m);
        notify.heartbeat(eBeatCycles, false);
        loadCycle(*m);
        notify.heartbeat(eBeatLinking, false);
        // Orphan linking and cycle solving need every account, assignment and cycle to be loaded
        // first.
        m->linkOrphanedAccts();
        m->cycles().solve_cycles(m_rCmd);
    }

    const cache& slots = m->get_cache();
    g_log.printf("        dmem size: %d\n", static_cast<int>(slots.elem_size(model::kDmem)));
    g_log.printf("        acct size: %d\n", static_cast<int>(slots.elem_size(model::kAcct)));
    g_log.printf("        asgn size: %d\n", static_cast<int>(slots.elem_size(model::kAsgn)));
    g_log.printf("        ce_e size: %d\n", static_cast<int>(slots.elem_size(model::kCee)));
    g_log.printf("        dmemlnk size: %d\n", static_cast<int>(sizeof(dmemlnk)));
    g_log.printf("        max dim/module: %d\n", static_cast<int>(maxDims));
    LogSkipped();
    // Until this point the unique_ptr frees the model if any step throws. release hands ownership
    // to the caller.
    return m.release();
}

long db_loader::getStageId(const std::wstring& name)
{
    // An empty name, or "Modules" in any case, means there is no stage dimension.
    if (name.empty() || CompareNoCase(name, L"Modules") == 0)
        return 0;
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    m_oQuery.SelectDim();
    while (NextRow(rows)) {
        std::wstring dimName;
        // Column 3 holds the name and column 1 the id. The first match wins, and no match gives 0.
        rows.GetValue(3, dimName);
        if (CompareNoCase(dimName, name) == 0)
            return Read<long>(rows, 1);
    }
    return 0;
}

void db_loader::getModuleDimUsage(const long stageDim, module_dims& dims, stage_modules& stages,
                                  unsigned long& maxDims)
{
    CBenchmark scope("Get Stage Dim Usage");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    std::vector<long> ids;
    m_oQuery.SelectDim();
    // These ids, in SelectDim order, also order the member columns that SelectAccount returns for
    // this scan.
    while (NextRow(rows))
        ids.push_back(Read<long>(rows, 1));

    m_oQuery.SelectDefDim();
    while (NextRow(rows))
        dims[Read<short>(rows, 1)].insert(Read<long>(rows, 2));

    m_oQuery.SelectAccount(ids, true);
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        const short module = Read<short>(rows, eColModule);
        // In the stage dimension's column, each member is recorded with its account's module. For
        // example, stage member 40 seen under module 2 twice is fine, but under module 2 and then
        // module 3 it throws 3321. A member in any other dimension column adds that dimension to
        // the account's module.
        for (size_t i = 0; i < ids.size(); ++i) {
            const long member = MemberColumn(rows, eColFirstDim + i);
            if (member == 0)
                continue;
            if (ids[i] == stageDim) {
                const auto [entry, added] = stages.emplace(member, module);
                if (!added && entry->second != module)
                    throw algo_model_integrity(3321);
            } else {
                dims[module].insert(ids[i]);
            }
        }
    }

    // This is the largest dimension count of any module. For example, modules with 3 and 5
    // dimensions give 5.
    maxDims = 0;
    for (const auto& [module, set] : dims)
        maxDims = std::max<unsigned long>(maxDims, set.size());
}

void db_loader::loadDim(model& m, const long stageDim)
{
    CBenchmark scope("Load Dimensions");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    double count = 0;
    m_oQuery.SelectDim();
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        ++count;
        const long id = Read<long>(rows, 1);
        const std::wstring text = m_oQuery.GetWSTR(2, kDimRefDefault);
        // The stage dimension maps to the model's own stage_dim instead of a new dim.
        if (stageDim > 0 && id == stageDim)
            m_mapDims[id] = m.stage_dim();
        else
            m_mapDims[id] = new (m) dim(m, text, id, false);
    }
    scope.SetCount(count, "rows");
}

void db_loader::defineModuleDims(model& m, const long stageDim, const module_dims& dims)
{
    CBenchmark scope("Define Module Dims");
    for (const auto& [code, ids] : dims) {
        mmem* module = ModuleOf(m, code);
        if (!module) {
            Skip(eSkipModule);
            continue;
        }
        for (const long id : ids) {
            // The stage dimension is not added to modules; loadStages places its members instead.
            if (stageDim > 0 && id == stageDim)
                continue;
            const auto found = m_mapDims.find(id);
            if (found == m_mapDims.end()) {
                Skip(eSkipDimension);
                continue;
            }
            module->insert(found->second);
        }
    }
}

void db_loader::loadDmem(model& m, const long stageDim)
{
    CBenchmark scope("Load DimMembers");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    double count = 0;
    m_oQuery.SelectDMem(stageDim);
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        ++count;
        const long dimId = Read<long>(rows, 1);
        const long id = Read<long>(rows, 2);
        const long parentId = Read<long>(rows, 3);
        const std::wstring refnum = m_oQuery.GetWSTR(4, kMemberRefDefault);
        const std::wstring name = m_oQuery.GetWSTR(5, kMemberNameDefault);
        const short level = Read<short>(rows, 6);
        // Rows with a dimension id of 0 or less are dropped without being counted as skipped.
        if (dimId <= 0)
            continue;
        const auto d = m_mapDims.find(dimId);
        if (d == m_mapDims.end()) {
            Skip(eSkipDimension);
            continue;
        }
        const auto parent = m_mapMembers.find(parentId);
        // A parent must have been loaded in an earlier row. Otherwise, as with parent id 0 or one
        // that comes later, the member hangs from the dimension root.
        dmem* above = parent != m_mapMembers.end() ? parent->second : d->second->root();
        m_mapMembers[id] = new (m) dmem(d->second, above, refnum, name, id, level);
    }
    scope.SetCount(count, "rows");
}

void db_loader::loadStages(model& m, const long stageDim, const stage_modules& stages)
{
    // Nothing happens without a stage dimension or without stage members recorded by the usage
    // scan.
    if (stageDim <= 0 || stages.empty())
        return;
    CBenchmark scope("Load DimMembers - Stages");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    // current starts at the External Unit module. A top-level stage member (parent 0) that the
    // usage scan recorded switches current to its module. Top-level members that were not recorded
    // go under the current module. A child whose parent was not loaded earlier throws 3322.
    mmem* current = m.module(model::eExternalUnit);
    m_oQuery.SelectStgMem(stageDim);
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        const long id = Read<long>(rows, 2);
        const long parentId = Read<long>(rows, 3);
        const std::wstring refnum = m_oQuery.GetWSTR(4, kMemberRefDefault);
        const std::wstring name = m_oQuery.GetWSTR(5, kMemberRefDefault);
        dmem* parent = current;
        if (parentId == 0) {
            const auto recorded = stages.find(id);
            if (recorded != stages.end()) {
                mmem* module = ModuleOf(m, recorded->second);
                if (!module) {
                    Skip(eSkipModule);
                    continue;
                }
                current = module;
            }
            parent = current;
        } else {
            const auto above = m_mapMembers.find(parentId);
            if (above == m_mapMembers.end())
                throw algo_model_integrity(3322);
            parent = above->second;
        }
        m_mapMembers[id] = new (m) smem(m.stage_dim(), parent, refnum, name, id);
    }
}

void db_loader::loadAccount(model& m)
{
    CBenchmark scope("Load Accounts");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    m.set_default_outputQty(m_oQuery.DefaultOutputQty());
    // The maximum is updated before the module check, so it also covers rows that are skipped.
    m_nMaxAcctId = 0;
    std::vector<long> ids;
    // Here the ids come in map order (ascending id), and SelectAccount returns the member columns
    // in the same order.
    for (const auto& [id, d] : m_mapDims)
        ids.push_back(id);
    drvr* driver = m.find_driver(2);
    acct* alpha = m.alpha();
    double count = 0;
    m_oQuery.SelectAccount(ids, false);
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        ++count;
        const short type = Read<short>(rows, eColType);
        const long id = Read<long>(rows, eColId);
        m_nMaxAcctId = std::max(m_nMaxAcctId, id);
        mmem* module = ModuleOf(m, Read<short>(rows, eColModule));
        if (!module) {
            Skip(eSkipModule);
            continue;
        }
        // A NULL in the Measure columns reads as 0; a NULL in the Optional columns stays unset.
        const double cost = Measure(rows, eColCost);
        const double entered = Measure(rows, eColEntered);

        acct* a = new (m) acct(module, std::wstring(), id, driver);
        m_mapAccts[id] = a;
        a->set_cost(cost);
        a->set_unassigned(Measure(rows, eColUnassigned));
        a->set_revenue(Optional(rows, eColRevenue));
        a->set_sold_qty(Optional(rows, eColSold));
        a->set_user_output_qty(Optional(rows, eColUserOutput));
        a->set_user_tdq(Optional(rows, eColUserTdq));
        a->set_calc_tdq(Measure(rows, eColCalcTdq));

        // For example, a type-3 row with entered 50 adds a 50 edge from alpha and raises alpha's
        // cost by 50, while entered 0 adds nothing. A type-13 row always uses cost.
        if (type == kAccountType && entered != 0.0) {
            new (m) ce_e(alpha, a, entered);
            alpha->set_cost(alpha->cost() + entered);
        } else if (type == kExternalUnitType) {
            new (m) ce_e(alpha, a, cost);
            alpha->set_cost(alpha->cost() + cost);
        }

        // Each dimension column sets one member. The values 0 and 1 set none, and unknown members
        // are counted as skipped.
        for (size_t i = 0; i < ids.size(); ++i) {
            const long member = MemberColumn(rows, eColFirstDim + i);
            if (member == 0)
                continue;
            const auto found = m_mapMembers.find(member);
            if (found == m_mapMembers.end()) {
                Skip(eSkipMember);
                continue;
            }
            a->set_dmem(found->second);
        }
    }
    scope.SetCount(count, "rows");
}

void db_loader::loadAssign(model& m)
{
    CBenchmark scope("Load Assignments");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    double count = 0;
    m_oQuery.SelectCEA();
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        ++count;
        // Column 2 is the source account, 3 the destination, 4 the amount and 5 the allocated
        // cost.
        acct* src = AccountOf(Read<long>(rows, 2));
        acct* dst = AccountOf(Read<long>(rows, 3));
        if (!src || !dst) {
            Skip(eSkipAccount);
            continue;
        }
        asgn* e = new (m) asgn(src, dst, Measure(rows, 4));
        if (!rows.IsNull(5)) {
            const double allocated = Read<double>(rows, 5);
            // Only a nonzero allocated cost is recorded, keyed by the new assignment.
            if (allocated != 0.0)
                m.allocated_cost()[e] = allocated;
        }
    }
    scope.SetCount(count, "rows");
}

void db_loader::loadAttr(model& m)
{
    // The command's attribute ids are deduplicated. With none requested, no query runs.
    const std::vector<long> requested = UniqueIds(m_rCmd.num_attr_incl());
    if (requested.empty())
        return;
    CBenchmark scope("Load Attributes");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    std::vector<long> missing = requested;
    m_oQuery.SelectNumAttr(requested);
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        const long id = Read<long>(rows, 1);
        const std::wstring refnum = m_oQuery.GetWSTR(2, kAttrRefDefault);
        m_mapAttrs[id] = new (m) attr(m, id, refnum);
        // Each returned id leaves the missing list. After the loop, every missing id is reported
        // before the silent stop ends loading.
        missing.erase(std::remove(missing.begin(), missing.end(), id), missing.end());
    }
    for (const long id : missing)
        m_rCmd.AttrNotFound(id);
    if (!missing.empty())
        throw algo_silent_stop();
}

void db_loader::loadAttrAssoc(model& m)
{
    const std::vector<long> requested = UniqueIds(m_rCmd.num_attr_incl());
    if (requested.empty())
        return;
    CBenchmark scope("Load Attribute Associations");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    double count = 0;
    m_oQuery.SelectNumAttrAssoc(requested);
    // The column type is checked once, before any row is read. Text values are parsed with
    // DecimalText; numeric ones give unset for NULL.
    const bool text = rows.GetColumnType(3) == kTextColumn;
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        ++count;
        acct* a = AccountOf(Read<long>(rows, 1));
        const auto at = m_mapAttrs.find(Read<long>(rows, 2));
        // The value is read before the account and attribute checks, even for rows that are then
        // skipped.
        const double value = text ? DecimalText(rows.GetValue(3)) : Optional(rows, 3);
        if (!a) {
            Skip(eSkipAccount);
            continue;
        }
        if (at == m_mapAttrs.end()) {
            Skip(eSkipAttribute);
            continue;
        }
        new (m) attr_assoc(a, at->second, value);
    }
    scope.SetCount(count, "rows");
}

void db_loader::loadCycle(model& m)
{
    CBenchmark scope("Load Cycles");
    ATL::CCommandBase& rows = m_oQuery.m_oCommand;
    double count = 0;
    acct_set members;
    long current = 0;
    // A group adds a cycle only when it has at least one known account, and the set is emptied
    // either way.
    auto close = [&]() {
        if (!members.empty())
            m.cycles().add_cycle(members);
        members.clear();
    };
    m_oQuery.SelectCycle();
    while (NextRow(rows)) {
        execute_statusMSCV2::check_for_cancel();
        const long id = Read<long>(rows, 1);
        // Consecutive rows with the same cycle id form one cycle, so rows must arrive grouped by
        // id. For example, ids 4, 4, 9 give two cycles, but 4, 9, 4 would give three.
        if (count > 0 && id != current)
            close();
        ++count;
        current = id;
        acct* a = AccountOf(Read<long>(rows, 2));
        if (a)
            members.insert(a);
        else
            Skip(eSkipAccount);
    }
    // This closes the last group, which no id change follows.
    close();
    scope.SetCount(count, "cycles");
}

} // namespace zeltMSCV2

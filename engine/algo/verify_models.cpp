/*
 * Checks a loaded cost model for faults and posts each finding to the report context.
 * CAlgoVerifyModels::Execute takes either the record's own period and scenario or every pair the
 * status query returns. It gives each pair an equal share of the 5 to 95 percent range and runs a
 * fresh CVerifyModelsAlgorithm on it. OnLoadData reads drivers, dimensions, units, accounts,
 * flows, cycles, attributes and stage definitions. OnCalculate then walks kChecks in order,
 * announcing every check with a percentage but running an optional one only when its option is on.
 * Some checks read the loaded maps; others run database statements whose query is closed before
 * anything is reported.
 */
#include "engine/algo/verify_models.h"

#include "engine/db/explicit_query.h"
#include "engine/foundation/com_string.h"
#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/io/loader.h"
#include "engine/report/operation_summary.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every comparison in the checks uses this margin: a percentage driven at 100 + 1e-9 counts as
// 100, and a cost of 1e-9 counts as zero.
constexpr double kTolerance = 1e-8;
// Reported at 5 percent when loading starts, once for each pair, whatever share that pair covers.
constexpr long kMsgLoading = 3256;
// Must equal the number of rows in kChecks. OnCalculate divides a pair's span by it, for example
// 90 / 17 ≈ 5.29 per check.
constexpr int kCheckCount = 17;
// The member id of an item that has no member in a dimension.
constexpr long kNoMember = 1;

// The share of the progress that all pairs together cover, and where the first starts.
constexpr double kPairsStart = 5.0;
// Split evenly among the pairs: three pairs get 30 each, starting at 5, 35 and 65, while a single
// pair gets all 90.
constexpr double kPairsSpan = 90.0;
// Reported once after every pair has run, before the final 100.
constexpr long kPercentChecksDone = 98;

// Each check's announcement, the option that switches it on (null: always runs) and the
// check, in the order they run.
struct CheckRow {
    long announcement;
    // A const bool getter of the parameter context; nullptr runs the check unconditionally.
    bool (CParameterContext::*option)() const;
    void (CVerifyModelsAlgorithm::*check)();
};

// Only the first five rows are optional. The row order fixes both the order of the announcements
// and the percentage at which each check is announced.
constexpr CheckRow kChecks[kCheckCount] = {
    {3124, &CParameterContext::CheckOverdrivenAccount,
     &CVerifyModelsAlgorithm::CheckOverdrivenSrcAccount},
    {3126, &CParameterContext::CheckUnassignedAccount,
     &CVerifyModelsAlgorithm::CheckUnassignedAccount},
    {3127, &CParameterContext::CheckZeroCostAccount,
     &CVerifyModelsAlgorithm::CheckZeroCostAccount},
    {3121, &CParameterContext::CheckEmptyAttribute, &CVerifyModelsAlgorithm::CheckEmptyAttribute},
    {3122, &CParameterContext::CheckNegDriverQuantity,
     &CVerifyModelsAlgorithm::CheckNegDriverAssignment},
    {3123, nullptr, &CVerifyModelsAlgorithm::CheckNegUsedQuantiyAccount},
    {3118, nullptr, &CVerifyModelsAlgorithm::CheckAttributeWithNoAssoc},
    {3114, nullptr, &CVerifyModelsAlgorithm::CheckAccountDriver},
    {3125, nullptr, &CVerifyModelsAlgorithm::CheckRollupAccountHasChild},
    {3115, nullptr, &CVerifyModelsAlgorithm::CheckAssignmentWithoutAccount},
    {3117, nullptr, &CVerifyModelsAlgorithm::CheckAttriAssocWithoutItem},
    {3116, nullptr, &CVerifyModelsAlgorithm::CheckAttriAssocWithoutAttribute},
    {3120, nullptr, &CVerifyModelsAlgorithm::CheckCEWithoutParent},
    {3112, nullptr, &CVerifyModelsAlgorithm::CheckAccountWithBadDimension},
    {3119, nullptr, &CVerifyModelsAlgorithm::CheckCubeNameForBadChar},
    {3113, nullptr, &CVerifyModelsAlgorithm::CheckAccountWithSameSignature},
    {3211, nullptr, &CVerifyModelsAlgorithm::CheckNonUniqueDQConsistency},
};

// Runs the opened query and hands every row to row(query); the query is closed before the
// findings are posted, so that the report's own lookups run on their own.
template <class Row>
void ForEachQueryRow(CExplicitQuery& query, Row row)
{
    // MoveNext returns 0 while it delivers a row, so any other value ends the loop.
    while (query.MoveNext() == 0)
        row(query);
    query.Close();
}

// The ids of one column of the rows of a verification statement, in row order.
template <class Open>
std::vector<long> ColumnIds(CModel& model, unsigned long column, Open open)
{
    CExplicitQuery query;
    open(query);
    std::vector<long> ids;
    // Duplicates and row order are kept; Distinct removes duplicates where a report needs that.
    ForEachQueryRow(query, [&](CExplicitQuery& q) { ids.push_back(q.GetItemId(model, column, 0)); });
    return ids;
}

// The ids in the order of their first appearance, each once: the reports look each id up once
// and compare the number found with the number asked for.
std::vector<long> Distinct(const std::vector<long>& ids)
{
    // The set remembers ids already taken: {300, 300, 301} becomes {300, 301}.
    std::vector<long> distinct;
    std::set<long> seen;
    for (long id : ids)
        if (seen.insert(id).second)
            distinct.push_back(id);
    return distinct;
}

// A null measure read as 0.
double NullAsZero(double value) { return value == kNullMeasure ? 0.0 : value; }

} // namespace

// ---- CAlgoVerifyModels ----------------------------------------------------------------------------

long CAlgoVerifyModels::Execute(CXML& command, COperationSummary* summary)
{
    // The name labels the benchmark and the operation; in the database cancel test it is the text
    // of the fatal entry.
    const wchar_t* name = L"VerifyModelsResource";
    return RunOperation(command, summary, name, true, [&](CCommandContext& context,
                                                          CNotify& notifier,
                                                          std::wstring& operation) {
        {
            // The inner block ends the benchmark, the loader and the adaptor before the final two
            // reports are made.
            const CBenchmark scope(std::wstring(name), false);
            notifier.ReportProgress(0, kMsgStart);
            // The loader and adaptor serve every pair, while a new saver and algorithm are built
            // for each pair.
            CLoadModelFull loader(m_model);
            CEquationAdaptor adaptor(m_model, loader);
            const std::vector<std::pair<short, short>> pairs = Pairs();
            // With no pairs the loop does not run, yet the 0, 98 and 100 reports are still made.
            const double span =
                pairs.empty() ? 0.0 : kPairsSpan / static_cast<double>(pairs.size());
            double start = kPairsStart;
            for (size_t i = 0; i < pairs.size(); ++i) {
                // The first pair works on the model as it stands. Each later pair prepares the run
                // and initializes the model again, so it reads its own rows instead of the
                // previous pair's.
                if (i > 0) {
                    // Each pair reads its own accounts and flows.
                    PrepareRun(command);
                    m_model.Initialize(context, notifier, operation);
                }
                // Period and scenario are set before the saver and the algorithm are built over
                // the model.
                m_model.m_nPeriod = pairs[i].first;
                m_model.m_nScenario = pairs[i].second;
                CBulkSaver saver(m_model);
                CVerifyModelsAlgorithm algorithm(m_model, loader, saver, adaptor, 0);
                algorithm.SetProgress(start, span);
                algorithm.Execute();
                // Advancing by the span makes the pairs' shares adjacent, so they end at 95.
                start += span;
            }
        }
        // Reached only when every pair has finished. An exception from a check leaves the lambda
        // first, so a failing statement reports no 100.
        m_model.m_pNotify->ReportProgress(kPercentChecksDone, kMsgChecksDone);
        m_model.m_pNotify->ReportProgress(100, kMsgDone);
    });
}

std::vector<std::pair<short, short>> CAlgoVerifyModels::Pairs()
{
    std::vector<std::pair<short, short>> pairs;
    // A nonzero period or scenario in the record yields one pair, taken as given even if the other
    // half is 0. Only when both are 0 is the database asked for every pair.
    if (m_model.m_nPeriod != 0 || m_model.m_nScenario != 0) {
        pairs.emplace_back(m_model.m_nPeriod, m_model.m_nScenario);
        return pairs;
    }
    CExplicitQuery query;
    query.GetPeriodScenarioStatus(m_model, false);
    ForEachQueryRow(query, [&](CExplicitQuery& q) {
        // Columns 1 and 2 of each status row give the period and the scenario, in row order.
        pairs.emplace_back(q.GetSmallItemId(m_model, 1, 0), q.GetSmallItemId(m_model, 2, 0));
    });
    return pairs;
}

// ---- CVerifyModelsAlgorithm: the phases ---------------------------------------------------------------

CVerifyModelsAlgorithm::CVerifyModelsAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                               CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

const CReportContext& CVerifyModelsAlgorithm::Report() const
{
    return m_model.m_oContext.m_oReportContext;
}

void CVerifyModelsAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"), true);
}

void CVerifyModelsAlgorithm::OnLoadData()
{
    // Appears as "5 3256" in every pair's progress, before that pair's check announcements.
    m_model.m_pNotify->ReportProgress(5, kMsgLoading);
    m_loader.GetDrivers2();
    m_loader.GetDimensionIds();
    m_loader.GetDimMemberParents();
    m_loader.GetExternalUnits(PropertyIds(
        {ePropId, ePropDriverId, ePropTDQCalculated, ePropUnitCost, ePropDimensionMemberId}));
    m_loader.GetAccounts(
        PropertyIds({ePropId, ePropDriverId, ePropTDQCalculated, ePropSoldQuantity,
                     ePropUserOutputQuantity, ePropUserTotalDriverQuantity, ePropEnteredCost,
                     ePropPrimaryAssignedCost, ePropCECost, ePropRecipRcvdAsgn, ePropRecipRcvdCE,
                     ePropRecipGivenAsgn, ePropRecipGivenCE, ePropDimensionMemberId}));
    // Assignments and internal cost elements load the same properties; the external cost elements
    // below omit the idle quantities and idle cost.
    const std::vector<EProperty> flows = PropertyIds(
        {ePropSourceId, ePropDestinationId, ePropDriverQuantityFixed, ePropDriverQuantityVariable,
         ePropDriverWeightFixed, ePropDriverWeightVariable, ePropIdleDriverQuantityUE,
         ePropAssignedIdleQuantity, ePropDriverQuantityCalculated, ePropCostFixed,
         ePropCostVariable, ePropIdleCost, ePropAllocatedCost});
    m_loader.GetAssignments(flows, true);
    m_loader.GetIBOC(flows, true);
    m_loader.GetXBOC(PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityFixed,
                                  ePropDriverQuantityVariable, ePropDriverWeightFixed,
                                  ePropDriverWeightVariable, ePropDriverQuantityCalculated,
                                  ePropCostFixed, ePropCostVariable, ePropAllocatedCost}),
                     true);
    m_loader.GetCycles(PropertyIds({ePropId, ePropItemId}));
    m_loader.GetAttributes();
    m_loader.GetAttriAssoc(eItemAttribute);
    const long stageDimension = m_loader.GetStageDimensionId();
    // Stage definitions are read per dimension when the options choose dimension stages and a
    // stage dimension id of 0 or more was found; otherwise they are read per module.
    if (m_model.m_oContext.m_oModelContext.Options()->MultiStageCubeType() ==
            eStageTypeDimension &&
        stageDimension >= 0)
        m_loader.GetDimensionStageDefs(stageDimension);
    else
        m_loader.GetModuleStageDefs();
    // The indexes by destination are built only when the model holds cycles.
    if (!m_model.m_mapCycles.empty()) {
        m_model.BuildIndexAssignmentsByDest();
        m_model.BuildIndexIBOCByDest();
        m_model.BuildIndexXBOCByDest();
    }
}

void CVerifyModelsAlgorithm::OnCalculate()
{
    // This comes before the first announcement; a recording notify sees it as a report with
    // message 0.
    m_model.m_pNotify->Progress(0);
    const CParameterContext& options = m_model.m_oContext.m_oParameterContext;
    const double step = m_dProgressSpan / static_cast<double>(kCheckCount);
    double percent = m_dProgressStart;
    for (const CheckRow& row : kChecks) {
        // Incrementing before reporting puts the first report at start + step and the last at
        // start + span. The cast truncates, so 5 + 90/17 = 10.29 is reported as 10.
        percent += step;
        m_model.m_pNotify->ReportProgress(static_cast<long>(percent), row.announcement);
        // Every check is announced, even one whose option is off and that therefore does not run.
        if (row.option == nullptr || (options.*row.option)())
            (this->*row.check)();
    }
    // Runs after every check, and its findings are posted at fatal level.
    m_model.ValidateStageNames(eLevelFatal);
}

// ---- the checks of the loaded model ---------------------------------------------------------------

void CVerifyModelsAlgorithm::CheckOverdrivenSrcAccount()
{
    // Skips accounts without an outgoing flow, and accounts whose assigned cost (null read as 0)
    // is within tolerance of 0. The excess is TDQ minus driven quantity. For a percentage driver,
    // a negative excess means over 100 and a positive one means under 100. For any other driver,
    // the account is reported only on a negative excess, or when its allocated cost out is set,
    // nonzero and above total cost plus tolerance.
    for (const auto& [id, account] : m_model.m_mapAccounts) {
        if (!m_model.HasOutgoingAllocation(id) ||
            std::fabs(NullAsZero(account.AssignedCost(m_model))) <= kTolerance)
            continue;
        const double excess = account.TDQ(m_model) - account.DrivenQuantity(m_model);
        if (account.DriverType() == eDriverPercentage) {
            if (excess < -kTolerance)
                Report().Over100Percent(id);
            else if (excess > kTolerance)
                Report().Under100Percent(id);
            continue;
        }
        const double out = account.AllocatedCostOut(m_model);
        if (excess < -kTolerance ||
            (out != kNullMeasure && out != 0.0 &&
             out > account.TotalCost(eFlowCostAll) + kTolerance))
            Report().AccountOverdriven(id);
    }
}

void CVerifyModelsAlgorithm::CheckUnassignedAccount()
{
    // Both ends of every assignment and of every internal and external cost element go into one
    // set. Unit ids may land there too, but only accounts are tested against it.
    std::set<long> used;
    const auto ends = [&used](const auto& flows) {
        for (const auto& [key, flow] : flows) {
            used.insert(key.m_nSrcId);
            used.insert(key.m_nDestId);
        }
    };
    ends(m_model.m_mapAssignments);
    ends(m_model.m_mapIBOCs);
    ends(m_model.m_mapXBOCs);
    for (const auto& [id, account] : m_model.m_mapAccounts)
        if (used.count(id) == 0)
            Report().NotUsedAccount(id);
}

void CVerifyModelsAlgorithm::CheckZeroCostAccount()
{
    // Compares the total cost over all flows with 0 within the tolerance, so an entered cost of
    // 1e-9 counts as zero.
    for (const auto& [id, account] : m_model.m_mapAccounts)
        if (std::fabs(account.TotalCost(eFlowCostAll)) <= kTolerance)
            Report().ZeroCostAccount(id);
}

void CVerifyModelsAlgorithm::CheckEmptyAttribute()
{
    // Reports once per value, so an attribute with several empty values is named several times.
    // Values whose attribute is missing, or whose type differs from the attribute's, are skipped.
    // Only doubles below 1e-8 in size and empty texts count as empty.
    for (const auto& [key, value] : m_model.m_mapAttrValues) {
        const auto attribute = m_model.m_mapAttributes.find(key.AttributeId());
        if (attribute == m_model.m_mapAttributes.end() || value.Type() != attribute->second.AttrType())
            continue;
        const EAttributeType type = attribute->second.AttrType();
        const bool empty =
            (type == eAttrDouble && std::fabs(static_cast<double>(value)) < kTolerance) ||
            (type == eAttrText && static_cast<const wchar_t*>(value)[0] == L'\0');
        if (empty)
            Report().AttributeWithoutValue(key.AttributeId());
    }
}

void CVerifyModelsAlgorithm::CheckNegDriverAssignment()
{
    // A TDQ of -1e-9 stays silent; only values below -1e-8 are reported.
    for (const auto& [id, account] : m_model.m_mapAccounts)
        if (account.TDQ(m_model) < -kTolerance)
            Report().NegativeTDQ(id);
}

void CVerifyModelsAlgorithm::CheckNegUsedQuantiyAccount()
{
    // Accounts are reported before external units.
    for (const auto& [id, account] : m_model.m_mapAccounts)
        if (account.ConsumedQuantity(m_model) < -kTolerance)
            Report().NegativeUsedQuantity(id);
    for (const auto& [id, unit] : m_model.m_mapExtUnits)
        if (unit.ConsumedQuantity(m_model) < -kTolerance)
            Report().NegativeUsedQuantity(id);
}

void CVerifyModelsAlgorithm::CheckAttributeWithNoAssoc()
{
    // An attribute counts as valued when any value row names it, whatever the value, so a false
    // boolean or an empty text keeps it silent here.
    std::set<long> valued;
    for (const auto& [key, value] : m_model.m_mapAttrValues)
        valued.insert(key.AttributeId());
    for (const auto& [id, attribute] : m_model.m_mapAttributes)
        if (valued.count(id) == 0)
            Report().AttributeWithoutAssoc(id);
}

void CVerifyModelsAlgorithm::CheckAccountDriver()
{
    // Driver id 0 means no driver; any other id missing from the loaded drivers is reported as not
    // existing.
    for (const auto& [id, account] : m_model.m_mapAccounts) {
        if (account.DriverId() == 0)
            Report().AccountWithNoDriver(id);
        else if (m_model.m_mapDrivers.count(account.DriverId()) == 0)
            Report().DriverNotExist(id);
    }
}

// Used for both accounts and external units, reading only Id and ParentIdVector.
template <class Item>
void CVerifyModelsAlgorithm::CheckMembers(const Item& item)
{
    const std::vector<long>& members = item.ParentIdVector();
    if (members.empty()) {
        Report().AccountWithoutDim(item.Id());
        return;
    }
    // The loader reads an account without a member in a dimension as member 1.
    for (long member : members)
        if (member != 0 && member != kNoMember && m_model.m_mapDimMembers.count(member) == 0) {
            Report().AccountWithBadDim(item.Id());
            return;
        }
}

void CVerifyModelsAlgorithm::CheckAccountWithBadDimension()
{
    for (const auto& [id, account] : m_model.m_mapAccounts)
        CheckMembers(account);
    for (const auto& [id, unit] : m_model.m_mapExtUnits)
        CheckMembers(unit);
}

void CVerifyModelsAlgorithm::CheckAccountWithSameSignature()
{
    // Groups are keyed by their signature text, so they come out in string order. Each member adds
    // its id and a dot: {2001, 2002} gives 2001.2002. and {2001, 20, 2} gives 2001.20.2. All
    // accounts without members share the empty signature.
    std::map<std::wstring, std::vector<long>> groups;
    for (const auto& [id, account] : m_model.m_mapAccounts) {
        CComString signature;
        for (long member : account.ParentIdVector()) {
            CComString part;
            part.Format(L"%ld.", member);
            signature += part;
        }
        groups[std::wstring(static_cast<const wchar_t*>(signature))].push_back(id);
    }
    for (auto& [signature, ids] : groups)
        if (ids.size() >= 2)
            Report().AccountWithSameSignature(ids, true);
}

void CVerifyModelsAlgorithm::CheckNonUniqueDQConsistency()
{
    // Each flow kind gets its own functor, so references are chosen and compared within one kind
    // only.
    for_all(m_model.m_mapAssignments,
            FCheckNonUniqueDQConsistency<AssignmentMap>(m_model, m_model.m_mapAssignments));
    for_all(m_model.m_mapIBOCs, FCheckNonUniqueDQConsistency<IBOCMap>(m_model, m_model.m_mapIBOCs));
    for_all(m_model.m_mapXBOCs, FCheckNonUniqueDQConsistency<XBOCMap>(m_model, m_model.m_mapXBOCs));
}

// ---- the checks that ask the database --------------------------------------------------------------

void CVerifyModelsAlgorithm::CheckRollupAccountHasChild()
{
    for (long id : ColumnIds(m_model, 1, [&](CExplicitQuery& q) { q.GetNoChildCenters(m_model); }))
        Report().RollupAccountWithoutChild(id);
}

void CVerifyModelsAlgorithm::CheckAssignmentWithoutAccount()
{
    for (long id : ColumnIds(m_model, 1,
                             [&](CExplicitQuery& q) { q.GetAssignmentWithoutSrcOrDest(m_model); }))
        Report().AssignmentWithoutSrcOrDest(id);
}

void CVerifyModelsAlgorithm::CheckAttriAssocWithoutItem()
{
    // The attributes of the associations whose item is missing: the report names them.
    const std::vector<long> ids = Distinct(
        ColumnIds(m_model, 2, [&](CExplicitQuery& q) { q.GetAttriAssocWithoutItem(m_model); }));
    // Distinct ids are passed, so items 555 and 556 that both associate attribute 300 name it
    // once; an empty list reports nothing.
    if (!ids.empty())
        Report().AttriAssocWithoutItem(ids, m_model);
}

void CVerifyModelsAlgorithm::CheckAttriAssocWithoutAttribute()
{
    // The items of the associations whose attribute is missing: the report names the accounts.
    const std::vector<long> ids = Distinct(ColumnIds(
        m_model, 1, [&](CExplicitQuery& q) { q.GetAttriAssocWithoutAttribute(m_model); }));
    // The same de-duplication makes account 7, associated in two periods, appear once.
    if (!ids.empty())
        Report().AttriAssocWithoutAttribute(ids, m_model.m_nModel);
}

void CVerifyModelsAlgorithm::CheckCEWithoutParent()
{
    for (long id : ColumnIds(m_model, 1, [&](CExplicitQuery& q) { q.GetCEWithoutDest(m_model); }))
        Report().CostElementWithoutParent(id);
}

void CVerifyModelsAlgorithm::CheckCubeNameForBadChar()
{
    const auto check = [&](CModelQuery& query, EItemType type) {
        std::vector<long> bad;
        while (query.MoveNext() == 0) {
            // Column 2 holds the name and column 1 the id, in both queries.
            const CComString name(query.GetWSTR(m_model, 2).c_str());
            if (name.FindOneOf(strIllegalCharSet) != -1)
                bad.push_back(query.GetItemId(m_model, 1, 0));
        }
        // Ids are gathered and the query is closed before reporting, as in ForEachQueryRow.
        query.Close();
        for (long id : bad)
            Report().CubeNameWithBadChar(id, type);
    };
    {
        // The block ends the attribute query before the dimension query opens, and attributes are
        // reported first.
        CExplicitQuery attributes;
        attributes.GetAttributeName(m_model);
        check(attributes, eItemAttribute);
    }
    CModelQuery dimensions;
    dimensions.Open(m_model, eItemDimension, {ePropId, ePropName}, {}, eQryNone);
    check(dimensions, eItemDimension);
}

// ---- FCheckNonUniqueDQConsistency ------------------------------------------------------------------

template <class Map>
const CDriver* FCheckNonUniqueDQConsistency<Map>::FindDriver(const CAllocKey& key) const
{
    // The source is looked up as an account first, then as an external unit. An unknown source or
    // driver yields nullptr, and the flow is skipped.
    long driverId;
    if (const auto account = m_model.m_mapAccounts.find(key.m_nSrcId);
        account != m_model.m_mapAccounts.end())
        driverId = account->second.DriverId();
    else if (const auto unit = m_model.m_mapExtUnits.find(key.m_nSrcId);
             unit != m_model.m_mapExtUnits.end())
        driverId = unit->second.DriverId();
    else
        return nullptr;
    const auto driver = m_model.m_mapDrivers.find(driverId);
    return driver == m_model.m_mapDrivers.end() ? nullptr : &driver->second;
}

template <class Map>
bool FCheckNonUniqueDQConsistency<Map>::Consistent(const CDriver& driver, const CAllocation& flow,
                                                   const CAllocation& reference) const
{
    const auto agree = [](double a, double b) { return std::fabs(a - b) <= kTolerance; };
    // A part is compared only when the driver allows it, and weights are compared as well for
    // weighted drivers. A driver that allows neither part finds every flow consistent.
    const bool weighted = driver.AllowsWeightedQuantities();
    for (const auto& [allowed, part] : {std::pair{driver.AllowsFixedQuantities(), eFixed},
                                        std::pair{driver.AllowsVariableQuantities(), eVariable}}) {
        if (!allowed)
            continue;
        if (!agree(flow.UserQuantity()[part], reference.UserQuantity()[part]))
            return false;
        const CModel& model = m_model;
        if (weighted && !agree(flow.Weight(model)[part], reference.Weight(model)[part]))
            return false;
    }
    return true;
}

template <class Map>
void FCheckNonUniqueDQConsistency<Map>::operator()(typename Map::value_type& entry)
{
    const CAllocKey& key = entry.first;
    const CDriver* driver = FindDriver(key);
    // Only drivers of quantity type 0 are checked for shared values.
    if (driver == nullptr || driver->DriverQuantityType() != EDriverQuantityType(0))
        return;
    // The first flow met for a driver and destination becomes the reference and is not itself
    // compared.
    const auto [shared, first] =
        m_mapShared.try_emplace(SharedAsgnKey{driver->Id(), key.m_nDestId}, SrcAcct{key.m_nSrcId, false});
    if (first)
        return;
    SrcAcct& reference = shared->second;
    // The reference flow is looked up again in this kind's map; if it is absent, the flow passes.
    const auto referenceFlow = m_flows.find(CAllocKey(reference.m_nSrcId, key.m_nDestId));
    if (referenceFlow == m_flows.end() || Consistent(*driver, entry.second, referenceFlow->second))
        return;
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    // The reference is posted once, at its first deviating partner. With 1→9 at 5, a flow 3→9 at 6
    // posts both 1→9 and 3→9, while a later 4→9 at 7 posts only 4→9.
    if (!reference.m_bReported) {
        report.SharedDriverValuesInconsistent(reference.m_nSrcId, key.m_nDestId);
        reference.m_bReported = true;
    }
    report.SharedDriverValuesInconsistent(key.m_nSrcId, key.m_nDestId);
}

// The template is defined in this file, so each map type it runs on is instantiated here.
template class FCheckNonUniqueDQConsistency<AssignmentMap>;
template class FCheckNonUniqueDQConsistency<IBOCMap>;
template class FCheckNonUniqueDQConsistency<XBOCMap>;

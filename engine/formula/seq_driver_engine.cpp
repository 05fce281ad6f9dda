/*
 * Runs the sequenced-driver passes over the model. Initialize builds the per-module account lists
 * and the sorted sequence list, and disables the sources of later sequences; every later call
 * reads the current sequence through m_itCurrent. Rule-based flows come from GenerateFlows, which
 * hands each source of the current sequence to ScanCandidates and each accepted destination to
 * MakeFlow. Quantity overrides go through OverrideFrom, with one FSetOverrideQtys per source; the
 * reset at start goes through FClearOverrideQtys. Both set the model's per-item-type override
 * masks, and m_setSeqDisabled is filled by Initialize and emptied pass by pass by EnableSeqAcct
 * and GenerateFlows.
 */
#include "engine/formula/seq_driver_engine.h"

#include <iterator>
#include <set>

namespace {

// The module range that indexes m_vecModuleAccounts; an account of any other module joins no list
// and is never a rule candidate.
constexpr int kFirstModule = eModuleExternal;
constexpr int kLastModule = eModuleCostObject;

// Sets the bit numbered by the flow's item type, so each mask records which item types had an
// override.
uint64_t TypeBit(const CAllocation& flow) { return uint64_t(1) << static_cast<unsigned>(flow.Type()); }

// A driver names a quantity property when either part is not ePropNone; OverrideFrom skips drivers
// that name neither.
bool HasQuantityProperty(const CDriver& driver)
{
    return driver.FixedQtyProperty() != ePropNone || driver.VariableQtyProperty() != ePropNone;
}

// The flow of the key in the map, made with zero quantities and costs unless it exists; the
// key also enters the map's destination index.
template <class Map>
CAllocation& FlowOf(Map& flows, AllocKeyByDest& index, const CAllocKey& key)
{
    using Flow = typename Map::mapped_type;
    // try_emplace builds the zero flow only when the key is absent, so an existing flow keeps its
    // quantities and costs; the index receives the key on every call, new flow or not.
    CAllocation& flow =
        flows.try_emplace(key, Flow(nullptr, FixVarValue(0.0, 0.0), FixVarValue(0.0, 0.0))).first->second;
    index.insert(key);
    return flow;
}

} // namespace

// ------------------------------------------------------------------------------------------
// The functors

void FSetOverrideQtys::operator()(CAllocation& flow)
{
    // Each part is handled on its own: when a driver names only one property, the other part's
    // quantity and flag stay as they were.
    if (m_eFixed != ePropNone) {
        // When the property is the flow's own fixed quantity, GetProp returns that same value, so
        // this call only flags the flow.
        flow.UserQuantity(eFixed, GetProp(flow, m_eFixed));
        flow.SetFixedQtyOverridden(true);
        m_model.m_nFixedQtyOverrides |= TypeBit(flow);
    }
    if (m_eVariable != ePropNone) {
        flow.UserQuantity(eVariable, GetProp(flow, m_eVariable));
        flow.SetVarQtyOverridden(true);
        m_model.m_nVarQtyOverrides |= TypeBit(flow);
    }
}

double FSetOverrideQtys::GetProp(const CAllocation& flow, EProperty property)
{
    // The flow's own user quantities need no destination, so they are answered before the account
    // look-up.
    if (property == ePropDriverQuantityFixed)
        return flow.UserQuantity().Fixed();
    if (property == ePropDriverQuantityVariable)
        return flow.UserQuantity().Variable();
    // Only accounts are looked up: a destination id missing from the account map gives 0 for every
    // other property.
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    if (destination == m_model.m_mapAccounts.end())
        return 0.0;
    // Total cost comes straight from the account, over all flow costs, without going through the
    // adaptor.
    if (property == ePropCost)
        return destination->second.TotalCost(eFlowCostAll);
    // Any other property is valued by the adaptor on the destination account, with id2 and context
    // index -1. An error counts as 0, so one failing destination zeroes only that flow's quantity
    // and the pass goes on.
    const CItemValue value =
        m_adaptor.GetValue(COID(eItemAccount, destination->first, -1), CPropertyContext(property, -1));
    return value.isError() ? 0.0 : value.toDouble();
}

void FClearOverrideQtys::operator()(CAllocation& flow)
{
    // Unlike the set, a part that names the flow's own quantity keeps its user value, and any
    // other named property zeroes it; the flag and the mask bit are set either way.
    if (m_eFixed != ePropNone) {
        if (m_eFixed != ePropDriverQuantityFixed)
            flow.UserQuantity(eFixed, 0.0);
        flow.SetFixedQtyOverridden(true);
        m_pModel->m_nFixedQtyOverrides |= TypeBit(flow);
    }
    if (m_eVariable != ePropNone) {
        if (m_eVariable != ePropDriverQuantityVariable)
            flow.UserQuantity(eVariable, 0.0);
        flow.SetVarQtyOverridden(true);
        m_pModel->m_nVarQtyOverrides |= TypeBit(flow);
    }
    // Calculated and basic quantities are zeroed once when either part is named; a driver that
    // names neither leaves the flow untouched.
    if (m_eFixed != ePropNone || m_eVariable != ePropNone) {
        flow.SetDriverQuantityCalculated(FixVarValue(0.0, 0.0));
        flow.SetDriverQuantityBasic(0.0);
    }
}

// ------------------------------------------------------------------------------------------
// The engine

CSeqDrvrEngine::CSeqDrvrEngine(CModel& model, CEquationAdaptor& adaptor)
    : m_model(model), m_adaptor(adaptor), m_itCurrent(m_vecSequences.end()),
      m_itEndOfRun(m_vecSequences.end())
{
}

void CSeqDrvrEngine::Initialize()
{
    // Sequence 1 is in the list even when no driver uses it. The set keeps the numbers distinct
    // and ascending: drivers of sequences 3, 1, 3 give {1, 3}.
    std::set<int> sequences{1};
    // The lists are rebuilt from empty, so a second Initialize does not add the accounts twice.
    for (auto& list : m_vecModuleAccounts)
        list.clear();

    for (auto it = m_model.m_mapAccounts.begin(); it != m_model.m_mapAccounts.end(); ++it) {
        CAccount& account = it->second;
        const int module = account.ModuleId();
        // An account outside the module range is still checked for a later sequence below; it only
        // stays out of the candidate lists.
        if (module >= kFirstModule && module <= kLastModule)
            m_vecModuleAccounts[module].push_back(it);
        const auto driver = m_model.m_mapDrivers.find(account.DriverId());
        // A source whose driver is missing, or has sequence 1 or lower, runs in the first pass and
        // is neither disabled nor reset.
        if (driver == m_model.m_mapDrivers.end() || driver->second.SequenceNo() <= 1)
            continue;
        sequences.insert(static_cast<int>(driver->second.SequenceNo()));
        // Stays disabled until EnableSeqAcct or GenerateFlows reaches its sequence.
        m_model.m_setSeqDisabled.insert(account.Id());
        FClearOverrideQtys clear(driver->second.FixedQtyProperty(),
                                 driver->second.VariableQtyProperty(), &m_model);
        // An account's assignment and IBOC flows are both reset; an external unit has one set of
        // outgoing flows.
        account.ForEachOutgoingAssignment(m_model, clear);
        account.ForEachOutgoingIBOC(m_model, clear);
    }
    for (auto& [id, unit] : m_model.m_mapExtUnits) {
        const auto driver = m_model.m_mapDrivers.find(unit.DriverId());
        if (driver == m_model.m_mapDrivers.end() || driver->second.SequenceNo() <= 1)
            continue;
        sequences.insert(static_cast<int>(driver->second.SequenceNo()));
        m_model.m_setSeqDisabled.insert(id);
        FClearOverrideQtys clear(driver->second.FixedQtyProperty(),
                                 driver->second.VariableQtyProperty(), &m_model);
        unit.ForEachOutgoing(m_model, clear);
    }

    // The iterators are taken after assign, because assigning can reallocate the vector and
    // invalidate iterators taken earlier, such as the constructor's.
    m_vecSequences.assign(sequences.begin(), sequences.end());
    m_itCurrent = m_vecSequences.begin();
    m_itEndOfRun = m_vecSequences.end();
    // The limit is compared with sequence numbers, not with a count. With sequences {1, 3, 5} and
    // limit 4, the run ends at 5, and the message reports limit 4 with 3 as the last sequence run.
    const int limit = m_model.m_oContext.m_oParameterContext.SequencedDriverLimit();
    // Below the first sequence no sequence was run: the message names 0 as the last one.
    int previous = 0;
    for (auto it = m_vecSequences.cbegin(); it != m_vecSequences.cend(); ++it) {
        // Only the first sequence above the limit cuts the run, and the break posts the message
        // once.
        if (*it > limit) {
            m_itEndOfRun = it;
            m_model.m_oContext.m_oReportContext.SeqDriverLimit_PartialCalc(limit, previous);
            break;
        }
        previous = *it;
    }
}

void CSeqDrvrEngine::EnableSeqAcct()
{
    // The sources of sequence 1 were never disabled, so its pass has nothing to enable; past the
    // end there is no current sequence to read.
    if (m_itCurrent == m_vecSequences.end() || Current() == 1)
        return;
    // External units and accounts share one disabled set keyed by id.
    for (const auto& [id, unit] : m_model.m_mapExtUnits)
        if (unit.Driver(m_model).SequenceNo() == Current())
            m_model.m_setSeqDisabled.erase(id);
    for (const auto& [id, account] : m_model.m_mapAccounts)
        if (account.Driver(m_model).SequenceNo() == Current())
            m_model.m_setSeqDisabled.erase(id);
}

double CSeqDrvrEngine::CreateRuleBasedAsgn()
{
    // Returns before any work when rules are off or the run is finished, so nothing is scanned and
    // no errors are posted.
    if (!m_model.m_oContext.m_oParameterContext.IsDriverRulesEnabled() || m_itCurrent == m_itEndOfRun)
        return 0.0;
    DotProgress progress("asgnTest", 3, 10000, 25);
    // External units are scanned before accounts; both scans share one progress counter and one
    // error map.
    double pairs = CreateRuleBasedAsgn(m_model.m_mapExtUnits, progress);
    pairs += CreateRuleBasedAsgn(m_model.m_mapAccounts, progress);
    // The errors of both scans are logged together and then cleared, so each pass posts only its
    // own.
    for_all(m_mapRuleErrors, FLogEqnErrors(m_model));
    m_mapRuleErrors.clear();
    return pairs;
}

double CSeqDrvrEngine::CreateRuleBasedAsgn(ExternalUnitMap& units, DotProgress& progress)
{
    return GenerateFlows(units, eItemExternalUnit, progress);
}

double CSeqDrvrEngine::CreateRuleBasedAsgn(AccountMap& accounts, DotProgress& progress)
{
    return GenerateFlows(accounts, eItemAccount, progress);
}

template <class Sources>
double CSeqDrvrEngine::GenerateFlows(Sources& sources, EItemType sourceType, DotProgress& progress)
{
    double pairs = 0.0;
    for (auto& [id, source] : sources) {
        const CDriver& driver = source.Driver(m_model);
        // Only sources of the current sequence are touched; the check comes before the erase, so
        // other sequences stay disabled.
        if (driver.SequenceNo() != Current())
            continue;
        // The source is enabled here even when its driver makes no flows, which repeats
        // EnableSeqAcct's work for this sequence.
        m_model.m_setSeqDisabled.erase(id);
        // Sales-volume drivers and drivers without a rule make no flows, but their sources are
        // still enabled.
        if (driver.DriverType() == eDriverSalesVolume || !driver.IsRuleBased())
            continue;
        bool created = false;
        // An external unit is of module 0: its candidates are the accounts of every module.
        pairs += static_cast<double>(ScanCandidates(id, sourceType, driver,
                                                    AsgnItemType(source, driver),
                                                    source.ModuleId(), progress, created));
        // The source's outgoing flags and TDQCalc are refreshed only when at least one flow was
        // made.
        if (created) {
            source.ResetFlagsOut();
            source.TDQCalc(kNullMeasure);
        }
    }
    return pairs;
}

long CSeqDrvrEngine::ScanCandidates(long source, EItemType sourceType, const CDriver& driver,
                                    EItemType flowType, int firstModule, DotProgress& progress,
                                    bool& created)
{
    // A source of no known module has no candidates.
    if (firstModule < kFirstModule || firstModule > kLastModule)
        return 0;
    long count = 0;
    // A source of module m tries modules m through kLastModule, never earlier ones.
    for (int module = firstModule; module <= kLastModule; ++module) {
        for (const AccountIterator candidate : m_vecModuleAccounts[module]) {
            const long destination = candidate->first;
            // The count includes the source itself when it is in the list, and every candidate up
            // to and including the one whose rule failed.
            ++count;
            progress.pulse();
            // A source is never its own destination.
            if (destination == source)
                continue;
            CItemValue value;
            // When EvaluateRule reports failure, value holds the error. The entry is keyed by
            // driver, source and error, so only the first occurrence of the same error from a
            // source is kept.
            if (!m_adaptor.EvaluateRule(flowType, source, destination, driver.Name(), driver.Rule(),
                                        value)) {
                // The first error ends the source's scan for this pass.
                m_mapRuleErrors.try_emplace(
                    CEqnErrorInstanceKey(driver.Id(), source, value.getEqnError()), sourceType,
                    source, -1, value);
                // Returning here skips the remaining candidates and modules, but flows made before
                // the error stay, and created keeps its value.
                return count;
            }
            // Only a boolean true makes a flow; a number or any other type is a silent no.
            if (value.getType() != eDtBoolean || !value.getBool())
                continue;
            // The destination's incoming flags are reset because it gains an incoming flow.
            candidate->second.ResetFlagsIn();
            MakeFlow(flowType, CAllocKey(source, destination), driver);
            created = true;
        }
    }
    return count;
}

void CSeqDrvrEngine::MakeFlow(EItemType type, const CAllocKey& key, const CDriver& driver)
{
    // The values default to the driver's. A generated entry for the same key replaces them and is
    // removed, so it applies to one flow only.
    AsgnUserVal values(driver);
    const auto generated = m_model.m_mapGenAsgnUserVals.find(key);
    if (generated != m_model.m_mapGenAsgnUserVals.end()) {
        values = generated->second;
        m_model.m_mapGenAsgnUserVals.erase(generated);
    }
    CAllocation* flow = nullptr;
    // Assignments, IBOCs and every other type each have their own map and destination index; the
    // last branch serves the XBOCs of external units.
    if (type == eItemAssignment)
        flow = &FlowOf(m_model.m_mapAssignments, m_model.m_setAssignmentsByDest, key);
    else if (type == eItemIBOC)
        flow = &FlowOf(m_model.m_mapIBOCs, m_model.m_setIBOCsByDest, key);
    else
        flow = &FlowOf(m_model.m_mapXBOCs, m_model.m_setXBOCsByDest, key);
    // SetUserValues runs for new and existing flows alike, so an existing flow's user values are
    // overwritten.
    flow->SetUserValues(m_model, values);
    // This comes after the user values, so an evenly assigned driver gives every assignment a
    // fixed user quantity of 1; IBOC and XBOC flows get none.
    if (type == eItemAssignment && driver.IsEvenlyAssigned())
        flow->UserQuantity(eFixed, 1.0);
}

EItemType CSeqDrvrEngine::AsgnItemType(const CAccount&, const CDriver& driver)
{
    // Only a BOC driver on an account yields IBOC flows; every other account driver yields
    // assignments.
    return driver.DriverType() == eDriverBOC ? eItemIBOC : eItemAssignment;
}

// An external unit's rule flows are always XBOCs, whatever its driver.
EItemType CSeqDrvrEngine::AsgnItemType(const CExternalUnit&, const CDriver&) { return eItemXBOC; }

void CSeqDrvrEngine::OverrideQtys()
{
    // Current() dereferences m_itCurrent, so the end of the sequences must be excluded first.
    if (m_itCurrent == m_vecSequences.end())
        return;
    // External units come first, then accounts, the same order as CreateRuleBasedAsgn.
    OverrideQtys(m_model.m_mapExtUnits);
    OverrideQtys(m_model.m_mapAccounts);
}

void CSeqDrvrEngine::OverrideQtys(ExternalUnitMap& units)
{
    // The lambda picks which outgoing flows a source has; OverrideFrom does the filtering and
    // builds the functor.
    OverrideFrom(units, [this](const CExternalUnit& unit, FSetOverrideQtys& set) {
        unit.ForEachOutgoing(m_model, set);
    });
}

void CSeqDrvrEngine::OverrideQtys(AccountMap& accounts)
{
    OverrideFrom(accounts, [this](const CAccount& account, FSetOverrideQtys& set) {
        account.ForEachOutgoingAssignment(m_model, set);
        account.ForEachOutgoingIBOC(m_model, set);
    });
}

template <class Sources, class Apply>
void CSeqDrvrEngine::OverrideFrom(Sources& sources, Apply apply)
{
    for (const auto& [id, source] : sources) {
        const auto driver = m_model.m_mapDrivers.find(source.DriverId());
        // The driver is looked up by id, so a source with an unknown driver is skipped.
        if (driver == m_model.m_mapDrivers.end() || driver->second.SequenceNo() != Current() ||
            !HasQuantityProperty(driver->second))
            continue;
        // A new functor per source, built from the properties of that source's driver.
        FSetOverrideQtys set(m_model, m_adaptor, driver->second.FixedQtyProperty(),
                             driver->second.VariableQtyProperty());
        apply(source, set);
    }
}

void CSeqDrvrEngine::NextSequence()
{
    // Stops at the end of the run, so later calls leave the position there and IsFinished stays
    // true.
    if (m_itCurrent != m_itEndOfRun)
        ++m_itCurrent;
}

bool CSeqDrvrEngine::IsLastPass() const
{
    const auto begin = m_vecSequences.cbegin();
    // Compares positions as indexes. With sequences {1, 3, 5} and no cut, the pass at 5 is index
    // 2, and 2 + 1 >= 3 makes it the last. With the run cut at 5, the pass at 3, index 1, is
    // already the last.
    return std::distance(begin, m_itCurrent) + 1 >= std::distance(begin, m_itEndOfRun);
}

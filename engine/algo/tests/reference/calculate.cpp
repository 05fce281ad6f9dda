// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
#include "engine/algo/tests/reference/calculate.h"

#include "engine/algo/apply_attributes.h"
#include "engine/algo/calculate.h"
#include "engine/algo/tests/reference/consumption.h"
#include "engine/algo/tests/reference/cost_flow.h"
#include "engine/algo/tests/reference/cycle_detection.h"
#include "engine/algo/gen_sales_vol.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"

#include <initializer_list>
#include <set>
#include <string>

namespace reference {

namespace {

// Builds the benchmark label for a sequence pass; sequence 0 gives "Sequence 0". The setup block
// and each pass of the sequence loop both use it.
std::string SequenceScope(int sequence)
{
    return "Sequence " + std::to_string(sequence);
}

// Message numbers of the sub-algorithms.
constexpr long kMsgApplyAttributes = 3130;
// Passed as message ids to the sub-algorithms' constructors. The sales-volume generator shares
// this id with the consumption pass.
constexpr long kMsgConsumption = 3133;
constexpr long kMsgCostFlow = 3134;
constexpr long kMsgDetectCycles = 3136;

// The flows that cycle detection looks at.
size_t DetectedFlows(const CModel& model)
{
    // Counts assignments and IBOCs, but not XBOCs. OnCalculate compares this total with the one
    // saved after the last detection and reruns cycle detection only when it differs. For example,
    // 4 assignments and 1 IBOC give 5; rule-based assignments that raise the total to 7 trigger
    // detection again.
    return model.m_mapAssignments.size() + model.m_mapIBOCs.size();
}

// The own id of the account that the passes make for an id the model lacks.
constexpr long kMissingAccountId = -1;

// Scans every flow in the map and returns at the first one whose source or destination is the id.
// Returns false on an empty map.
template <class Map>
bool AnyFlowAt(const Map& flows, long id)
{
    // Structured bindings rely on the map's key type exposing m_nSrcId and m_nDestId.
    for (const auto& [key, flow] : flows)
        if (key.m_nSrcId == id || key.m_nDestId == id)
            return true;
    return false;
}

} // namespace

// The sequence engine works on the same model and adaptor. OnCalculate must initialize it before
// its sequences are read.
CCalculateAlgorithm::CCalculateAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                         CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId), m_oSeqEngine(model, adaptor)
{
}

// Reads the parameter flag afresh each time. The loading, calculation and saving phases each ask
// for it rather than caching it.
bool CCalculateAlgorithm::DriverRules() const
{
    return m_model.m_oContext.m_oParameterContext.IsDriverRulesEnabled();
}

// Returns at once unless the reserved id appears as an account key, an external-unit key, or
// either end of any assignment, IBOC or XBOC. Otherwise it collects account keys whose stored Id()
// differs from the key, plus ids that have no account: sources of assignments and IBOCs,
// destinations of XBOCs, and cycle members. It throws with the smallest collected id. If nothing
// is collected, it returns without throwing.
void CCalculateAlgorithm::RefuseReservedIdInUse()
{
    const CModel& model = m_model;
    const long reserved = kMissingAccountId;
    if (model.m_mapAccounts.count(reserved) == 0 && model.m_mapExtUnits.count(reserved) == 0 &&
        !AnyFlowAt(model.m_mapAssignments, reserved) && !AnyFlowAt(model.m_mapIBOCs, reserved) &&
        !AnyFlowAt(model.m_mapXBOCs, reserved))
        return;
    std::set<long> missing;
    const auto note = [&](long id) {
        // The reserved id itself is never collected, and ids present in the account map are
        // skipped.
        if (id != reserved && model.m_mapAccounts.count(id) == 0)
            missing.insert(id);
    };
    for (const auto& [id, account] : model.m_mapAccounts)
        if (id != reserved && account.Id() != id)
            missing.insert(id);
    for (const auto& [key, flow] : model.m_mapAssignments)
        note(key.m_nSrcId);
    for (const auto& [key, flow] : model.m_mapIBOCs)
        note(key.m_nSrcId);
    for (const auto& [key, flow] : model.m_mapXBOCs)
        note(key.m_nDestId);
    for (const auto& [handle, members] : model.m_mapCycles)
        for (long member : members)
            note(member);
    // std::set keeps ids ordered, so begin() is the smallest; collected ids 4 and 12 report
    // "account 4". The error code comes from the global CCalculateAlgorithm, not this one.
    if (!missing.empty())
        throw CZELTProcException(::CCalculateAlgorithm::kReservedIdInUse,
                                 (L"account " + std::to_wstring(*missing.begin())).c_str());
}

// Runs initialize, load and pre-calculate under one "Setup" benchmark, then the calculation, then
// post-calculate, save and cleanup under "Wrapup". Progress is reported before the calculation and
// after everything.
void CCalculateAlgorithm::Execute()
{
    {
        const CBenchmark setup(std::string("Setup"), false);
        RunPhase(eInitialize);
        RunPhase(eLoadData);
        RunPhase(ePreCalculate);
    }
    ReportProgress(kMsgCalculate);
    OnCalculate();
    {
        const CBenchmark wrapup(std::string("Wrapup"), false);
        RunPhase(ePostCalculate);
        RunPhase(eSaveData);
        RunPhase(eCleanup);
    }
    ReportProgress(kMsgDone);
}

// Step targets are cumulative. Loading counts every estimated element, calculating adds accounts
// and units again, and saving adds accounts and all three flow kinds. With 10 accounts, 2 units,
// 20 assignments, 3 IBOCs, 1 XBOC and 4 entered elements: t0 = 40, t1 = 52, t2 = 86.
void CCalculateAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"), true);
    const auto accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    const auto units = static_cast<unsigned long>(m_loader.EstimateNumberOfExternalUnits());
    const auto ibocs = static_cast<unsigned long>(m_loader.EstimateNumberOfIBOCs());
    const auto assignments = static_cast<unsigned long>(m_loader.EstimateNumberOfAssignments());
    const auto xbocs = static_cast<unsigned long>(m_loader.EstimateNumberOfXBOCs());
    const auto entered = static_cast<unsigned long>(m_loader.EstimateNumberOfEnteredCEs());
    const unsigned long t0 = accounts + units + assignments + ibocs + xbocs + entered;
    const unsigned long t1 = t0 + accounts + units;
    const unsigned long t2 = t1 + accounts + assignments + ibocs + xbocs;
    m_oStepTargets[eAlgoPhaseLoaded] = t0;
    m_oStepTargets[eAlgoPhaseCalculated] = t1;
    m_oStepTargets[eAlgoPhaseSaved] = t2;
    // The final target doubles as the model's progress total, so the heartbeat after saving
    // reaches it exactly.
    m_model.m_nProgressTotal = static_cast<long>(t2);
}

void CCalculateAlgorithm::OnLoadData()
{
    const bool rules = DriverRules();
    m_loader.Initialize(m_model.m_oContext);
    m_loader.GetDimensions();
    m_loader.GetDimLevels();
    m_loader.GetSystemDimensions();
    // The dimension index is built from the dimensions and levels loaded so far, before module
    // dimensions and members are read.
    m_model.BuildIndexDimensionByReference();
    m_loader.GetModuleDimensions();
    m_loader.GetDimMemberParents();
    m_loader.GetSystemDimMembers();
    m_loader.GetDimMemberAllNoneRefName();
    m_loader.GetDrivers2();
    m_loader.GetExternalUnits(
        PropertyIds({ePropId, ePropDriverId, ePropUnitCost, ePropDimensionMemberId}));
    m_loader.GetAccounts(PropertyIds({ePropId, ePropModuleId, ePropDriverId, ePropSoldQuantity,
                                      ePropRevenue, ePropUserTotalDriverQuantity,
                                      ePropUserOutputQuantity, ePropDimensionMemberId}));
    m_loader.GetElementMeasures(PropertyIds({ePropDestinationId, ePropCostFixed}));
    m_loader.GetAssignments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityFixed,
                     ePropDriverQuantityVariable, ePropDriverWeightFixed, ePropDriverWeightVariable,
                     ePropDriverQuantityCalculated, ePropDriverQuantityBasic,
                     ePropIdleDriverQuantityUE, ePropAllocatedCost, ePropCostFixed,
                     ePropCostVariable, ePropAssignedIdleQuantity, ePropIdleCost}),
        !rules);
    m_loader.GetXBOC(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropDriverQuantityFixed, ePropDriverQuantityVariable, ePropDriverWeightFixed,
                     ePropDriverWeightVariable, ePropDriverQuantityBasic,
                     ePropDriverQuantityCalculated, ePropAllocatedCost}),
        !rules);
    m_loader.GetIBOC(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropDriverQuantityFixed, ePropDriverQuantityVariable, ePropDriverWeightFixed,
                     ePropDriverWeightVariable, ePropDriverQuantityBasic,
                     ePropDriverQuantityCalculated, ePropAllocatedCost, ePropIdleDriverQuantityUE,
                     ePropAssignedIdleQuantity, ePropIdleCost}),
        !rules);
    if (rules)
        m_loader.GetGenAssignUserValues();
    m_loader.GetAttributes();
    m_loader.GetAttriAssoc(eItemAttribute);
    // Reports progress up to the loaded target computed in OnInitialize.
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseLoaded]));
}

void CCalculateAlgorithm::OnPreCalculate()
{
    m_model.BuildIndexAttributeByReference();
}

void CCalculateAlgorithm::OnPostCalculate()
{
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

// Sub-algorithms get a CLoadAssertion and a fresh CSaver over the model rather than this
// algorithm's loader and saver. The setup work is timed as sequence 0: initializing the sequence
// engine, applying attributes, and generating sales-volume assignments as a final pass.
void CCalculateAlgorithm::OnCalculate()
{
    const bool rules = DriverRules();
    CLoadAssertion loader(m_model);
    CSaver saver(m_model);
    {
        const CBenchmark first(SequenceScope(0), false);
        {
            const CBenchmark scope(std::string("InitSeqEngine"), false);
            m_oSeqEngine.Initialize();
        }
        {
            const CBenchmark scope(std::string("ApplyAttributesToDimensions"), false);
            CApplyAttributesAlgorithm apply(m_model, loader, saver, m_adaptor,
                                            kMsgApplyAttributes);
            apply.Execute();
        }
        {
            const CBenchmark scope(std::string("GenSalesVolAssignments"), false);
            CGenSalesVolAsgnAlgorithm generate(m_model, loader, saver, m_adaptor,
                                               kMsgConsumption);
            generate.SetFinalPass(true);
            generate.Execute();
        }
    }
    size_t lastDetected = 0;
    const CSeqDrvrEngine::Sequences& sequences = m_oSeqEngine.GetSequences();
    // A do-while, so one pass runs before the end check.
    do {
        const CSeqDrvrEngine::Position current = m_oSeqEngine.CurrentSequence();
        const CBenchmark pass(SequenceScope(*current), false);
        const auto index = current - sequences.begin();
        const auto end = m_oSeqEngine.EndOfRun() - sequences.begin();
        // The final pass is the last position before EndOfRun. With three sequences in the run,
        // only index 2 satisfies 2 + 1 >= 3.
        SetFinalPass(index + 1 >= end);
        const bool firstSequence = current == sequences.begin();
        // Later sequences clear the evaluated flag on attribute values so they are evaluated again
        // under the newly enabled accounts.
        if (!firstSequence)
            for_all(m_model.m_mapAttrValues, FClearEvaluatedFlag());
        m_oSeqEngine.EnableSeqAcct();
        if (rules) {
            CBenchmark scope(std::string("Create rule-based assignments"), false);
            scope.SetCount(m_oSeqEngine.CreateRuleBasedAsgn(), "Asgn Tests");
        }
        {
            const CBenchmark scope(std::string("OverrideQtys"), false);
            m_oSeqEngine.OverrideQtys();
        }
        if (DetectedFlows(m_model) != lastDetected) {
            const CBenchmark scope(std::string("DetectCycles"), false);
            CCycleDetectionAlgorithm detect(m_model, loader, saver, m_adaptor, kMsgDetectCycles);
            detect.Execute();
            lastDetected = DetectedFlows(m_model);
        }
        // Runs after any cycle detection and before consumption, so a reserved-id clash stops the
        // pass before costs are computed.
        RefuseReservedIdInUse();
        {
            const CBenchmark scope(std::string("Consumption"), false);
            CConsumptionAlgorithm consumption(m_model, loader, saver, m_adaptor, kMsgConsumption,
                                              m_oSeqEngine);
            consumption.SetFinalPass(FinalPass());
            consumption.Execute();
        }
        {
            const CBenchmark scope(std::string("CostFlow"), false);
            // From the second sequence on, each account's non-primary measures are reset, so cost
            // flow starts again from primary cost.
            if (!firstSequence)
                for (auto& [id, account] : m_model.m_mapAccounts)
                    account.ResetNonPrimaryMeasures();
            CCostFlowAlgorithm costFlow(m_model, loader, saver, m_adaptor, kMsgCostFlow);
            costFlow.SetFinalPass(FinalPass());
            costFlow.Execute();
        }
        m_oSeqEngine.NextSequence();
    } while (m_oSeqEngine.CurrentSequence() != m_oSeqEngine.EndOfRun());
}

// Attribute associations go first. Generated-assignment ids are fetched before generated
// assignments are deleted. Cost-flow data then precedes cycles, which are deleted before being
// rewritten. Accounts and external units come last, then consolidated errors are reported and the
// saved target is signalled.
void CCalculateAlgorithm::OnSaveData()
{
    const bool rules = DriverRules();
    m_saver.PutAttrAssoc(
        PropertyIds({ePropItemId, ePropAttributeId, ePropItemType, ePropAttributeType,
                     ePropTextValue, ePropNumericValue, ePropMemberValue, ePropIsSystem}),
        &m_adaptor);
    m_loader.GetGenAssignId(rules);
    m_saver.DeleteGenAssignments(rules);
    m_saver.UpdateTableStatistics(eItemAssignment);
    SaveCostFlowData();
    m_saver.DeleteAllCycles2();
    m_saver.PutCycles2();
    m_saver.PutAccounts(PropertyIds(
        {ePropId, ePropEnteredCost, ePropPrimaryAssignedCost, ePropCECost, ePropRecipRcvdAsgn,
         ePropRecipRcvdCE, ePropRecipGivenAsgn, ePropRecipGivenCE, ePropTDQBasic,
         ePropTDQCalculated, ePropIdleCost, ePropAssignedIdleQuantity, ePropUnassignedCost,
         ePropReceivedAllocatedCost, ePropAllocatedCost, ePropEqnError}));
    m_saver.PutExternalUnits(
        PropertyIds({ePropId, ePropCECost, ePropTDQBasic, ePropTDQCalculated, ePropAllocatedCost}));
    m_model.ReportConsolidatedErrors();
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]));
}

void CCalculateAlgorithm::SaveDQOverrides()
{
    const bool rules = DriverRules();
    // The mask is taken by reference, so clearing a bit changes the model's own override field.
    const auto save = [&](uint64_t& mask, EProperty quantity) {
        if (mask == 0)
            return;
        const CSaver::PropertyList props =
            PropertyIds({ePropSourceId, ePropDestinationId, quantity});
        const struct {
            EItemType type;
            void (CSaver::*put)(const CSaver::PropertyList&, const bool);
        } kinds[] = {{eItemAssignment, &CSaver::PutAssignments2},
                     {eItemIBOC, &CSaver::PutIBOC},
                     {eItemXBOC, &CSaver::PutXBOC}};
        for (const auto& kind : kinds) {
            // Each item type selects one bit of the mask. With bits for assignments and XBOCs set,
            // PutAssignments2 and PutXBOC each write source, destination and the given quantity,
            // and both bits are cleared. Bits of other types stay set.
            const uint64_t bit = uint64_t(1) << static_cast<int>(kind.type);
            if ((mask & bit) == 0)
                continue;
            (m_saver.*kind.put)(props, rules);
            mask &= ~bit;
        }
    };
    save(m_model.m_nFixedQtyOverrides, ePropDriverQuantityFixed);
    save(m_model.m_nVarQtyOverrides, ePropDriverQuantityVariable);
}

// Overridden quantities are written before the full flow values. The generated rows written by the
// three flow kinds are summed, and table statistics are refreshed only if at least one was
// written.
void CCalculateAlgorithm::SaveCostFlowData()
{
    const bool rules = DriverRules();
    SaveDQOverrides();
    const CSaver::PropertyList values =
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropDriverQuantityBasic, ePropDriverQuantityCalculated,
                     ePropAssignedIdleQuantity, ePropIdleCost});
    m_saver.PutAssignments2(values, rules);
    unsigned long generated = m_saver.PutGenAssignments(rules);
    m_saver.PutIBOC(values, rules);
    generated += m_saver.PutGenIBOC(rules);
    // XBOCs are saved without the idle-quantity and idle-cost properties the other two kinds
    // carry.
    m_saver.PutXBOC(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropDriverQuantityBasic, ePropDriverQuantityCalculated}),
        rules);
    generated += m_saver.PutGenXBOC(rules);
    if (generated != 0)
        m_saver.UpdateTableStatistics(eItemAssignment);
}

} // namespace reference

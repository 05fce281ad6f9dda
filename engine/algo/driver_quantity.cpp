// The driver quantities of the flows, one evaluation per kind of driver: the operations of
// CConsumptionAlgorithm that turn a flow's driver settings and user quantities into its basic and
// calculated driver quantities for the current pass. A quantity is stored only when it differs
// from what the flow holds, so that an unchanged flow keeps its changed mark clear.
#include "engine/algo/consumption.h"

#include "engine/formula/equation_adaptor.h"
#include "engine/formula/seq_driver_engine.h"

namespace {

// The calculated pair (value, 0).
FixVarValue FixedOnly(double value)
{
    return FixVarValue(value, 0.0);
}

// The flow holds exactly this basic quantity and this calculated pair.
bool Holds(const CAllocation& flow, double basic, const FixVarValue& calculated)
{
    return flow.GetDriverQuantityBasic() == basic && flow.CalculatedQuantity() == calculated;
}

} // namespace

// A driver takes part once the current sequence has reached its sequence number: with the engine
// at sequence 2, a driver of sequence 2 is evaluated and one of sequence 3 is skipped.
bool CConsumptionAlgorithm::SequenceReached(const CDriver& driver) const
{
    // An engine that has not been initialised stands at the first sequence, 1.
    const auto current = m_oSequences.CurrentSequence();
    const long sequence = current == m_oSequences.GetSequences().end() ? 1 : *current;
    return driver.SequenceNo() <= sequence;
}

// The destination account is looked up in the flow graph first when one is attached, and then in
// the model's account map. The result is null when neither holds it.
const CAccount* CConsumptionAlgorithm::Destination(const CAllocation& flow) const
{
    if (m_pGraph != nullptr) {
        // For the flow being visited, the destination slot is already held in
        // m_nVisitingDestination, so no SlotOf lookup is needed. Other flows look up their slot by
        // destination id.
        const int slot = &flow == m_pVisiting ? m_nVisitingDestination : m_pGraph->SlotOf(flow.DestId());
        // A slot that is missing or has no account falls through to the map lookup below.
        if (slot != CFlowGraph::kNoSlot && m_pGraph->Account(slot) != nullptr)
            return m_pGraph->Account(slot);
    }
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    return destination == m_model.m_mapAccounts.end() ? nullptr : &destination->second;
}

// A destination that cannot be found gives 0, so a variable quantity scaled by it also becomes 0.
double CConsumptionAlgorithm::DestinationTDQ(const CAllocation& flow) const
{
    const CAccount* destination = Destination(flow);
    return destination == nullptr ? 0.0 : destination->TDQ(m_model);
}

// A missing destination gives 0, so a sales-volume flow to it gets quantities of 0.
double CConsumptionAlgorithm::DestinationConsumedQuantity(const CAllocation& flow) const
{
    const CAccount* destination = Destination(flow);
    return destination == nullptr ? 0.0 : destination->ConsumedQuantity(m_model);
}

// ---- dispatch ------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::EvaluateDriver(CAccount& source, CAssignment& flow)
{
    // The driver is the one of the source account. When the engine has not yet reached that
    // driver's sequence, the flow is left untouched.
    const CDriver& driver = DriverOf(source);
    if (!SequenceReached(driver))
        return;
    switch (driver.DriverType()) {
    case eDriverEvenlyAssigned: Evaluate_EvenlyAssigned(driver, source, flow); break;
    case eDriverPercentage: Evaluate_Percentage(driver, source, flow); break;
    case eDriverQuantity: Evaluate_Normal(driver, source, flow); break;
    case eDriverWeighted: Evaluate_Weighted(driver, source, flow); break;
    case eDriverCalculated: Evaluate_Calculated(driver, source, flow); break;
    case eDriverSalesVolume: Evaluate_SalesVolume(driver, source, flow); break;
    default: break;   // unknown and the cost-element driver: nothing to evaluate
    }
}

// All CAllocation flows evaluated by their driver's allowances end here. Part-by-part comparison
// (compareSums false) decides whether the calculated pair is stored again.
void CConsumptionAlgorithm::EvaluateDriver(const CDriver& driver, CAccount&, CAllocation& flow)
{
    if (!SequenceReached(driver))
        return;
    EvaluateQuantities(driver, flow, false);
}

// External cost elements use the driver of their external unit. A calculated driver runs its
// formula; every other type goes through the bill-of-cost quantity rule.
void CConsumptionAlgorithm::EvaluateDriver(const CExternalUnit& unit, CXBOC& flow)
{
    const CDriver& driver = unit.Driver(m_model);
    if (!SequenceReached(driver))
        return;
    if (driver.DriverType() == eDriverCalculated)
        Evaluate_Calculated(driver, unit, flow);
    else
        Evaluate_BillOfCost(driver, unit, flow);
}

// ---- quantity-based ------------------------------------------------------------------------------------

void CConsumptionAlgorithm::EvaluateQuantities(const CDriver& driver, CAllocation& flow,
                                               bool compareSums)
{
    // Only the parts of the user quantity that the driver allows are kept. For example, user (2,
    // 3) with destination TDQ 10 gives (2, 30) and basic 32; if weights are allowed and the weight
    // is 0.5, the calculated pair becomes (1, 15).
    const FixVarValue& user = flow.UserQuantity();
    FixVarValue quantity(0.0, 0.0);
    if (driver.AllowsFixedQuantities())
        quantity[eFixed] = user.Fixed();
    if (driver.AllowsVariableQuantities()) {
        // A variable quantity is a quantity per unit of the destination's driver.
        quantity[eVariable] = user.Variable();
        // A zero variable quantity skips the destination lookup altogether.
        if (quantity[eVariable] != 0.0)
            quantity[eVariable] *= DestinationTDQ(flow);
    }
    const double basic = quantity.Fixed() + quantity.Variable();
    if (basic != flow.GetDriverQuantityBasic())
        flow.SetDriverQuantityBasic(basic);
    // Weighting happens after the basic quantity is stored, so the basic quantity stays
    // unweighted.
    if (driver.AllowsWeightedQuantities())
        quantity *= flow.Weight(m_model);
    const FixVarValue& stored = flow.CalculatedQuantity();
    // With compareSums, the pairs are compared only as converted to double. Otherwise both the
    // fixed and the variable parts must be equal for the stored pair to be kept.
    const bool differs = compareSums ? static_cast<double>(quantity) != static_cast<double>(stored)
                                     : !(quantity == stored);
    if (differs)
        flow.SetDriverQuantityCalculated(quantity);
}

// Quantity and weighted drivers share one rule: the driver's allowances decide which parts of the
// user quantity count and whether the flow's weight applies.
void CConsumptionAlgorithm::Evaluate_Normal(const CDriver& driver, CAccount& source,
                                            CAssignment& flow)
{
    EvaluateDriver(driver, source, flow);
}

void CConsumptionAlgorithm::Evaluate_Weighted(const CDriver& driver, CAccount& source,
                                              CAssignment& flow)
{
    EvaluateDriver(driver, source, flow);
}

// Bill-of-cost flows use the same rule, but they store a new calculated pair only when its double
// value changes.
void CConsumptionAlgorithm::Evaluate_BillOfCost(const CDriver& driver, const CExternalUnit&,
                                                CXBOC& flow)
{
    EvaluateQuantities(driver, flow, true);
}

// ---- fixed kinds ---------------------------------------------------------------------------------------

void CConsumptionAlgorithm::Evaluate_EvenlyAssigned(const CDriver&, CAccount&, CAssignment& flow)
{
    // An evenly assigned flow must hold the user quantity (1, 0). Any other user quantity is
    // overwritten and the flow is marked changed; basic 1 and calculated (1, 0) then follow.
    const FixVarValue one = FixedOnly(1.0);
    if (!(flow.UserQuantity() == one)) {
        flow.UserQuantity(eFixed, 1.0);
        flow.UserQuantity(eVariable, 0.0);
        flow.SetChanged(true);
    }
    if (!Holds(flow, 1.0, one)) {
        flow.SetDriverQuantityBasic(1.0);
        flow.SetDriverQuantityCalculated(1.0);
    }
}

// Only the fixed part of the user quantity is used, as both the basic quantity and the fixed
// calculated part. For example, user (25, 4) gives basic 25 and calculated (25, 0).
void CConsumptionAlgorithm::Evaluate_Percentage(const CDriver&, CAccount&, CAssignment& flow)
{
    const double percentage = flow.UserQuantity().Fixed();
    if (!Holds(flow, percentage, FixedOnly(percentage))) {
        flow.SetDriverQuantityBasic(percentage);
        flow.SetDriverQuantityCalculated(percentage);
    }
}

// The destination's consumed quantity becomes the basic quantity and the variable calculated part,
// with fixed 0. A destination that consumed 40 gives basic 40 and calculated (0, 40).
void CConsumptionAlgorithm::Evaluate_SalesVolume(const CDriver&, CAccount&, CAssignment& flow)
{
    const double consumed = DestinationConsumedQuantity(flow);
    const FixVarValue quantity(0.0, consumed);
    if (!Holds(flow, consumed, quantity)) {
        flow.SetDriverQuantityBasic(consumed);
        flow.SetDriverQuantityCalculated(quantity);
    }
}

// ---- calculated ----------------------------------------------------------------------------------------

void CConsumptionAlgorithm::Evaluate_Calculated(const CDriver& driver, CAccount&,
                                                CAssignment& flow)
{
    // The driver's formula is evaluated for this assignment's source and destination, and value
    // receives either the number or an error.
    CItemValue value;
    m_adaptor.EvaluateCalcDQ(eItemAssignment, flow.SrcId(), flow.DestId(), driver.Name(),
                             driver.Formula(), value);
    ApplyCalculated(driver, flow.SrcId(), flow, eItemAssignment, eItemAccount, value);
}

void CConsumptionAlgorithm::Evaluate_Calculated(const CDriver& driver, const CExternalUnit&,
                                                CXBOC& flow)
{
    CItemValue value;
    m_adaptor.EvaluateCalcDQ(eItemXBOC, flow.SrcId(), flow.DestId(), driver.Name(),
                             driver.Formula(), value);
    ApplyCalculated(driver, flow.SrcId(), flow, eItemXBOC, eItemExternalUnit, value);
}

// A valid result becomes the basic quantity and the fixed calculated part. An error instead sets
// basic to 0 and keeps the encoded value as the fixed calculated part, so it is stored even though
// it is not a quantity.
void CConsumptionAlgorithm::ApplyCalculated(const CDriver& driver, long sourceId,
                                            CAllocation& flow, EItemType flowType,
                                            EItemType errorItemType, const CItemValue& value)
{
    const double number = value.getEncodedValue();
    if (!value.isError()) {
        if (!Holds(flow, number, FixedOnly(number))) {
            flow.SetDriverQuantityBasic(number);
            flow.SetDriverQuantityCalculated(FixedOnly(number));
        }
        return;
    }
    // The error travels encoded in the fixed part, to the source's TDQ and on.
    if (!Holds(flow, 0.0, FixedOnly(number))) {
        flow.SetDriverQuantityBasic(0.0);
        flow.SetDriverQuantityCalculated(number);
    }
    const EEqnError code = value.getEqnError();
    // These two codes are reported only on the last pass, once per flow. Every other code goes to
    // the driver error map instead.
    if (code == eErrDivideByZero || code == eErrMissingData) {
        // Reported per flow, once the quantities are final.
        if (m_oSequences.IsLastPass())
            m_model.m_oContext.m_oReportContext.EqnError(value, flowType, sourceId, flow.DestId());
        return;
    }
    // Reported once per driver, source and code, at the end of the final pass.
    m_model.m_mapDriverEqnErrors.try_emplace(CEqnErrorInstanceKey(driver.Id(), sourceId, code),
                                             errorItemType, sourceId, -1, value);
}

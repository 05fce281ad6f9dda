/*
 * Generates sales-volume assignments before the calculation. OnPreCalculate turns the matching
 * module's dimensions into positions in the model's dimension list and indexes every account with
 * a sold quantity by its members at those positions. OnCalculate then visits each account. One
 * whose driver is a sales-volume driver is joined to each indexed account that shares one of its
 * members and agrees with it in every matching dimension, with the destination's sold quantity as
 * the variable driver quantity. The index must be filled before the visits, since candidates come
 * only from it.
 */
#include "engine/algo/gen_sales_vol.h"

#include "engine/foundation/log.h"
#include "engine/io/loader.h"

#include <algorithm>

// ---- CDimensionSignatureMap --------------------------------------------------------------------------

void CDimensionSignatureMap::AddAccount(const CAccount& account,
                                        const std::vector<long>& positions)
{
    // A member of 0 is not indexed, so such an account is reachable only through its other
    // members.
    for (long position : positions) {
        const long member = MemberAt(account, position);
        if (member != 0)
            m_mapMembers[member].insert(account.Id());
    }
}

const std::set<long>& CDimensionSignatureMap::GetAccountSet(long member) const
{
    const auto it = m_mapMembers.find(member);
    // Returning the empty member by reference answers an unknown member without inserting it into
    // the map.
    return it == m_mapMembers.end() ? m_setEmpty : it->second;
}

bool CDimensionSignatureMap::DoesAccountUseDimMember(long account, long member) const
{
    return GetAccountSet(member).count(account) != 0;
}

// ---- CGenSalesVolAsgnAlgorithm -----------------------------------------------------------------------

CGenSalesVolAsgnAlgorithm::CGenSalesVolAsgnAlgorithm(CModel& model, CLoader& loader,
                                                     CSaver& saver, CEquationAdaptor& adaptor,
                                                     const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

bool CGenSalesVolAsgnAlgorithm::IsSource(const CAccount& account) const
{
    // An account with driver id 0 is never a source, and no driver lookup is made for it.
    if (account.DriverId() == 0)
        return false;
    const auto driver = m_model.m_mapDrivers.find(account.DriverId());
    return driver != m_model.m_mapDrivers.end() &&
           driver->second.DriverType() == eDriverSalesVolume;
}

bool CGenSalesVolAsgnAlgorithm::IsDestination(const CAccount& account) const
{
    return account.Sold() != kNullMeasure;
}

bool CGenSalesVolAsgnAlgorithm::DoesSourceMatchDestination(const CAccount& source,
                                                           const CAccount& destination) const
{
    // An account is never matched with itself, whether compared by address or by id.
    if (&source == &destination || source.Id() == destination.Id())
        return false;
    return std::all_of(m_vecMatchingDims.begin(), m_vecMatchingDims.end(), [&](long position) {
        const long member = MemberAt(source, position);
        // The unsigned cast turns negative members into large numbers, so only 0 and 1 match any
        // destination member. For example, source member 1 against destination member 7 matches,
        // while 5 against 7 does not.
        return static_cast<unsigned long>(member) <= 1 ||
               member == MemberAt(destination, position);
    });
}

void CGenSalesVolAsgnAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"), true);
    // Each phase adds one account count to the progress target: with 1000 estimated accounts,
    // loading ends at 1000, calculating at 2000 and saving at 3000, which is the reported total.
    const auto accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    m_oStepTargets[eAlgoPhaseLoaded] = accounts;
    m_oStepTargets[eAlgoPhaseCalculated] = 2 * accounts;
    m_oStepTargets[eAlgoPhaseSaved] = 3 * accounts;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CGenSalesVolAsgnAlgorithm::OnPreCalculate()
{
    m_vecMatchingDims.clear();
    const std::vector<long>& dimensions = m_model.m_vecDimensionIds;
    const auto [first, last] = m_model.m_mapModuleDimensions.equal_range(kMatchingModule);
    // A module dimension that is not among the model's dimension ids is skipped. The stored value
    // is its index in that list, which MemberAt takes as the position.
    for (auto it = first; it != last; ++it) {
        const auto found = std::find(dimensions.begin(), dimensions.end(), it->second);
        if (found != dimensions.end())
            m_vecMatchingDims.push_back(static_cast<long>(found - dimensions.begin()));
    }
    m_oSignatureMap.Clear();
    ForEachAccount(m_model, [this](const CAccount& account) {
        if (IsDestination(account))
            m_oSignatureMap.AddAccount(account, m_vecMatchingDims);
    });
}

void CGenSalesVolAsgnAlgorithm::OnCalculate()
{
    ForEachAccount(m_model, [this](CAccount& account) { account.Accept(*this); });
}

void CGenSalesVolAsgnAlgorithm::OnPostCalculate()
{
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

void CGenSalesVolAsgnAlgorithm::VisitAccount(CAccount& source)
{
    if (!IsSource(source))
        return;
    for (long position : m_vecMatchingDims) {
        const long member = MemberAt(source, position);
        if (member == 0)
            continue;
        // A destination can appear under several of the source's members. try_emplace and the set
        // insert below keep such a repeat from adding a second entry.
        for (long id : m_oSignatureMap.GetAccountSet(member)) {
            const auto destination = m_model.m_mapAccounts.find(id);
            if (destination == m_model.m_mapAccounts.end() || id == source.Id() ||
                !DoesSourceMatchDestination(source, destination->second))
                continue;
            const double sold = destination->second.Sold();
            const CAllocKey key(source.Id(), id);
            CAssignment flow(&key, FixVarValue(0.0, 1.0), FixVarValue(0.0, 0.0));
            // The destination's sold quantity becomes the basic quantity and the variable
            // calculated quantity, with the fixed part 0.
            flow.DriverQuantityBasic(sold);
            flow.CalculatedQuantity(eFixed, 0.0);
            flow.CalculatedQuantity(eVariable, sold);
            // An assignment already in the model keeps its values.
            m_model.m_mapAssignments.try_emplace(key, flow);
            // The by-destination index gains the key even when the assignment was already in the
            // model.
            m_model.m_setAssignmentsByDest.insert(key);
        }
    }
}

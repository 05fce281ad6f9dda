/*
 * Writes items, drivers, flows, cycles and dimension members straight into the wrapped model's
 * maps, returning a reference to the stored object for further setup. Accounts, units, centers,
 * drivers and members use insert_or_assign, so a repeated id replaces the earlier object. Flows
 * use emplace, so a repeated source and destination pair keeps the first flow and ignores the new
 * quantity and cost. BuildIndexes builds the three by-destination indexes in one call.
 */
#include "testing/model_builder.h"

namespace orvik::test {

CAccount& ModelBuilder::Account(long id, EModule module, long driver)
{
    CAccount& account = m_model.m_mapAccounts.insert_or_assign(id, CAccount(id, module)).first->second;
    // Driver 0 leaves the account unbound; any other id is passed to DriverId together with the
    // model.
    if (driver != 0)
        account.DriverId(m_model, driver);
    return account;
}

CExternalUnit& ModelBuilder::Unit(long id, double unitCost)
{
    return m_model.m_mapExtUnits.insert_or_assign(id, CExternalUnit(id, unitCost)).first->second;
}

CCenter& ModelBuilder::Center(long id, long parent, EModule module)
{
    CCenter& center = m_model.m_mapCenters.insert_or_assign(id, CCenter(id, module)).first->second;
    // AddParent runs even for the default parent 0, so every center built here gets one parent
    // call.
    center.AddParent(parent);
    return center;
}

CDriver& ModelBuilder::Driver(long id, EDriverType type)
{
    CDriver driver(id, L"driver", type, CDriver::AllowFixedQuantities(type),
                   CDriver::AllowVariableQuantities(type), CDriver::AllowWeightedQuantities(type),
                   L"", 1, ePropNone, ePropNone, EIdleQuantity(0), false,
                   EDriverQuantityType(1), false, L"");
    return m_model.m_mapDrivers.insert_or_assign(id, driver).first->second;
}

CAssignment& ModelBuilder::Assignment(long source, long destination, FixVarValue userQuantity,
                                      FixVarValue cost)
{
    const CAllocKey key(source, destination);
    // When the key is already present, emplace returns the existing entry, and the CAssignment
    // built in this call is discarded.
    return m_model.m_mapAssignments.emplace(key, CAssignment(&key, userQuantity, cost))
        .first->second;
}

CIBOC& ModelBuilder::IBOC(long source, long destination, FixVarValue userQuantity,
                          FixVarValue cost)
{
    const CAllocKey key(source, destination);
    return m_model.m_mapIBOCs.emplace(key, CIBOC(&key, userQuantity, cost)).first->second;
}

CXBOC& ModelBuilder::XBOC(long source, long destination, FixVarValue userQuantity,
                          FixVarValue cost)
{
    const CAllocKey key(source, destination);
    return m_model.m_mapXBOCs.emplace(key, CXBOC(&key, userQuantity, cost)).first->second;
}

CycleSet& ModelBuilder::Cycle(long handle, std::initializer_list<long> items)
{
    // operator[] creates an empty set for a new handle, so later calls with the same handle add to
    // the same set.
    CycleSet& cycle = m_model.m_mapCycles[handle];
    cycle.insert(items);
    // m_mapItemCycle is emptied on every call, whichever handle was changed.
    m_model.m_mapItemCycle.clear();
    return cycle;
}

CDimMember& ModelBuilder::Member(long key, long parent, long dimension)
{
    return m_model.m_mapDimMembers.insert_or_assign(key, CDimMember(key, parent, dimension, -1))
        .first->second;
}

void ModelBuilder::BuildIndexes()
{
    m_model.BuildIndexAssignmentsByDest();
    m_model.BuildIndexIBOCByDest();
    m_model.BuildIndexXBOCByDest();
}

} // namespace orvik::test

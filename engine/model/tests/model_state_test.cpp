/*
 * Checks the load-state record the model keeps: for an item type, a list of properties counts as
 * loaded only when each one was marked, an empty list counts as loaded, and the family-wide flags
 * for drivers, cycles and dimension stage definitions are kept apart from per-property marks.
 */
#include "engine/model/model_state.h"

#include <gtest/gtest.h>

namespace {

// Three property values made by cast, used only as distinct keys.
const EProperty p = static_cast<EProperty>(1001);
const EProperty q = static_cast<EProperty>(1002);
const EProperty r = static_cast<EProperty>(1003);

TEST(ModelState, FamiliesArePerItemTypeAndEveryListedProperty)
{
    CModelState state;
    EXPECT_TRUE(state.AccountsLoaded({}));   // an empty request reads nothing
    EXPECT_FALSE(state.AssignmentsLoaded({p}));

    state.SetAssignmentsLoaded({p, q}, true);
    EXPECT_TRUE(state.AssignmentsLoaded({p}));
    EXPECT_TRUE(state.AssignmentsLoaded({q, p}));
    EXPECT_FALSE(state.AssignmentsLoaded({p, r}));
    EXPECT_FALSE(state.IBOCLoaded({p}));
    EXPECT_TRUE(state.IsLoaded(eItemAssignment, q));

    state.SetAccountsLoaded({p}, true);
    state.SetLoaded(eItemAccount, p, false);
    // Marking false keeps the entry with a false value rather than erasing it, as the count of 1
    // below shows.
    EXPECT_FALSE(state.IsLoaded(eItemAccount, p));
    EXPECT_EQ(state.m_mapLoaded.count(CItemProp(eItemAccount, p)), 1u);
}

TEST(ModelState, WholeFamiliesAndFlags)
{
    CModelState state;
    EXPECT_FALSE(state.DriversLoaded());
    state.SetLoaded(eItemDriver, p, true);
    // A per-property mark on drivers does not set the whole-driver flag.
    EXPECT_FALSE(state.DriversLoaded());
    state.SetDriversLoaded(true);
    EXPECT_TRUE(state.DriversLoaded());
    EXPECT_FALSE(state.AttributesLoaded());

    EXPECT_FALSE(state.DimensionStageDefsLoaded(9));
    state.SetDimensionStageDefsLoaded(7, true);
    EXPECT_TRUE(state.DimensionStageDefsLoaded(9));   // one flag for every dimension

    EXPECT_FALSE(state.CyclesLoaded());
    state.SetCyclesLoaded(true);
    EXPECT_TRUE(state.CyclesLoaded());
    EXPECT_EQ(state.m_nNamesLoaded, 0u);   // names and references are read on first demand
    EXPECT_EQ(state.m_nRefsLoaded, 0u);
}

} // namespace

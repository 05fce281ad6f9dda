// The fact engine's accounts, flow edges and numeric attributes.
//
// Accounts are the nodes of the model's graph, cost elements its directed edges: entered-cost
// edges (ce_e, from ALPHA) and assignment edges (asgn). Each account keeps its out-edges, in-edges
// and attribute values in intrusive lists, most recently linked first; an edge sits in its
// source's out-list and its destination's in-list, a value in its account's and its attribute's
// lists. Deleting an account deletes its edges and values; deleting an attribute its values.
//
// The four optional measures of an account (revenue, sold quantity, user output quantity, user
// total driver quantity) are unset while they hold positive infinity.
#ifndef ORVIK_ENGINE_FACT_MODEL_MODEL_ITEMS_H
#define ORVIK_ENGINE_FACT_MODEL_MODEL_ITEMS_H

#include "engine/fact/model/dim.h"
#include "engine/fact/model/ilist.h"
#include "engine/fact/model/item.h"

#include <cstdint>
#include <limits>
#include <string>

namespace zeltMSCV2 {

class acct;
class attr;
class drvr;

enum EAcctFlag : uint32_t {
    NO_FLAGS = 0,
    IN_CYCLE = 1,      // the account belongs to a reciprocal cycle
    CYCLIC_IN = 2,     // in-edges from its own cycle
    CYCLIC_OUT = 4,    // out-edges to its own cycle
    NONCYCLIC_IN = 8,  // in-edges from outside its cycle
    NONCYCLIC_OUT = 16 // out-edges to outside its cycle
};
inline EAcctFlag operator|(EAcctFlag a, EAcctFlag b)
{
    return static_cast<EAcctFlag>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
inline EAcctFlag operator&(EAcctFlag a, EAcctFlag b)
{
    return static_cast<EAcctFlag>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
inline EAcctFlag operator~(EAcctFlag a) { return static_cast<EAcctFlag>(~static_cast<uint32_t>(a)); }

// Which side of a cycle account cost_non_cyclic prefers: 1 the in-flow, anything else the out-flow.
enum EAssocQual : int32_t {};

// The value that marks an unset measure.
inline constexpr double kUnset = std::numeric_limits<double>::infinity();
inline bool is_set(const double& value) { return value != kUnset; }

// A directed flow edge; the allocating caller fixes the kind.
class ce : public item {
public:
    // Records both ends and comes first in the source's out-list and the destination's in-list.
    ce(acct* src, acct* dst);
    ce(acct* src, acct* dst, const double& amount);
    // Leaves both lists (and the model's allocated-cost map).
    ~ce() override;

    // The slot number within the edge's own type.
    long item_index() const override;
    // Both ends are registered in the same cycle of the model.
    bool cyclic() const;

    acct* src() const { return m_pSrc; }
    acct* dst() const { return m_pDst; }
    const double& amount() const { return m_dAmount; }
    void set_amount(const double& amount) { m_dAmount = amount; }
    ce* next_out() const { return m_pSrcNext; }
    ce* prev_out() const { return m_pSrcPrev; }
    ce* next_in() const { return m_pDstNext; }
    ce* prev_in() const { return m_pDstPrev; }

private:
    friend class acct;

    ce* m_pSrcNext = nullptr;
    ce* m_pSrcPrev = nullptr;
    ce* m_pDstNext = nullptr;
    ce* m_pDstPrev = nullptr;
    acct* m_pSrc;
    acct* m_pDst;
    double m_dAmount;
};

// An entered-cost edge.
class ce_e : public ce {
public:
    ZELT_ITEM_ALLOCATION(4)
    static void register_object(model& m);
    using ce::ce;

    EItemType item_type() const override { return EItemType(4); }
    const double& getEPropCost() const { return amount(); }
};

// An assignment edge.
class asgn : public ce {
public:
    ZELT_ITEM_ALLOCATION(5)
    static void register_object(model& m);
    using ce::ce;

    EItemType item_type() const override { return EItemType(5); }
    const double& getEPropCost() const { return amount(); }
    // The amount over the source's cost; 0 when that cost is 0.
    double getEPropDriverPercentage() const;
};

// An account's value of a numeric attribute.
class attr_assoc : public item {
public:
    ZELT_ITEM_ALLOCATION(10)
    static void register_object(model& m);

    // Comes first in the account's and the attribute's value lists.
    attr_assoc(acct* a, attr* at, const double& value);
    // Leaves both lists.
    ~attr_assoc() override;

    EItemType item_type() const override { return EItemType(10); }
    acct* account() const { return m_pAcct; }
    attr* attribute() const { return m_pAttr; }
    const double& value() const { return m_dValue; }
    attr_assoc* next_in_acct() const { return m_pAcctNext; }

private:
    friend class acct;
    friend class attr;

    attr_assoc* m_pAcctNext = nullptr;
    attr_assoc* m_pAcctPrev = nullptr;
    attr_assoc* m_pAttrNext = nullptr;
    attr_assoc* m_pAttrPrev = nullptr;
    acct* m_pAcct;
    attr* m_pAttr;
    double m_dValue;
};

// A numeric attribute with its values.
class attr : public item {
public:
    ZELT_ITEM_ALLOCATION(9)
    static void register_object(model& m);

    attr(model& m, const long id, const std::wstring& name);
    // Deletes every value of the attribute.
    ~attr() override;

    EItemType item_type() const override { return EItemType(9); }
    // The attribute's value for the account, searched from the front; none when it has none.
    attr_assoc* find(const acct* a) const;
    const std::wstring& refnum() const { return *m_pName; }
    long id() const { return m_nId; }
    model& get_model() const { return *m_pModel; }
    attr_assoc* first_value() const { return m_lstValues.first(); }
    unsigned long value_count() const { return m_lstValues.size(); }

private:
    friend class attr_assoc;

    ilist<attr_assoc, &attr_assoc::m_pAttrNext, &attr_assoc::m_pAttrPrev> m_lstValues;
    model* m_pModel;
    long m_nId;
    const std::wstring* m_pName;
};

// An account: a node of the model's graph. Its slot holds the account and, behind it, the links
// of its intersection (model::module_dim_max() of them).
class acct : public item {
public:
    ZELT_ITEM_ALLOCATION(3)
    // Registers accounts with a slot sized for the model's module_dim_max links.
    static void register_object(model& m);

    // At the stage member (every other dimension of its module at "None"), cost 0, linked into
    // the driver's list when there is a driver.
    acct(smem* stage, const std::wstring& name, const long id, drvr* driver);
    // As the first, with the cost, no driver, the given members set (absent ones skipped) and
    // then the unassigned amount when it is not 0. A member of a dimension that the module lacks
    // throws std::out_of_range (nothing stays linked).
    acct(smem* stage, const std::wstring& name, const long id, const double& cost,
         const double& unassigned, dmem* m1 = nullptr, dmem* m2 = nullptr, dmem* m3 = nullptr,
         dmem* m4 = nullptr);
    // Leaves its driver's list; deletes its in-edges, out-edges and values; leaves its members.
    ~acct() override;

    // Links the account at the front of the driver's list (with a driver), then sets the name.
    void init(const std::wstring& name, drvr* driver);

    EItemType item_type() const override { return EItemType(3); }
    // The slot number among the account slots.
    long item_index() const override { return m_nIndex; }

    // ---- plain accessors
    const std::wstring& refnum() const { return *m_pName; }
    void set_name(const std::wstring& name);
    long id() const { return m_nId; }
    void set_id(long id) { m_nId = id; }
    const double& cost() const { return m_dCost; }
    void set_cost(const double& cost) { m_dCost = cost; }
    // The cost within the account's stage, kept beside its cost; nothing sets or reads it.
    const double& cost_in_stage() const { return m_dCostInStage; }
    void set_cost_in_stage(const double& cost) { m_dCostInStage = cost; }
    const double& revenue() const { return m_dRevenue; }
    void set_revenue(const double& v) { m_dRevenue = v; }
    const double& sold_qty() const { return m_dSoldQty; }
    void set_sold_qty(const double& v) { m_dSoldQty = v; }
    const double& user_output_qty() const { return m_dUserOutputQty; }
    void set_user_output_qty(const double& v) { m_dUserOutputQty = v; }
    const double& user_tdq() const { return m_dUserTdq; }
    void set_user_tdq(const double& v) { m_dUserTdq = v; }
    const double& calc_tdq() const { return m_dCalcTdq; }
    void set_calc_tdq(const double& v) { m_dCalcTdq = v; }
    short rank() const { return m_nRank; }
    void set_rank(short rank) { m_nRank = rank; }
    drvr* driver() const { return m_pDriver; }
    model& get_model() const;
    EAcctFlag get_flags() const { return m_eFlags; }
    void set_flags(EAcctFlag f) { m_eFlags = m_eFlags | f; }
    void reset_flags(EAcctFlag f) { m_eFlags = m_eFlags & ~f; }
    bool test_flags(EAcctFlag f) const { return (m_eFlags & f) == f; }
    bool in_cycle() const { return test_flags(IN_CYCLE); }
    void set_dmem(dmem* m) { m_oInt.set_dmem(this, m); }
    void set_dmem(dmem* m, const unsigned long index) { m_oInt.set_dmem(this, m, index); }
    intersection& get_intersection() { return m_oInt; }
    const intersection& get_intersection() const { return m_oInt; }
    smem* stage() const { return m_oInt.stage(); }
    mmem* module() const { return m_oInt.module(); }
    // A structure check that finds nothing (the model's validate() does the checking).
    void validate_structure() const {}

    // ---- lists
    ce* first_out() const { return m_lstOut.first(); }
    ce* last_out() const { return m_lstOut.last(); }
    unsigned long out_count() const { return m_lstOut.size(); }
    ce* first_in() const { return m_lstIn.first(); }
    unsigned long in_count() const { return m_lstIn.size(); }
    attr_assoc* first_value() const { return m_lstValues.first(); }
    unsigned long value_count() const { return m_lstValues.size(); }
    acct* next_in_driver() const { return m_pDrvNext; }

    // ---- visit marks: the high 8 bits of the word hold the pass, the low 24 the count
    unsigned long visited(unsigned long pass) const;
    bool discovered(unsigned long pass) const { return (m_nVisit >> 24) == (pass & 0xFF); }
    unsigned long visit(unsigned long pass);
    void reset_visit_pass() { m_nVisit &= 0xFFFFFFu; }
    void set_visit_count(unsigned long pass, unsigned long count);

    // ---- look-ups, from the front of the list
    ce* find_dst(const acct* dst) const;
    ce* find_src(const acct* src) const;
    attr_assoc* find(const attr* at) const;

    // ---- flow sums and counts
    double cost_in() const;
    double cost_out() const;
    double cost_non_cyclic_in() const;
    double cost_non_cyclic_out() const;
    unsigned long count_non_cyclic_in() const;
    unsigned long count_non_cyclic_out() const;
    double primary() const { return cost_non_cyclic_in(); }
    // In-edges from ALPHA.
    double entered() const;
    // The amount on the edge to OMEGA (for ALPHA the ALPHA-to-OMEGA edge); 0 without one.
    double unassigned() const;
    double allocated_in_cyclic() const;
    double allocated_out() const;
    double cost_non_cyclic(EAssocQual q) const;

    // ---- quantities
    double consumed() const;
    double tdq() const;
    double output_qty() const;

    // ---- predicates ("zero" is close to 0 at 8 significant digits)
    bool HasOutgoingNonCyclic() const;
    bool HasIncomingNonCyclic() const;
    bool HasOutgoingCyclic() const { return test_flags(CYCLIC_OUT); }
    bool HasIncomingCyclic() const { return test_flags(CYCLIC_IN); }
    bool HasOutgoingCyclicNonZeroPct() const;
    bool HasIncomingCyclicNonZeroPct() const;
    bool HasIncomingNonZeroCost() const;
    bool HasOutgoingNonZeroNonCyclicCost() const;
    bool HasNonZeroSold() const;

    // ---- changes
    // Puts x on the edge to OMEGA (creating an assignment for a non-zero x when there is none)
    // and moves OMEGA's cost by the change.
    void set_unassigned(const double& x);
    // Merges the other account's quantities, revenue and attribute values into this one.
    void accum_non_cost(const acct& other);

    // ---- texts
    std::wstring cyclic_desc() const;
    std::wstring signature() const;

private:
    friend class ce;
    friend class attr_assoc;
    friend class drvr;

    acct* m_pDrvNext = nullptr;
    acct* m_pDrvPrev = nullptr;
    ilist<ce, &ce::m_pSrcNext, &ce::m_pSrcPrev> m_lstOut;
    ilist<ce, &ce::m_pDstNext, &ce::m_pDstPrev> m_lstIn;
    ilist<attr_assoc, &attr_assoc::m_pAcctNext, &attr_assoc::m_pAcctPrev> m_lstValues;
    drvr* m_pDriver = nullptr;
    const std::wstring* m_pName = &s_szEmpty;
    long m_nId;
    double m_dCost;
    double m_dCostInStage = 0.0;
    double m_dRevenue = kUnset;
    double m_dSoldQty = kUnset;
    double m_dUserOutputQty = kUnset;
    double m_dUserTdq = kUnset;
    double m_dCalcTdq = 0.0;
    uint32_t m_nVisit = 0;
    EAcctFlag m_eFlags = NO_FLAGS;
    short m_nRank = 0;
    long m_nIndex; // the slot number, fixed for the slot's life
    intersection m_oInt;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_MODEL_ITEMS_H

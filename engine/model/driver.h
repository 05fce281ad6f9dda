// CDriver: how an account spreads its cost over its outgoing flows. Its kind selects the
// evaluation method of the consumption; its flags say which quantity parts the flows of its
// accounts may carry. Two static drivers stand in for a driver id that names no driver.
#ifndef ORVIK_ENGINE_MODEL_DRIVER_H
#define ORVIK_ENGINE_MODEL_DRIVER_H

#include "engine/foundation/model_types.h"
#include "engine/model/name_item.h"

#include <cstdint>
#include <string>

// Driver kinds (open: the fact engine uses -1 for its own entered-cost driver).
enum EDriverType : int32_t {
    eDriverUnknown = 0,
    eDriverEvenlyAssigned = 1,
    eDriverPercentage = 2,
    eDriverQuantity = 3,
    eDriverWeighted = 4,
    eDriverBOC = 5,          // the built-in cost-element driver
    eDriverCalculated = 6,   // quantities from the driver's formula
    eDriverSalesVolume = 7,  // generates assignments
};

// How a driver's idle quantity flows (1 and 2 give generated flows an idle quantity UE of 0);
// stored and handed to the algorithms.
enum EIdleQuantity : int32_t {};

// The driver quantity type; stored and handed to the algorithms.
enum EDriverQuantityType : int32_t {};

class CDriver : public CNameItem {
public:
    // With a sequence number above 1, a fixed (variable) override property of 0 becomes 1042
    // (1043) when the driver allows fixed (variable) quantities.
    CDriver(long id, const std::wstring& name, EDriverType type, bool allowFixed,
            bool allowVariable, bool allowWeighted, const std::wstring& formula, long sequence,
            EProperty fixedOverride, EProperty variableOverride, EIdleQuantity idleFlow,
            bool userAllocatedCost, EDriverQuantityType quantityType, bool ruleBased,
            const std::wstring& rule);
    CDriver(const CDriver&) = default;
    CDriver& operator=(const CDriver&) = default;

    EDriverType DriverType() const { return m_eType; }
    const wchar_t* Formula() const { return m_strFormula.c_str(); }
    void Formula(const wchar_t* formula) { m_strFormula = formula ? formula : L""; }
    const wchar_t* Rule() const { return m_strRule.c_str(); }

    bool AllowsFixedQuantities() const { return m_bAllowFixed; }
    bool AllowsVariableQuantities() const { return m_bAllowVariable; }
    bool AllowsWeightedQuantities() const { return m_bAllowWeighted; }
    bool IsRuleBased() const { return m_bRuleBased; }
    long SequenceNo() const { return m_nSequence; }
    EProperty FixedQtyProperty() const { return m_eFixedOverride; }
    EProperty VariableQtyProperty() const { return m_eVariableOverride; }
    EIdleQuantity IdleFlowMethod() const { return m_eIdleFlow; }
    bool UserAllocatedCost() const { return m_bUserAllocatedCost; }
    EDriverQuantityType DriverQuantityType() const { return m_eQuantityType; }

    bool IsUnknown() const { return m_eType == eDriverUnknown; }
    bool IsEvenlyAssigned() const { return m_eType == eDriverEvenlyAssigned; }
    bool IsPercentage() const { return m_eType == eDriverPercentage; }
    bool IsWeighted() const { return m_eType == eDriverWeighted; }
    bool IsCalculated() const { return m_eType == eDriverCalculated; }
    bool DoesGenAssignments() const { return m_eType == eDriverSalesVolume || m_bRuleBased; }

    // The quantity parts that flows of an account whose driver has the kind may carry.
    static bool AllowFixedQuantities(EDriverType type) { return type >= 1 && type <= 6; }
    static bool AllowVariableQuantities(EDriverType type) { return type == 5 || type == 7; }
    static bool AllowWeightedQuantities(EDriverType type) { return type == 4; }

    // Kind 0, fixed quantities only: accounts whose driver id names no driver.
    static const CDriver s_unknownDriver;
    // Kind 5, every quantity part: external units whose driver id names no driver.
    static const CDriver s_BOCDriver;

private:
    EDriverType m_eType;
    bool m_bAllowFixed;
    bool m_bAllowVariable;
    bool m_bAllowWeighted;
    bool m_bRuleBased;
    std::wstring m_strFormula;
    std::wstring m_strRule;
    long m_nSequence;
    EProperty m_eFixedOverride;
    EProperty m_eVariableOverride;
    EIdleQuantity m_eIdleFlow;
    bool m_bUserAllocatedCost;
    EDriverQuantityType m_eQuantityType;
};

#endif // ORVIK_ENGINE_MODEL_DRIVER_H

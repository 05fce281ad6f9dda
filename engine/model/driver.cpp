/*
 * Builds drivers, filling in default override properties for drivers after the first in sequence,
 * and defines the two fallback drivers.
 */
#include "engine/model/driver.h"

CDriver::CDriver(long id, const std::wstring& name, EDriverType type, bool allowFixed,
                 bool allowVariable, bool allowWeighted, const std::wstring& formula,
                 long sequence, EProperty fixedOverride, EProperty variableOverride,
                 EIdleQuantity idleFlow, bool userAllocatedCost,
                 EDriverQuantityType quantityType, bool ruleBased, const std::wstring& rule)
    : CNameItem(id, name), m_eType(type), m_bAllowFixed(allowFixed),
      m_bAllowVariable(allowVariable), m_bAllowWeighted(allowWeighted), m_bRuleBased(ruleBased),
      m_strFormula(formula), m_strRule(rule), m_nSequence(sequence),
      m_eFixedOverride(fixedOverride), m_eVariableOverride(variableOverride),
      m_eIdleFlow(idleFlow), m_bUserAllocatedCost(userAllocatedCost),
      m_eQuantityType(quantityType)
{
    // A driver with a sequence above 1 gets the quantity property of each part that it allows and
    // has no override for. For example, sequence 2 allowing only fixed quantities gets
    // ePropDriverQuantityFixed and keeps ePropNone for variable. Sequence 1 keeps its overrides as
    // given.
    if (m_nSequence > 1) {
        if (m_eFixedOverride == ePropNone && m_bAllowFixed)
            m_eFixedOverride = ePropDriverQuantityFixed;
        if (m_eVariableOverride == ePropNone && m_bAllowVariable)
            m_eVariableOverride = ePropDriverQuantityVariable;
    }
}

// Both fallback drivers use sequence 1, so their overrides stay ePropNone.
const CDriver CDriver::s_unknownDriver(0, L"", eDriverUnknown, true, false, false, L"", 1,
                                       ePropNone, ePropNone, EIdleQuantity(0), false,
                                       EDriverQuantityType(1), false, L"");

const CDriver CDriver::s_BOCDriver(0, L"", eDriverBOC, true, true, true, L"", 1, ePropNone,
                                   ePropNone, EIdleQuantity(0), false, EDriverQuantityType(1),
                                   false, L"");

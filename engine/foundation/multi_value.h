// CMultiValue: a fixed number of values stored inline and indexed by an enumeration, and the
// enumerations that split the model's measures into parts. Also the null measure, the double
// with which every measure of the model says that it holds no value.
#ifndef ORVIK_ENGINE_FOUNDATION_MULTI_VALUE_H
#define ORVIK_ENGINE_FOUNDATION_MULTI_VALUE_H

#include "abi/bridge.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// No value: measures and caches start at it, measures that cannot be formed return it, and
// callers compare for exact equality with it.
inline constexpr double kNullMeasure = BRIDGE_NULL_MEASURE;

// A value that carries nothing: null or 0.
inline bool IsNullOrZero(double value)
{
    return value == kNullMeasure || value == 0.0;
}

// Adds value to total unless value is null; a null total counts as 0, so a sum that starts null
// stays null until the first value arrives.
inline void AddNonNull(double& total, double value)
{
    if (value != kNullMeasure)
        total = (total == kNullMeasure ? 0.0 : total) + value;
}

// Primary measures of an account or center. Callers pass eSrcAll to mean all three.
enum ESOURCE_DIM : int32_t {
    eSrcAssigned = 0,   // received through assignments (non-reciprocal)
    eSrcBOC = 1,        // received through cost elements (non-reciprocal)
    eSrcEntered = 2,    // entered cost
    eSrcAll = 4,
};

// Outer index of the reciprocal block: the path the reciprocal cost took.
enum ESRCRECIP_DIM : int32_t {
    eRecipAssigned = 0,
    eRecipBOC = 1,
};

// Inner index of the reciprocal block: its direction.
enum ERECIP_DIM : int32_t {
    eRecipReceived = 0,
    eRecipGiven = 1,
};

// Which path a cost measure counts; any other value counts nothing.
enum E_FLOW_COST : int32_t {
    eFlowCostAll = 1,
    eFlowCostBOC = 2,
    eFlowCostAssignment = 3,
};

// The parts of a driver quantity, weight or cost.
enum EFIXVAR_DIM : int32_t {
    eFixed = 0,
    eVariable = 1,
};

template <class T, std::size_t N, class E>
class CMultiValue {
public:
    // Every element zero.
    CMultiValue() : m_aValues{} {}
    // Every element set to value.
    explicit CMultiValue(const T& value)
    {
        for (auto& v : m_aValues)
            v = value;
    }

    T& operator[](E e) { return m_aValues[static_cast<std::size_t>(e)]; }
    const T& operator[](E e) const { return m_aValues[static_cast<std::size_t>(e)]; }

    bool operator==(const CMultiValue& other) const
    {
        if (this == &other)
            return true;
        for (std::size_t i = 0; i < N; ++i)
            if (!(m_aValues[i] == other.m_aValues[i]))
                return false;
        return true;
    }

    CMultiValue& operator+=(const CMultiValue& other)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_aValues[i] += other.m_aValues[i];
        return *this;
    }
    CMultiValue& operator-=(const CMultiValue& other)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_aValues[i] -= other.m_aValues[i];
        return *this;
    }
    CMultiValue& operator*=(const CMultiValue& other)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_aValues[i] *= other.m_aValues[i];
        return *this;
    }
    // Every element times the scalar.
    template <class S, std::enable_if_t<std::is_arithmetic_v<S>, int> = 0>
    CMultiValue& operator*=(const S& scalar)
    {
        for (auto& v : m_aValues)
            v *= scalar;
        return *this;
    }

    // The sum of all elements.
    operator T() const
    {
        T sum = m_aValues[0];
        for (std::size_t i = 1; i < N; ++i)
            sum += m_aValues[i];
        return sum;
    }

private:
    T m_aValues[N];
};

// A (fixed, variable) pair; its conversion to double is fixed + variable.
class FixVarValue : public CMultiValue<double, 2, EFIXVAR_DIM> {
public:
    FixVarValue() = default;
    FixVarValue(double fixed, double variable)
    {
        (*this)[eFixed] = fixed;
        (*this)[eVariable] = variable;
    }
    FixVarValue(const CMultiValue<double, 2, EFIXVAR_DIM>& other)
        : CMultiValue<double, 2, EFIXVAR_DIM>(other) {}

    double Fixed() const { return (*this)[eFixed]; }
    double Variable() const { return (*this)[eVariable]; }
};

// The weight of a flow that has none of its own.
inline const FixVarValue sWeightOne(1.0, 1.0);

using PrimaryMeasures = CMultiValue<double, 3, ESOURCE_DIM>;
using RecipPair = CMultiValue<double, 2, ERECIP_DIM>;
// Cell (s, r) is element r of element s.
using RecipBlock = CMultiValue<RecipPair, 2, ESRCRECIP_DIM>;

#endif // ORVIK_ENGINE_FOUNDATION_MULTI_VALUE_H

// Attributes: named, typed properties attached to items (accounts, external units, dimension
// members). CAttribute is the definition with its default value and, for a calculated
// attribute, its formula; CAttrValue is one typed value with its flags.
#ifndef ORVIK_ENGINE_MODEL_ATTRIBUTE_H
#define ORVIK_ENGINE_MODEL_ATTRIBUTE_H

#include "engine/foundation/item_types.h"
#include "engine/model/name_item.h"

#include <cstdint>
#include <string>
#include <utility>

class CAttrValue {
public:
    // A double 0.0, flags clear.
    CAttrValue();
    // The empty value of the type: false, empty text, 0.0 or 0; flags clear.
    explicit CAttrValue(EAttributeType type);
    CAttrValue(const CAttrValue& other);
    CAttrValue& operator=(const CAttrValue& other);
    ~CAttrValue();

    // An equal value of the same type only sets evaluated; anything else stores the value and
    // type and sets modified and evaluated.
    CAttrValue& operator=(const double& value);
    CAttrValue& operator=(bool value);
    CAttrValue& operator=(long value);
    // A text value holding a copy (a null or empty text gives the shared empty string); the
    // flags stay as they were. The text may be the value's own.
    CAttrValue& operator=(const wchar_t* text);
    CAttrValue& operator=(const std::wstring& text);

    // The stored bytes read as that type, without a type check (callers check Type() first).
    operator double() const { return m_uValue.d; }
    operator const wchar_t*() const { return m_uValue.s; }
    operator bool() const { return m_uValue.b; }
    operator long() const { return m_uValue.l; }

    bool operator==(const double& value) const { return m_uValue.d == value; }
    bool operator==(const bool& value) const { return m_uValue.b == value; }
    bool operator==(const long& value) const { return m_uValue.l == value; }
    // Case-insensitive; false for a value that holds no text.
    bool operator==(const wchar_t* text) const;

    EAttributeType Type() const { return static_cast<EAttributeType>(m_nType); }
    // 30 -> 11, 31 -> 8, 32 -> 5, 33 -> 3, any other -> 0.
    EDataType DataType() const;
    // Only a double equal to the null measure.
    bool IsNull() const;

    bool IsCalculated() const { return (m_nFlags & kCalculated) != 0; }
    bool IsEvaluated() const { return (m_nFlags & kEvaluated) != 0; }
    bool IsModified() const { return (m_nFlags & kModified) != 0; }
    bool IsSystem() const { return (m_nFlags & kSystem) != 0; }
    void SetCalculated(bool on) { SetFlag(kCalculated, on); }
    void SetEvaluated(bool on) { SetFlag(kEvaluated, on); }
    void SetModified(bool on) { SetFlag(kModified, on); }
    void SetIsSystem(bool on) { SetFlag(kSystem, on); }

    // Converts the value to the type in place; the flags stay.
    void ChangeTo(EAttributeType type);

    static wchar_t s_szEmpty[1];

private:
    static constexpr uint8_t kCalculated = 0x80;
    static constexpr uint8_t kEvaluated = 0x40;
    static constexpr uint8_t kModified = 0x20;
    static constexpr uint8_t kSystem = 0x10;

    bool IsText() const { return m_nType == eAttrText; }
    void SetFlag(uint8_t flag, bool on)
    {
        m_nFlags = on ? static_cast<uint8_t>(m_nFlags | flag)
                      : static_cast<uint8_t>(m_nFlags & ~flag);
    }
    void ReleaseText();
    template <class V>
    CAttrValue& AssignScalar(EAttributeType type, V value, V& slot);

    union {
        bool b;
        double d;
        long l;
        wchar_t* s;
    } m_uValue;
    int8_t m_nType;
    uint8_t m_nFlags = 0;
};

// Clears the evaluated flag of a value, or of the value of a (key, value) entry.
struct FClearEvaluatedFlag {
    void operator()(CAttrValue& value) const { value.SetEvaluated(false); }
    template <class Key>
    void operator()(std::pair<const Key, CAttrValue>& entry) const
    {
        entry.second.SetEvaluated(false);
    }
};

class CAttribute : public CRefNameItem {
public:
    // Id -1, second id 0, type -1, empty formula, default value 0.0 of type double.
    CAttribute();
    CAttribute(long id, long secondId, const std::wstring& name, const std::wstring& reference,
               EAttributeType type, const std::wstring& formula, const CAttrValue& defaultValue);
    CAttribute(const CAttribute&) = default;
    CAttribute& operator=(const CAttribute&) = default;

    long SecondId() const { return m_nSecondId; }
    EAttributeType AttrType() const { return m_eType; }
    const wchar_t* Formula() const { return m_strFormula.c_str(); }
    // A non-empty formula makes the attribute calculated.
    bool IsCalculated() const { return !m_strFormula.empty(); }
    const CAttrValue& DefaultValue() const { return m_oDefault; }
    // 32 -> 5, 31 -> 8, 30 -> 11, any other -> 0.
    EDataType DataType() const;

    // The loader has read the attribute's associations with items.
    bool AssociationsLoaded() const { return (m_nFlags & kAssociationsLoaded) != 0; }
    void SetAssociationsLoaded(bool on)
    {
        m_nFlags = on ? (m_nFlags | kAssociationsLoaded) : (m_nFlags & ~kAssociationsLoaded);
    }

private:
    static constexpr uint32_t kAssociationsLoaded = 1;

    long m_nSecondId = 0;
    EAttributeType m_eType = EAttributeType(-1);
    std::wstring m_strFormula;
    CAttrValue m_oDefault;
    uint32_t m_nFlags = 0;
};

#endif // ORVIK_ENGINE_MODEL_ATTRIBUTE_H

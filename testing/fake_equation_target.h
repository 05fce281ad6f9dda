// A small in-memory model behind the equation target, for tests and benchmarks of the formula
// evaluator without the cost model: accounts, external units, flows and dimension members
// with property values, attributes (stored or calculated) with their association values,
// dimensions and member hierarchies. It answers the target's questions as the adaptor over
// the cost model does and counts what it is asked.
//
// A calculated attribute's value is its formula evaluated for the item (evaluateAttr, under
// the attribute's name), on every read.
#ifndef ORVIK_TESTING_FAKE_EQUATION_TARGET_H
#define ORVIK_TESTING_FAKE_EQUATION_TARGET_H

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "engine/foundation/item_value.h"
#include "engine/foundation/string_util.h"
#include "engine/formula/context.h"
#include "engine/formula/equation_target.h"

namespace orvik::test {

class FakeEquationTarget : public CEquationTarget {
public:
    struct Attribute {
        long id = -1;
        EAttributeType type = eAttrDouble;
        std::wstring name;
        std::wstring formula;
    };
    struct Member {
        long dimension = -1;
        std::wstring reference;
        long parent = 0;
    };

    // ---- building the model --------------------------------------------------------------
    // A property value of an item: an account (3, id), an external unit (13, id), a flow
    // (5, 11 or 12, source, destination) or a member (37, id).
    void Set(const COID& item, int property, CItemValue value)
    {
        m_values[Key(item, property)] = std::move(value);
    }
    // An attribute found by its reference; its name defaults to the reference.
    void AddAttribute(long id, const std::wstring& reference, EAttributeType type,
                      const std::wstring& formula = std::wstring(), const std::wstring& name = std::wstring())
    {
        m_attributes[reference] = Attribute{id, type, name.empty() ? reference : name, formula};
    }
    // The stored value of an attribute for an item (an association).
    void SetAttribute(long item, long attribute, CItemValue value)
    {
        m_assoc[{item, attribute}] = std::move(value);
    }
    void AddDimension(long id, const std::wstring& reference) { m_dimensions[reference] = id; }
    void AddMember(long id, long dimension, const std::wstring& reference, long parent)
    {
        m_members[id] = Member{dimension, reference, parent};
    }
    // The member of a dimension that an item belongs to.
    void SetMembership(long item, long dimension, long member) { m_membership[{item, dimension}] = member; }
    // Reads of this property throw, as a failing load would.
    void ThrowOn(int property) { m_throwOn = property; }

    // ---- what was asked ---------------------------------------------------------------------
    int Reads(int property) const
    {
        auto found = m_reads.find(property);
        return found == m_reads.end() ? 0 : found->second;
    }
    int findAttributeCalls = 0;
    int findDimCalls = 0;
    std::wstring lastIsChildOf;

    // ---- the target's questions -----------------------------------------------------------
    COID FindAttribute(const wchar_t* name, bool* isCalculated) override
    {
        ++findAttributeCalls;
        const Attribute* attribute = AttributeByReference(name);
        if (!attribute)
            return COID();
        if (isCalculated)
            *isCalculated = !attribute->formula.empty();
        return COID(EItemType(attribute->type), attribute->id, -1);
    }

    COID FindDim(const wchar_t* name) override
    {
        ++findDimCalls;
        auto found = m_dimensions.find(name ? name : L"");
        return COID(EItemType(24), found == m_dimensions.end() ? -1 : found->second, -1);
    }

    COID IntersectionMember(COID item, COID dimension) override
    {
        auto found = m_membership.find({item.id, dimension.id});
        return COID(EItemType(37), found == m_membership.end() ? -1 : found->second, -1);
    }

    CItemValue GetValue(const COID& item, const CPropertyContext& context) override
    {
        const int property = static_cast<int>(context.property);
        ++m_reads[property];
        if (property == m_throwOn)
            throw std::runtime_error("read failed");
        if (property == static_cast<int>(ePropAttributeId))
            return AttributeValue(item, context.attribute);
        if (item.type == EItemType(9))
            return AttributeText(item.id, property);
        auto found = m_values.find(Key(item, property));
        return found == m_values.end() ? CItemValue() : found->second;
    }

    bool ItemExists(const COID& item) override
    {
        return item.type == EItemType(10) && m_assoc.count({item.id, item.id2}) != 0;
    }

    bool IsChildOf(const COID&, const COID& member, const wchar_t* reference) override
    {
        lastIsChildOf = reference ? reference : L"<null>";
        for (long id = member.id;;) {
            auto found = m_members.find(id);
            if (found == m_members.end())
                return false;
            if (CompareNoCase(found->second.reference, reference) == 0)
                return true;
            if (id == 0 || found->second.parent == id)
                return false;
            id = found->second.parent;
        }
    }

private:
    using ValueKey = std::tuple<int, long, long, int>;

    static ValueKey Key(const COID& item, int property)
    {
        return ValueKey(static_cast<int>(item.type), item.id, item.id2, property);
    }

    const Attribute* AttributeByReference(const wchar_t* reference) const
    {
        auto found = m_attributes.find(reference ? reference : L"");
        return found == m_attributes.end() ? nullptr : &found->second;
    }

    const Attribute* AttributeById(long id) const
    {
        for (const auto& entry : m_attributes) {
            if (entry.second.id == id)
                return &entry.second;
        }
        return nullptr;
    }

    CItemValue AttributeValue(const COID& item, long attributeId)
    {
        const Attribute* attribute = AttributeById(attributeId);
        if (!attribute)
            return CItemValue();
        if (!attribute->formula.empty()) {
            const EDataType type = ContextItem::getAttributeDefinedType(
                COID(EItemType(attribute->type), attribute->id, -1));
            return evaluateAttr(COID(item.type, item.id, -1), type, attribute->name.c_str(),
                                attribute->formula.c_str(), attribute->id);
        }
        auto found = m_assoc.find({item.id, attributeId});
        return found == m_assoc.end() ? CItemValue() : found->second;
    }

    CItemValue AttributeText(long attributeId, int property)
    {
        for (const auto& [reference, attribute] : m_attributes) {
            if (attribute.id != attributeId)
                continue;
            if (property == 1078)
                return CItemValue(reference.c_str());
            if (property == 1065)
                return CItemValue(attribute.name.c_str());
        }
        return CItemValue();
    }

    std::map<ValueKey, CItemValue> m_values;
    std::map<std::wstring, Attribute, WStringLessNoCase> m_attributes;
    std::map<std::pair<long, long>, CItemValue> m_assoc;
    std::map<std::wstring, long, WStringLessNoCase> m_dimensions;
    std::map<long, Member> m_members;
    std::map<std::pair<long, long>, long> m_membership;
    std::map<int, int> m_reads;
    int m_throwOn = -1;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_FAKE_EQUATION_TARGET_H

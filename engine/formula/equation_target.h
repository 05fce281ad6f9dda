// CEquationTarget: where the calculation hands a formula to the formula machinery and gets a
// value back. It parses each formula once per (name without regard to case, kind of use) and
// keeps the tree, evaluates it in a scope for the item through its EvalAST, checks the result
// against the type the kind of formula must deliver, and turns a missing value, a type
// mismatch, a syntax error or any exception into an equation-error value. A stack of the
// formulas in evaluation lets nested evaluations (a formula reading a calculated attribute)
// see circular references.
//
// The questions a formula asks about the model are the six pure virtual operations, answered
// by the equation adaptor over the cost model.
//
// Kinds of formula (EEvalType): 0 calculated attribute, 1 calculated driver quantity, 2
// driver rule. Entry points:
//   EvaluateCalcDQ  flow scope, kind 1, a number; null becomes the missing-data error 7.
//   EvaluateCalcAttr account scope (destination view), kind 0, the attribute's type (32 a
//                   number, 31 a text, 30 a boolean, any other type: no value fits, error
//                   21); null becomes error 7 only when no other formula is active.
//   EvaluateRule    flow scope, kind 2, a boolean; null becomes false, and on a real flow
//                   (source not -1) so does an error of precedence below 5.
//   Validate*       the same over an item id of -1: nothing of the model is read.
// Each returns true exactly when the value it leaves in out is no equation error. Values the
// target hands out own their texts.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/eval_ast.h"
#include "engine/formula/prepared_expr.h"
#include "engine/foundation/model_types.h"
#include "engine/parser/llk_string.h"

class BrixExprParser;

// What is asked of an item: a property, or (ePropAttributeId) the value of an attribute.
struct CPropertyContext {
    CPropertyContext(EProperty prop, long attributeId = -1) : property(prop), attribute(attributeId) {}

    EProperty property;
    long attribute;
};

class CEquationTarget {
public:
    using Cache = std::map<PreparedKey, PreparedExpr, PreparedKeyLess>;
    using Position = Cache::const_iterator;

    CEquationTarget();
    virtual ~CEquationTarget();
    CEquationTarget(const CEquationTarget&) = delete;
    CEquationTarget& operator=(const CEquationTarget&) = delete;

    // ---- the model, as the adaptor answers it ----------------------------------------------
    // The attribute with that reference: (its EAttributeType, its id, -1), and *isCalculated
    // (when not null) whether it has a formula; (-1, -1, -1) when there is none.
    virtual COID FindAttribute(const wchar_t* name, bool* isCalculated) = 0;
    // The dimension with that reference: (24, its id, -1), or (24, -1, -1).
    virtual COID FindDim(const wchar_t* name) = 0;
    // The member of the dimension that the item belongs to: (37, member id or -1, -1).
    virtual COID IntersectionMember(COID item, COID dimension) = 0;
    virtual CItemValue GetValue(const COID& item, const CPropertyContext& context) = 0;
    // Whether an attribute association (10, item id, attribute id) has a value.
    virtual bool ItemExists(const COID& item) = 0;
    // Whether the member with that reference is the member itself or one of its ancestors.
    virtual bool IsChildOf(const COID& dimension, const COID& member, const wchar_t* reference) = 0;
    // The target's own answer is the empty text.
    virtual std::wstring GetPropertyName(EProperty property, EProperty kind);

    // ---- entry points (names and formulas may be null: the empty text) ------------------------
    bool EvaluateCalcDQ(EItemType type, long source, long destination, const wchar_t* name,
                        const wchar_t* formula, CItemValue& out);
    bool EvaluateCalcAttr(EItemType type, long id, const wchar_t* name, EAttributeType attrType,
                          const wchar_t* formula, CItemValue& out);
    bool EvaluateRule(EItemType type, long source, long destination, const wchar_t* name,
                      const wchar_t* formula, CItemValue& out);
    bool ValidateCalcDQ(EItemType type, const wchar_t* name, const wchar_t* formula, CItemValue& out);
    bool ValidateCalcAttr(EItemType type, const wchar_t* name, EAttributeType attrType,
                          const wchar_t* formula, CItemValue& out);
    bool ValidateRule(EItemType type, const wchar_t* name, const wchar_t* formula, CItemValue& out);

    // ---- members for the adaptor ----------------------------------------------------------
    // A calculated attribute's formula for the item (an account scope, destination view, kind
    // 0). attributeId, when given, marks the attribute as in evaluation for the item, so that
    // a formula that reads it again, under any name, is a circular reference.
    CItemValue evaluateAttr(const COID& item, EDataType expected, const wchar_t* name,
                            const wchar_t* formula, long attributeId = -1);
    // A driver formula for a flow: property 1317 as a rule, 1209 as a quantity (a number), any
    // other as a quantity of no fitting type.
    CItemValue evaluateDrvr(const COID& flow, EProperty property, const wchar_t* name,
                            const wchar_t* formula);
    CItemValue validateAttr(EDataType expected, const wchar_t* name, const wchar_t* formula);
    CItemValue validateDrvr(EProperty property, const wchar_t* name, const wchar_t* formula);
    // The core: prepares the formula, evaluates it in scope and checks the result against
    // expected (0 is met by no value). Pushes one entry on the active stack and pops it before
    // returning, on every path.
    CItemValue evaluate(const ContextItem& scope, EEvalType kind, EDataType expected,
                        const wchar_t* name, const wchar_t* formula);
    // The cache entry of (name, kind), parsed again when its text differs from formula;
    // pushed on the active stack before any parsing. A recognition exception leaves the entry
    // as it was and reaches the caller.
    Position prepare(EEvalType kind, const wchar_t* name, const wchar_t* formula);
    // Turns a null value into the missing-data error 7, naming the missing property or
    // attribute that the value records.
    void setMissingData(EEvalType kind, const wchar_t* name, CItemValue& value);

    // ---- the active stack: the formulas in evaluation, outermost first ----------------------
    void pushActiveExpr(Position position) { m_active.push_back(position); }
    void popActiveExpr() { m_active.pop_back(); }
    std::size_t activeExprCount() const { return m_active.size(); }
    bool activeExprExists(EEvalType kind, const wchar_t* name) const;
    // Kind and name of the outermost and the innermost formula; with an empty stack the kind
    // -1 and the empty name.
    EEvalType initialEvalType() const;
    const std::wstring& initialName() const;
    EEvalType currentEvalType() const;
    const std::wstring& currentName() const;
    // The names of the active formulas, 'A' --> 'B', followed by last when it is not empty.
    std::wstring getActiveCallstack() const { return getActiveCallstack(std::wstring()); }
    std::wstring getActiveCallstack(const std::wstring& last) const;

    // ---- calculated attributes in evaluation, by id -------------------------------------------
    bool attributeInProgress(long attributeId, long itemId) const;
    // Marks an attribute of an item as in evaluation for its lifetime.
    class AttributeInProgress {
    public:
        AttributeInProgress(CEquationTarget& target, long attributeId, long itemId);
        ~AttributeInProgress();
        AttributeInProgress(const AttributeInProgress&) = delete;
        AttributeInProgress& operator=(const AttributeInProgress&) = delete;

    private:
        CEquationTarget& m_target;
        bool m_pushed;
    };

    // ---- token names, cache, property names -------------------------------------------------
    void copyTokensOnce(const BrixExprParser& parser);
    // The name of a token type; the empty text outside the table.
    const llk::llk_string& getTokenName(unsigned long type) const;
    const llk::llk_string& getTokenName(unsigned long type);
    // Empties the cache; not while a formula is in evaluation.
    void clear();
    // Renames the property table's entries after GetPropertyName where it answers a name.
    void UpdateNamesFromAdaptor(EProperty kind);

    EvalAST& getEvaluator() { return m_evaluator; }
    const Cache& getCache() const { return m_cache; }

private:
    // Pops the active stack and the attributes in progress back to their depth at
    // construction.
    class StackGuard;

    // Clears the one-entry memo of a kind's last prepared formula.
    void forgetLastPrepared();
    // Null and rule outcomes of a rule's value; see EvaluateRule.
    static void settleRule(CItemValue& value, long source);

    EvalAST m_evaluator;
    Cache m_cache;
    std::vector<Position> m_active;
    std::vector<std::pair<long, long>> m_activeAttrs;
    std::vector<llk::llk_string> m_tokenNames;
    // The last entry prepared per kind, tried before the cache look-up.
    Cache::iterator m_lastPrepared[3];
    bool m_hasLastPrepared[3] = {false, false, false};
};

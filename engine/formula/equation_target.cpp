/*
 * Runs formulas for the calculation. Each entry point builds the item's COID and calls
 * evaluateAttr or evaluateDrvr, which set an account or flow scope and call evaluate. evaluate
 * brackets the work with a StackGuard, gets the parsed tree from prepare, runs it on the EvalAST
 * and type-checks the result, turning every exception into an error value. prepare tries a
 * per-kind memo of the last entry, then the cache keyed by name and kind, and parses again only
 * when the stored text differs. Nested evaluations started through the adaptor share the active
 * stack and the list of attributes in progress, which is how they detect circular references.
 */
#include "engine/formula/equation_target.h"

#include <algorithm>
#include <cwchar>

#include "engine/formula/brix_ast.h"
#include "engine/formula/brix_expr_lexer.h"
#include "engine/formula/brix_expr_parser.h"
#include "engine/formula/context.h"
#include "engine/formula/eqn_property.h"
#include "engine/formula/string_buffer.h"
#include "engine/foundation/com_string.h"
#include "engine/foundation/eqn_error.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/string_util.h"
#include "engine/parser/ast_factory.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"

namespace {

// The host message that names a missing item when the value does not say which.
constexpr int kMissingItemMessage = 3401;

// Lets every entry point accept null names and formulas; they then behave as the empty text.
const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

// The value type a calculated attribute of this type must deliver.
EDataType ExpectedOf(EAttributeType type)
{
    // For example, eAttrText asks for eDtWString. Any other attribute type maps to eDtEmpty, so a
    // non-null, non-error result fails the type check in evaluate.
    switch (type) {
    case eAttrDouble: return eDtNumber;
    case eAttrText: return eDtWString;
    case eAttrBoolean: return eDtBoolean;
    default: return eDtEmpty;
    }
}

// Only kinds in this range use the per-kind memo, so the index into the three-slot memo arrays
// stays in bounds.
bool IsKind(EEvalType kind) { return kind >= eEvalCalcAttribute && kind <= eEvalDriverRule; }

// Whether a text kept from a C string (no NUL inside) equals another C string, in one pass.
bool SameText(const std::wstring& kept, const wchar_t* text) { return std::wcscmp(kept.c_str(), text) == 0; }

// Formula names compare without regard to case; the usual caller repeats the name exactly.
bool SameName(const std::wstring& a, const wchar_t* b) { return SameText(a, b) || CompareNoCase(a, b) == 0; }

} // namespace

// Pops the active stack back to its depth at construction, on every path out of an
// evaluation.
class CEquationTarget::StackGuard {
public:
    // Records the stack depth before prepare pushes anything, so the entry is removed even when
    // parsing throws.
    explicit StackGuard(CEquationTarget& owner) : target(owner), depth(owner.m_active.size()) {}
    ~StackGuard()
    {
        auto& active = target.m_active;
        // Erases everything above the recorded depth rather than popping one entry, so it restores
        // the stack however many entries were pushed since construction.
        if (active.size() > depth)
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(depth), active.end());
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    CEquationTarget& target;
    std::size_t depth;
};

// The evaluator keeps a reference back to this target to ask its questions about the model.
CEquationTarget::CEquationTarget() : m_evaluator(*this)
{
    m_active.reserve(8);
    m_activeAttrs.reserve(8);
    // During construction the call reaches the base GetPropertyName, whose empty answer renames
    // nothing.
    UpdateNamesFromAdaptor(ePropName);
}

CEquationTarget::~CEquationTarget() = default;

std::wstring CEquationTarget::GetPropertyName(EProperty, EProperty) { return std::wstring(); }

// ------------------------------------------------------------------------------------------
// Entry points

bool CEquationTarget::EvaluateCalcDQ(EItemType type, long source, long destination,
                                     const wchar_t* name, const wchar_t* formula, CItemValue& out)
{
    // Validation reaches here with source and destination -1.
    out = evaluateDrvr(COID(type, source, destination), ePropDriverQuantity, name, formula);
    return !out.isError();
}

bool CEquationTarget::EvaluateCalcAttr(EItemType type, long id, const wchar_t* name,
                                       EAttributeType attrType, const wchar_t* formula, CItemValue& out)
{
    // A validation passes id -1; the attribute id is left at its default of -1, so no attribute is
    // marked as in progress.
    out = evaluateAttr(COID(type, id, -1), ExpectedOf(attrType), name, formula);
    return !out.isError();
}

bool CEquationTarget::EvaluateRule(EItemType type, long source, long destination,
                                   const wchar_t* name, const wchar_t* formula, CItemValue& out)
{
    out = evaluateDrvr(COID(type, source, destination), ePropRuleFormula, name, formula);
    return !out.isError();
}

bool CEquationTarget::ValidateCalcDQ(EItemType type, const wchar_t* name, const wchar_t* formula,
                                     CItemValue& out)
{
    return EvaluateCalcDQ(type, -1, -1, name, formula, out);
}

bool CEquationTarget::ValidateCalcAttr(EItemType type, const wchar_t* name, EAttributeType attrType,
                                       const wchar_t* formula, CItemValue& out)
{
    return EvaluateCalcAttr(type, -1, name, attrType, formula, out);
}

bool CEquationTarget::ValidateRule(EItemType type, const wchar_t* name, const wchar_t* formula,
                                   CItemValue& out)
{
    return EvaluateRule(type, -1, -1, name, formula, out);
}

CItemValue CEquationTarget::evaluateAttr(const COID& item, EDataType expected, const wchar_t* name,
                                         const wchar_t* formula, long attributeId)
{
    const ContextAcct scope(m_evaluator, item, nullptr, eDst);
    CItemValue value;
    {
        // The mark sits in its own block so it is removed before setMissingData, which may ask the
        // adaptor for the attribute's reference.
        const AttributeInProgress mark(*this, attributeId, item.id);
        value = evaluate(scope, eEvalCalcAttribute, expected, name, formula);
    }
    // evaluate's guard has already popped this formula, so a count of 0 means no outer formula is
    // running. A nested attribute leaves its null to the outer formula, which reports the missing
    // data under its own name.
    if (value.isNull() && activeExprCount() == 0)
        setMissingData(eEvalCalcAttribute, name, value);
    return value;
}

CItemValue CEquationTarget::evaluateDrvr(const COID& flow, EProperty property, const wchar_t* name,
                                         const wchar_t* formula)
{
    const ContextAsgn scope(m_evaluator, flow, nullptr);
    // The rule branch never produces the missing-data error, because settleRule turns a null into
    // false.
    if (property == ePropRuleFormula) {
        CItemValue value = evaluate(scope, eEvalDriverRule, eDtBoolean, name, formula);
        settleRule(value, flow.id);
        return value;
    }
    // Only property 1209 asks for a number. Any other property asks for eDtEmpty, which no value
    // meets.
    const EDataType expected = property == ePropDriverQuantity ? eDtNumber : eDtEmpty;
    CItemValue value = evaluate(scope, eEvalCalcDriverQty, expected, name, formula);
    // Unlike attributes, a null quantity becomes error 7 even inside a nested evaluation.
    if (value.isNull())
        setMissingData(eEvalCalcDriverQty, name, value);
    return value;
}

CItemValue CEquationTarget::validateAttr(EDataType expected, const wchar_t* name, const wchar_t* formula)
{
    // Runs over item id -1, so the formula reads nothing from the model.
    return evaluateAttr(COID(eItemAccount, -1, -1), expected, name, formula);
}

CItemValue CEquationTarget::validateDrvr(EProperty property, const wchar_t* name, const wchar_t* formula)
{
    return evaluateDrvr(COID(eItemAssignment, -1, -1), property, name, formula);
}

// For example, a null value becomes false. An error of precedence 3 on source 12 becomes false,
// but the same error on source -1 (validation) is returned unchanged.
void CEquationTarget::settleRule(CItemValue& value, long source)
{
    // A rule without a value is false; on a real flow so is a rule that met an error of low
    // precedence (the evaluation stopped there without a message).
    if (value.isNull() ||
        (value.isError() && source != -1 && CEqnError::GetPrecidence(value.getEqnError()) < 5))
        value = false;
}

// ------------------------------------------------------------------------------------------
// The core

CItemValue CEquationTarget::evaluate(const ContextItem& scope, EEvalType kind, EDataType expected,
                                     const wchar_t* name, const wchar_t* formula)
{
    // Every value below is made before the guard pops the entry that prepare pushed, so that
    // messages still name the outermost formula.
    if (m_active.empty())
        m_evaluator.forgetScratchTexts();
    // Constructed before prepare so that its destructor removes the entry prepare pushes on every
    // return and every exception.
    const StackGuard guard(*this);
    Position entry;
    try {
        entry = prepare(kind, name, formula);
    } catch (const llk::NoViableAltException& e) {
        // Each recognition exception is passed to the createError overload that takes its own
        // type.
        return m_evaluator.createError(e);
    } catch (const llk::MismatchedTokenException& e) {
        return m_evaluator.createError(e);
    } catch (const llk::LLkException& e) {
        return m_evaluator.createError(e);
    } catch (...) {
        // Any other exception thrown while parsing becomes an internal-error value.
        return CItemValue(eErrInternal, L"Unexpected exception occurred during parsing");
    }
    try {
        // A handle of our own: a nested evaluation may parse this entry again.
        const llk::ASTRefCount<llk::AST> tree = entry->second.getAST();
        // A null tree becomes the empty-equation error. This happens, for example, with a new
        // entry whose formula is empty: its empty stored text matches, so prepare returns the
        // entry without parsing.
        if (!tree)
            return m_evaluator.createError(scope, eErrEmptyEquation, tree, tree);
        CItemValue value = m_evaluator.evaluate(scope, tree);
        // Null and error values skip the type check. A null is handled by the caller (missing
        // data, or false for a rule).
        if (!value.isError() && !value.isNull() && !value.isTypeOf(expected, false)) {
            return m_evaluator.createError(scope, eErrMismatchedReturnType, tree, tree,
                                           CEqnError::getEqnString(expected), value.getTypeString());
        }
        // A text may be borrowed from the tree, the scratch texts or the model: the caller
        // gets its own.
        value.ownText();
        return value;
    } catch (...) {
        return CItemValue(eErrInternal, L"Unexpected exception occurred during equation evaluation");
    }
}

CEquationTarget::Position CEquationTarget::prepare(EEvalType kind, const wchar_t* name,
                                                   const wchar_t* formula)
{
    name = OrEmpty(name);
    formula = OrEmpty(formula);
    Cache::iterator entry;
    const bool memo = IsKind(kind);
    // A memo hit requires only a name match, exact or ignoring case, because the memo slot already
    // fixes the kind.
    if (memo && m_hasLastPrepared[kind] && SameName(m_lastPrepared[kind]->second.getName(), name)) {
        entry = m_lastPrepared[kind];
    } else {
        // Looks up by a key that borrows name, so an owned PreparedKey is built only when a new
        // entry has to be inserted.
        entry = m_cache.find(PreparedKeyRef{name, kind});
        if (entry == m_cache.end()) {
            const PreparedKey key(name, kind);
            entry = m_cache.emplace(key, PreparedExpr(key)).first;
        }
        if (memo) {
            m_lastPrepared[kind] = entry;
            m_hasLastPrepared[kind] = true;
        }
    }
    // Pushed before parsing, so that error messages raised while parsing can name this formula.
    pushActiveExpr(entry);
    PreparedExpr& prepared = entry->second;
    // The comparison is exact and case-sensitive, so any change to the text, even only in case,
    // causes a reparse.
    if (SameText(prepared.getEquation(), formula))
        return entry;

    StringBuffer input{std::wstring(formula)};
    BrixExprLexer lexer(input);
    BrixExprParser parser(lexer);
    // The token-name table is filled from the first parser this target creates.
    copyTokensOnce(parser);
    llk::ASTFactory factory(L"BRIXAST", &BRIXAST::factory);
    parser.initializeASTFactory(factory);
    parser.setASTFactory(&factory);
    parser.stmt();
    llk::ASTRefCount<llk::AST> tree = parser.getAST();
    // The text and the tree are stored only after stmt succeeds. A syntax error leaves the old
    // pair in place, and the same faulty text is parsed again on the next call.
    prepared.setEquation(formula);
    prepared.setAST(std::move(tree));
    return entry;
}

void CEquationTarget::setMissingData(EEvalType kind, const wchar_t* name, CItemValue& value)
{
    CComString missing;
    missing.LoadResource(kMissingItemMessage);
    std::wstring item = static_cast<const wchar_t*>(missing);
    const EProperty property = value.getMissingProperty();
    // Property 0 means no property is recorded. The name then comes from the attribute's reference
    // when the value records an attribute id and the reference is a text; otherwise the host
    // message text is kept.
    const PropDef* def = property != 0 ? g_EqnProperty.find(property) : nullptr;
    if (def) {
        item = def->name;
    } else if (const long attribute = value.getMissingAttrId()) {
        const CItemValue reference =
            GetValue(COID(eItemAttribute, attribute, -1), CPropertyContext(ePropReference));
        if (reference.getType() == eDtWString)
            item = reference.getString();
    }
    const std::wstring kindText = CEqnError::getEqnString(kind);
    const wchar_t* none = L"";
    value.setError(eErrMissingData, kindText.c_str(), OrEmpty(name), item.c_str(), none, none,
                   none, none);
}

// ------------------------------------------------------------------------------------------
// The active stack

bool CEquationTarget::activeExprExists(EEvalType kind, const wchar_t* name) const
{
    // The name match ignores case, like the cache's keys.
    return std::any_of(m_active.begin(), m_active.end(), [&](Position entry) {
        return entry->first.getStartEvalType() == kind &&
               CompareNoCase(entry->first.getName(), OrEmpty(name)) == 0;
    });
}

namespace {

const std::wstring& NoName()
{
    // Static, so the reference it returns stays valid after the call.
    static const std::wstring empty;
    return empty;
}

} // namespace

EEvalType CEquationTarget::initialEvalType() const
{
    // The front of the stack is the outermost formula and the back the innermost.
    return m_active.empty() ? EEvalType(-1) : m_active.front()->first.getStartEvalType();
}

const std::wstring& CEquationTarget::initialName() const
{
    return m_active.empty() ? NoName() : m_active.front()->first.getName();
}

EEvalType CEquationTarget::currentEvalType() const
{
    return m_active.empty() ? EEvalType(-1) : m_active.back()->first.getStartEvalType();
}

const std::wstring& CEquationTarget::currentName() const
{
    return m_active.empty() ? NoName() : m_active.back()->first.getName();
}

std::wstring CEquationTarget::getActiveCallstack(const std::wstring& last) const
{
    // For example, with A and B active and last set to C, the result is 'A' --> 'B' --> 'C'.
    std::wstring text;
    const auto add = [&text](const std::wstring& name) {
        if (!text.empty())
            text += L" --> ";
        text += L'\'' + name + L'\'';
    };
    for (Position entry : m_active)
        add(entry->first.getName());
    if (!last.empty())
        add(last);
    return text;
}

bool CEquationTarget::attributeInProgress(long attributeId, long itemId) const
{
    // Matches the pair (attribute id, item id), so the same attribute evaluating for another item
    // is not reported as in progress.
    return std::find(m_activeAttrs.begin(), m_activeAttrs.end(), std::make_pair(attributeId, itemId)) !=
           m_activeAttrs.end();
}

CEquationTarget::AttributeInProgress::AttributeInProgress(CEquationTarget& target, long attributeId,
                                                          long itemId)
    : m_target(target), m_pushed(attributeId != -1)
{
    // Id -1 pushes nothing. The destructor pops the last pair, so marks must end in the reverse
    // order of their creation.
    if (m_pushed)
        m_target.m_activeAttrs.emplace_back(attributeId, itemId);
}

CEquationTarget::AttributeInProgress::~AttributeInProgress()
{
    if (m_pushed)
        m_target.m_activeAttrs.pop_back();
}

// ------------------------------------------------------------------------------------------
// Token names, cache, property names

void CEquationTarget::copyTokensOnce(const BrixExprParser& parser)
{
    // The names are copied only once, on the first parse. Later parsers of the same grammar are
    // assumed to share the same table.
    if (!m_tokenNames.empty())
        return;
    m_tokenNames.reserve(100);
    // The parser's name table ends at a null pointer.
    for (const char* const* name = parser.getTokenNames(); *name; ++name)
        m_tokenNames.emplace_back(*name);
}

const llk::llk_string& CEquationTarget::getTokenName(unsigned long type) const
{
    static const llk::llk_string none;
    return type < m_tokenNames.size() ? m_tokenNames[type] : none;
}

const llk::llk_string& CEquationTarget::getTokenName(unsigned long type)
{
    // Forwards to the const overload, so both overloads return the same empty name for a type
    // outside the table.
    return static_cast<const CEquationTarget&>(*this).getTokenName(type);
}

void CEquationTarget::forgetLastPrepared()
{
    for (bool& has : m_hasLastPrepared)
        has = false;
}

void CEquationTarget::clear()
{
    // Cleared first because the memo holds iterators into the cache, and m_cache.clear() makes
    // them dangle.
    forgetLastPrepared();
    m_cache.clear();
}

void CEquationTarget::UpdateNamesFromAdaptor(EProperty kind)
{
    for (auto& [id, def] : g_EqnProperty) {
        const std::wstring name = GetPropertyName(id, kind);
        // An empty answer keeps the table's own name, so a target that does not override
        // GetPropertyName changes nothing.
        if (!name.empty())
            def.setName(name);
    }
}

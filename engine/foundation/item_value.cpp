#include "engine/foundation/item_value.h"

#include "abi/bridge.h"
#include "engine/foundation/eqn_error.h"
#include "engine/foundation/string_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>

wchar_t CItemValue::s_szEmpty[1] = {L'\0'};

namespace {

// Names indexed by the numeric error code, used by stdWString; the order has to follow EEqnError
// exactly, because a code past the end of the table renders with an empty name.
const wchar_t* const kErrorNames[kEqnErrorCount] = {
    L"eErrNoError",
    L"eErrNotApplicable",
    L"eErrInternal",
    L"eErrInvalidEquation",
    L"eErrSyntaxError",
    L"eErrDivideByZero",
    L"eErrInvalidProperty",
    L"eErrMissingData",
    L"eErrOperandMismatch",
    L"eErrInvalidOperandType",
    L"eErrInvalidArgumentType",
    L"eErrArgumentOutOfRange",
    L"eErrCircularReference",
    L"eErrInvalidDerivedSourceProp",
    L"eErrInvalidDerivedDestProp",
    L"eErrCalcRequired",
    L"eErrAttrEvalError",
    L"eErrIdentifierCompound",
    L"eErrIdentifierDim",
    L"eErrIdentifierQualifier",
    L"eErrInvalidContext",
    L"eErrMismatchedReturnType",
    L"eErrOperandRelop",
    L"eErrUnexpectedEnd",
    L"eErrEmptyEquation",
};

// Room for a text of length characters from the C allocator, terminated at length.
wchar_t* AllocateText(size_t length)
{
    // One extra character holds the terminator; a failed allocation throws instead of returning
    // null, so callers never see a null buffer.
    auto* text = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!text)
        throw std::bad_alloc();
    text[length] = L'\0';
    return text;
}

// A copy of a non-empty text, or the shared empty text.
wchar_t* Duplicate(const wchar_t* text, size_t length)
{
    // Null and empty input share s_szEmpty rather than allocating, which is why Release has to
    // skip that pointer.
    if (!text || length == 0)
        return CItemValue::s_szEmpty;
    wchar_t* copy = AllocateText(length);
    std::wmemcpy(copy, text, length);
    return copy;
}

wchar_t* Duplicate(const wchar_t* text) { return Duplicate(text, text ? std::wcslen(text) : 0); }

// Each byte widened as a signed 8-bit value.
wchar_t* Widen(const char* text)
{
    // Each byte is sign-extended, not decoded: a byte above 0x7F becomes a wide value with its
    // high bits set, not the matching code point.
    if (!text || !*text)
        return CItemValue::s_szEmpty;
    const size_t length = std::strlen(text);
    wchar_t* copy = AllocateText(length);
    for (size_t i = 0; i < length; ++i)
        copy[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
    return copy;
}

void Release(wchar_t* text)
{
    // The shared empty text is static storage and passing it to free would be undefined.
    if (text && text != CItemValue::s_szEmpty)
        std::free(text);
}

// 32-bit integer arithmetic that wraps instead of overflowing.
int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// Lets integer and double operands meet in one double computation; only meaningful for the two
// numeric types.
double DoubleOf(const CItemValue& v)
{
    return v.getType() == eDtInteger ? static_cast<double>(v.getInt()) : v.getDouble();
}

double Compute(double a, double b, int op)
{
    // The case numbers follow the declaration order of Op (Add, Sub, Mul, Div, then Mod as the
    // default), which Apply casts to int.
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a / b;
    default: return std::fmod(a, b);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------
// Construction and assignment

CItemValue::CItemValue(EDataType type)
{
    // Zeroing the whole union replaces the -1 fields that the Payload constructor puts into the
    // COID, so type 3 reads as integer 0, type 5 as 0.0 and type 11 as false.
    std::memset(static_cast<void*>(&m_value), 0, sizeof m_value);
    m_type = type;
    switch (type) {
    case eDtWString: m_value.t = {s_szEmpty, false}; break;
    case eDtError: m_value.e = eErrNotApplicable; break;
    // Type 131 is not stored: it becomes a plain double, so getType never reports 131.
    case eDtNumber: m_type = eDtDouble; break;
    default: break;
    }
}

CItemValue::CItemValue(double x)
{
    // m_type already defaults to 10, so writing code 1 alone makes the value null.
    if (x == BRIDGE_NULL_MEASURE) {
        m_value.e = eErrNotApplicable;
    } else {
        m_type = eDtDouble;
        m_value.d = x;
    }
}


CItemValue::CItemValue(const char* text) : m_type(eDtWString) { m_value.t = {Widen(text), false}; }
CItemValue::CItemValue(const wchar_t* text) : m_type(eDtWString)
{
    m_value.t = {Duplicate(text), false};
}

CItemValue::CItemValue(const wchar_t* text, int start, int count) : m_type(eDtWString)
{
    m_value.t = {s_szEmpty, false};
    // The payload is set to the empty text before setString so SetText sees a valid text; release
    // is false anyway because nothing is owned yet.
    setString(text, start, count, false);
}

CItemValue::CItemValue(const COID& oid) : m_type(eDtOID) { m_value.oid = oid; }

CItemValue::CItemValue(EEqnError code, const wchar_t* message)
{
    // m_type keeps its default of 10, so this is an error value when code is above 1 and null when
    // code is 1.
    m_value.e = code;
    m_msg = Duplicate(message);
}

void CItemValue::ReleaseOwned() noexcept
{
    ReleaseText();
    releaseErrorMsg();
}

void CItemValue::CopyFrom(const CItemValue& other)
{
    m_type = other.m_type;
    // A borrowed source text is duplicated too, so every copy owns its own text.
    if (m_type == eDtWString)
        m_value.t = {Duplicate(other.m_value.t.s), false};
    else
        m_value = other.m_value;
    m_missing = other.m_missing;
    // Reached from the copy constructor whenever there is a text or message, and also duplicates
    // an empty message, which costs nothing because Duplicate returns the shared text.
    m_msg = Duplicate(other.m_msg);
}

void CItemValue::ReleaseText()
{
    if (m_type == eDtWString) {
        if (!m_value.t.borrowed)
            Release(m_value.t.s);
        // Resetting to the shared empty text keeps a later ReleaseText or the destructor from
        // freeing the same buffer twice.
        m_value.t = {s_szEmpty, false};
    }
}

void CItemValue::OwnBorrowedText()
{
    m_value.t = {Duplicate(m_value.t.s), false};
}

void CItemValue::SetMessage(const wchar_t* message)
{
    // The new copy is made before the old message is freed, so a message passed in that points
    // into m_msg is still readable, and a failed allocation leaves the old message in place.
    wchar_t* fresh = Duplicate(message);
    Release(m_msg);
    m_msg = fresh;
}

void CItemValue::ResetPlain(EDataType type)
{
    ReleaseText();
    m_type = type;
    // Every plain assignment also drops the missing context and the message, so the value carries
    // nothing from what it held before.
    m_missing = 0;
    releaseErrorMsg();
}

CItemValue& CItemValue::operator=(const CItemValue& other)
{
    if (this == &other)
        return *this;
    // Both copies are made before anything is freed; if the first Duplicate throws, this value is
    // still untouched.
    wchar_t* message = Duplicate(other.m_msg);
    wchar_t* text = other.m_type == eDtWString ? Duplicate(other.m_value.t.s) : nullptr;
    ReleaseText();
    Release(m_msg);
    m_type = other.m_type;
    // text is non-null exactly when the source is a text value, since Duplicate never returns
    // null.
    if (text)
        m_value.t = {text, false};
    else
        m_value = other.m_value;
    m_missing = other.m_missing;
    m_msg = message;
    return *this;
}

CItemValue& CItemValue::operator=(double x)
{
    if (x == BRIDGE_NULL_MEASURE) {
        ResetPlain(eDtError);
        m_value.e = eErrNotApplicable;
    } else {
        ResetPlain(eDtDouble);
        m_value.d = x;
    }
    return *this;
}

CItemValue& CItemValue::operator=(int x)
{
    ResetPlain(eDtInteger);
    m_value.i = x;
    return *this;
}

// Only the low 32 bits are kept, the same as the long constructor.
CItemValue& CItemValue::operator=(long x) { return *this = static_cast<int>(x); }

CItemValue& CItemValue::operator=(bool x)
{
    ResetPlain(eDtBoolean);
    m_value.b = x;
    return *this;
}

CItemValue& CItemValue::operator=(const COID& oid)
{
    ResetPlain(eDtOID);
    m_value.oid = oid;
    return *this;
}

CItemValue& CItemValue::operator=(EEqnError code)
{
    ResetPlain(eDtError);
    m_value.e = code;
    return *this;
}

CItemValue& CItemValue::operator=(const wchar_t* text)
{
    // The old text is freed only when it is owned, because SetText skips borrowed payloads.
    setString(text, true);
    m_missing = 0;
    releaseErrorMsg();
    return *this;
}

CItemValue& CItemValue::operator=(const std::wstring& text) { return *this = text.c_str(); }

// ------------------------------------------------------------------------------------------
// Accessors

long CItemValue::getMissingAttrId() const
{
    // A negative m_missing holds a negated attribute id and a positive one a property:
    // setMissingAttribute(42) stores -42, which gives 42 here and property 0 from
    // getMissingProperty.
    return m_missing < 0 ? -static_cast<long>(m_missing) : 0;
}

EProperty CItemValue::getMissingProperty() const
{
    return static_cast<EProperty>(m_missing >= 0 ? m_missing : 0);
}

int CItemValue::size() const
{
    return m_type == eDtWString ? static_cast<int>(std::wcslen(m_value.t.s)) : 0;
}

std::wstring CItemValue::getTypeString() const
{
    // Null shares type 10 with errors, so it is mapped to type 13 to be named apart from them.
    return CEqnError::getEqnString(isNull() ? eDtUnknown : m_type);
}

// ------------------------------------------------------------------------------------------
// Mutators

void CItemValue::Clear()
{
    setNull();
    releaseErrorMsg();
}

void CItemValue::setNull()
{
    ReleaseText();
    m_type = eDtError;
    m_value.e = eErrNotApplicable;
}

void CItemValue::setError(EEqnError code, ...)
{
    ReleaseText();
    m_type = eDtError;
    m_value.e = code;
    // Codes 0 and 1 keep the current message; only real errors get a formatted detail message.
    if (code <= eErrNotApplicable)
        return;
    CComString message;
    if (const wchar_t* detail = CEqnError::getEqnDetailString(code)) {
        va_list args;
        va_start(args, code);
        // The detail string is the format text and the further arguments fill its numbered
        // inserts; when the code has no detail string the message ends up empty.
        message.FormatMessageV(detail, args);
        va_end(args);
    }
    SetMessage(message);
}

void CItemValue::setError(EEqnError code, const wchar_t* message)
{
    ReleaseText();
    m_type = eDtError;
    m_value.e = code;
    // A null or empty message leaves the shared empty text.
    SetMessage(message);
}

void CItemValue::setError(const wchar_t* message, bool release)
{
    wchar_t* fresh = Duplicate(message);
    if (release)
        Release(m_msg);
    m_msg = fresh;
}

void CItemValue::SetText(wchar_t* text, bool release)
{
    // A borrowed text is never freed here, whatever release says.
    if (m_type == eDtWString && release && !m_value.t.borrowed)
        Release(m_value.t.s);
    m_type = eDtWString;
    m_value.t = {text, false};
}

void CItemValue::setString(const wchar_t* text, bool release)
{
    SetText(Duplicate(text), release);
}

void CItemValue::setString(const char* text, bool release) { SetText(Widen(text), release); }

void CItemValue::setString(const wchar_t* text, int start, int count, bool release)
{
    const size_t length = text ? std::wcslen(text) : 0;
    wchar_t* part = s_szEmpty;
    // Example: text "hello", start 1, count 10 keeps min(10, 5 - 1) = 4 characters, giving "ello";
    // a start of 5 or more gives the empty text.
    if (length > 0 && start >= 0 && count > 0 && static_cast<size_t>(start) < length) {
        const size_t kept = std::min(static_cast<size_t>(count), length - static_cast<size_t>(start));
        part = Duplicate(text + start, kept);
    }
    SetText(part, release);
}

void CItemValue::append(const wchar_t* text)
{
    // Comparing against s_szEmpty lets the shared empty text return before any work is done, the
    // same as any other empty input.
    if (m_type != eDtWString || !text || !*text || text == s_szEmpty)
        return;
    // The joined text is built first and the old buffer freed afterwards, so text may point into
    // this value's own text.
    std::wstring joined = m_value.t.s;
    joined += text;
    wchar_t* fresh = Duplicate(joined.c_str());
    if (!m_value.t.borrowed)
        Release(m_value.t.s);
    m_value.t = {fresh, false};
}

void CItemValue::setMissingAttribute(long id)
{
    // Negating in unsigned arithmetic avoids signed overflow; the low 32 bits are kept, so id 42
    // gives -42.
    m_missing = static_cast<int32_t>(static_cast<uint32_t>(0u - static_cast<unsigned long>(id)));
}

void CItemValue::copy(const COID& oid)
{
    // Any other type keeps its tag and only the payload changes, so an integer value that gets an
    // object id still reports type 3.
    if (m_type == eDtWString) {
        ReleaseText();
        m_type = eDtOID;
    }
    m_value.oid = oid;
}

void CItemValue::releaseString() { ReleaseText(); }

void CItemValue::releaseErrorMsg()
{
    Release(m_msg);
    m_msg = s_szEmpty;
}

CItemValue CItemValue::trim() const
{
    if (m_type != eDtWString)
        return CItemValue(eDtWString);
    const wchar_t* begin = m_value.t.s;
    const wchar_t* end = begin + std::wcslen(begin);
    // Example: "  ab \t" loses both runs of blanks and becomes "ab"; a text of only blanks becomes
    // the empty text.
    while (begin < end && std::iswspace(static_cast<wint_t>(*begin)))
        ++begin;
    while (end > begin && std::iswspace(static_cast<wint_t>(end[-1])))
        --end;
    CItemValue result(eDtWString);
    result.m_value.t = {Duplicate(begin, static_cast<size_t>(end - begin)), false};
    return result;
}

// ------------------------------------------------------------------------------------------
// Conversions

double CItemValue::toDouble() const
{
    // Numbers, booleans and errors travel as getEncodedValue gives them; null and every other
    // value as the null measure.
    const bool carried = isNumber() || m_type == eDtBoolean || (m_type == eDtError && !isNull());
    // Text and object ids are not carried and leave as the null measure, like null; errors leave
    // as their encoded band value.
    return carried ? getEncodedValue() : BRIDGE_NULL_MEASURE;
}

int CItemValue::toInt() const
{
    switch (m_type) {
    case eDtInteger: return m_value.i;
    case eDtDouble: {
        const double d = m_value.d;
        // NaN has no integer value and becomes 0; values out of range saturate, so 3e9 gives
        // INT_MAX, while -2.7 truncates to -2.
        if (std::isnan(d))
            return 0;
        if (d <= static_cast<double>(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        if (d >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        return static_cast<int>(d);
    }
    case eDtBoolean: return m_value.b ? 1 : 0;
    default: return 0;
    }
}

bool CItemValue::toBool() const
{
    switch (m_type) {
    case eDtInteger: return m_value.i != 0;
    case eDtDouble: return m_value.d != 0.0;
    case eDtBoolean: return m_value.b;
    default: return false;
    }
}

double CItemValue::getEncodedValue() const
{
    switch (m_type) {
    case eDtInteger: return m_value.i;
    case eDtDouble: return m_value.d;
    case eDtBoolean: return m_value.b ? 1.0 : 0.0;
    case eDtError: return CEqnError::GetEncodedValue(m_value.e);
    default: return 0.0;
    }
}

// ------------------------------------------------------------------------------------------
// Renderings

std::wstring CItemValue::stdWString() const
{
    wchar_t buffer[100];
    switch (m_type) {
    case eDtInteger:
        std::swprintf(buffer, 100, L"%i", m_value.i);
        return buffer;
    case eDtDouble: {
        // %18.16g pads short results on the left to width 18, and the loop below strips that
        // padding: 2.5 becomes "2.5".
        std::swprintf(buffer, 100, L"%18.16g", m_value.d);
        const wchar_t* p = buffer;
        while (*p == L' ')
            ++p;
        return p;
    }
    case eDtWString: return m_value.t.s;
    case eDtBoolean: return m_value.b ? L"true" : L"false";
    case eDtError: {
        if (isNull())
            return L"<null>";
        const int code = static_cast<int>(m_value.e);
        // Example: divide by zero with message "x" renders as "eErrDivideByZero: x"; without a
        // message only the name remains.
        std::wstring text = code >= 0 && code < kEqnErrorCount ? kErrorNames[code] : L"";
        if (*m_msg) {
            text += L": ";
            text += m_msg;
        }
        return text;
    }
    case eDtOID: {
        std::wstring text = L"OID[";
        // A -1 field means none and is left out, and the item type is never shown: COID(10, 7, 3)
        // renders as "OID[7,3]", a default COID as "OID[]".
        if (m_value.oid.id != -1)
            text += std::to_wstring(m_value.oid.id);
        if (m_value.oid.id2 != -1)
            text += L"," + std::to_wstring(m_value.oid.id2);
        return text + L"]";
    }
    default: return L"<unknown type>";
    }
}

std::string CItemValue::stdString() const
{
    const std::wstring wide = stdWString();
    std::string narrow(wide.size(), '\0');
    // Characters above 0xFF lose their high bits rather than being encoded.
    for (size_t i = 0; i < wide.size(); ++i)
        narrow[i] = static_cast<char>(static_cast<unsigned char>(wide[i] & 0xFF));
    return narrow;
}

CComString CItemValue::comString() const
{
    return CComString(m_type == eDtOID ? L"<unknown type>" : stdWString().c_str());
}

// ------------------------------------------------------------------------------------------
// Arithmetic

CItemValue& CItemValue::Apply(Op op, const CItemValue& other)
{
    // An error or null on the left stays unless other is an error of strictly higher precedence;
    // the operator does not matter.
    if (m_type == eDtError) {
        reduceErrors(other);
        return *this;
    }
    const EDataType right = other.m_type;
    if (m_type == eDtWString) {
        // Only + works on text: text joins text, an error on the right can replace the text, and
        // anything else leaves it unchanged.
        if (op != Op::Add)
            return *this;
        if (right == eDtWString)
            append(other.m_value.t.s);
        else if (right == eDtError)
            reduceErrors(other);
        return *this;
    }
    // Integer division is promoted to a double before the type checks, so 7 / 2 gives 3.5 rather
    // than 3.
    if (m_type == eDtInteger && op == Op::Div) {
        m_type = eDtDouble;
        m_value.d = static_cast<double>(m_value.i);
    }
    if (m_type != eDtInteger && m_type != eDtDouble)
        return *this;
    if (right == eDtError) {
        reduceErrors(other);
        return *this;
    }
    // Booleans, object ids and null on the right leave this value unchanged.
    if (right != eDtInteger && right != eDtDouble)
        return *this;

    if (m_type == eDtInteger && right == eDtInteger) {
        // The arithmetic runs on uint32_t, where wrapping is defined, before converting back:
        // INT_MAX + 1 gives INT_MIN.
        const auto a = static_cast<uint32_t>(m_value.i);
        const auto b = static_cast<uint32_t>(other.m_value.i);
        switch (op) {
        case Op::Add: m_value.i = Wrap(a + b); break;
        case Op::Sub: m_value.i = Wrap(a - b); break;
        case Op::Mul: m_value.i = Wrap(a * b); break;
        case Op::Div: break;  // turned into a double above
        case Op::Mod:
            // This overload leaves an empty message, unlike the variadic setError, which would
            // format the detail text.
            if (other.m_value.i == 0)
                setError(eErrDivideByZero, static_cast<const wchar_t*>(nullptr));
            else if (other.m_value.i == -1)
                m_value.i = 0;
            else
                m_value.i %= other.m_value.i;
            break;
        }
        return *this;
    }
    // Mixed integer and double operands, and any double pair, produce a double.
    const double a = DoubleOf(*this);
    m_type = eDtDouble;
    m_value.d = Compute(a, DoubleOf(other), static_cast<int>(op));
    return *this;
}

CItemValue& CItemValue::operator+=(const CItemValue& other) { return Apply(Op::Add, other); }
CItemValue& CItemValue::operator-=(const CItemValue& other) { return Apply(Op::Sub, other); }
CItemValue& CItemValue::operator*=(const CItemValue& other) { return Apply(Op::Mul, other); }
CItemValue& CItemValue::operator/=(const CItemValue& other) { return Apply(Op::Div, other); }
CItemValue& CItemValue::operator%=(const CItemValue& other) { return Apply(Op::Mod, other); }

CItemValue CItemValue::operator+(const CItemValue& other) const
{
    CItemValue result(*this);
    result.Apply(Op::Add, other);
    return result;
}

CItemValue CItemValue::operator-(const CItemValue& other) const
{
    CItemValue result(*this);
    result.Apply(Op::Sub, other);
    return result;
}

CItemValue CItemValue::operator*(const CItemValue& other) const
{
    CItemValue result(*this);
    result.Apply(Op::Mul, other);
    return result;
}

CItemValue CItemValue::operator/(const CItemValue& other) const
{
    CItemValue result(*this);
    result.Apply(Op::Div, other);
    return result;
}

CItemValue CItemValue::operator%(const CItemValue& other) const
{
    CItemValue result(*this);
    result.Apply(Op::Mod, other);
    return result;
}

CItemValue CItemValue::operator-() const
{
    switch (m_type) {
    // Negating through unsigned arithmetic wraps, so INT_MIN negates to itself instead of
    // overflowing.
    case eDtInteger: return CItemValue(Wrap(0u - static_cast<uint32_t>(m_value.i)));
    case eDtDouble: return CItemValue(-m_value.d);
    // Null has type 10 too, so both null and errors pass through negation and ! unchanged.
    case eDtError: return *this;
    default: return CItemValue(false);
    }
}

CItemValue CItemValue::operator!() const
{
    switch (m_type) {
    case eDtInteger: return CItemValue(m_value.i == 0);
    case eDtDouble: return CItemValue(m_value.d == 0.0);
    case eDtBoolean: return CItemValue(!m_value.b);
    case eDtError: return *this;
    default: return CItemValue(false);
    }
}

// ------------------------------------------------------------------------------------------
// Comparison

std::partial_ordering CItemValue::Order(const CItemValue& other) const
{
    const EDataType right = other.m_type;
    // Numbers compare by value regardless of type, so integer 2 equals double 2.0.
    if (isNumber() && other.isNumber())
        return DoubleOf(*this) <=> DoubleOf(other);
    if (m_type != right) {
        // An error meets null, which shares its type; every other mixed pair is unordered.
        return std::partial_ordering::unordered;
    }
    switch (m_type) {
    // Texts compare through CompareNoCase, so "ABC" == "abc" holds.
    case eDtWString: return CompareNoCase(m_value.t.s, other.m_value.t.s) <=> 0;
    case eDtError:
        // Null is unordered even against null, so null == null is false.
        if (isNull())
            return std::partial_ordering::unordered;
        return static_cast<int>(m_value.e) <=> static_cast<int>(other.m_value.e);
    case eDtBoolean: return m_value.b <=> other.m_value.b;
    case eDtOID: {
        const COID& a = m_value.oid;
        const COID& b = other.m_value.oid;
        if (a.type != b.type)
            return static_cast<uint32_t>(a.type) <=> static_cast<uint32_t>(b.type);
        if (a.id != b.id)
            return static_cast<uint64_t>(a.id) <=> static_cast<uint64_t>(b.id);
        return static_cast<uint64_t>(a.id2) <=> static_cast<uint64_t>(b.id2);
    }
    default: return std::partial_ordering::unordered;
    }
}

bool CItemValue::operator==(const CItemValue& other) const { return Order(other) == 0; }
bool CItemValue::operator<(const CItemValue& other) const { return Order(other) < 0; }
bool CItemValue::operator>(const CItemValue& other) const { return Order(other) > 0; }
// These three are false whenever this value is null; otherwise each negates the opposite test.
bool CItemValue::operator!=(const CItemValue& other) const { return !isNull() && !(*this == other); }
bool CItemValue::operator<=(const CItemValue& other) const { return !isNull() && !(*this > other); }
bool CItemValue::operator>=(const CItemValue& other) const { return !isNull() && !(*this < other); }

bool CItemValue::reduceErrors(const CItemValue& other)
{
    if (!other.isError())
        return false;
    // Equal precedence keeps the error already held, so among errors of the same rank the first
    // one wins.
    if (isError() &&
        CEqnError::GetPrecidence(other.m_value.e) <= CEqnError::GetPrecidence(m_value.e))
        return false;
    *this = other;
    return true;
}

// ------------------------------------------------------------------------------------------
// Free operators

namespace {

// Combines two booleans with combine; an error in b wins only when it outranks a, and every other
// mix, including an error in a alone, gives an internal-error value.
template <class Combine>
CItemValue Logical(const CItemValue& a, const CItemValue& b, Combine combine)
{
    // An error in b that outranks a is the result.
    if (b.isError()) {
        CItemValue result(a);
        if (result.reduceErrors(b))
            return result;
    }
    if (a.getType() == eDtBoolean && b.getType() == eDtBoolean)
        return CItemValue(combine(a.getBool(), b.getBool()));
    return CItemValue(eErrInternal);
}

} // namespace

CItemValue operator||(const CItemValue& a, const CItemValue& b)
{
    return Logical(a, b, [](bool x, bool y) { return x || y; });
}

CItemValue operator&&(const CItemValue& a, const CItemValue& b)
{
    return Logical(a, b, [](bool x, bool y) { return x && y; });
}

CItemValue reduceErrors(const CItemValue& a, const CItemValue& b)
{
    // Starts from null, so result is null when neither argument is an error and otherwise the
    // higher-precedence error, with a kept on a tie.
    CItemValue result;
    result.reduceErrors(a);
    result.reduceErrors(b);
    return result;
}

CItemValue reduceErrors(const CItemValue& a, const CItemValue& b, const CItemValue& c)
{
    CItemValue result = reduceErrors(a, b);
    result.reduceErrors(c);
    return result;
}

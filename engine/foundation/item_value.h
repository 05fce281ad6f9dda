// CItemValue: the value of the formula language. An integer (32-bit), a double, a boolean, a
// wide text, an object id (COID), the null value, or an error carrying an EEqnError code and a
// message. Null is type 10 with code 1 (eErrNotApplicable); an error is type 10 with a code
// above 1.
//
// Texts and messages are owned by the value (allocated with the C allocator); the shared empty
// text s_szEmpty stands for every empty text and is never freed. A borrowed text value
// (Borrowed) points at text that someone else keeps: it frees nothing, a move keeps it
// borrowed, a copy owns a copy of the text, and ownText makes it own its text. The null measure 1.618e300
// becomes the null value wherever a double enters, and null leaves as 1.618e300 (toDouble).
// When two errors meet, the one of higher precedence wins; equal precedence keeps the first.
#ifndef ORVIK_ENGINE_FOUNDATION_ITEM_VALUE_H
#define ORVIK_ENGINE_FOUNDATION_ITEM_VALUE_H

#include "engine/foundation/com_string.h"
#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"

#include <compare>
#include <cstdint>
#include <string>

class CItemValue {
public:
    // The one empty text.
    static wchar_t s_szEmpty[1];

    // ---- construction and assignment (missing context 0, no message unless said) ---------
    CItemValue() { m_value.e = eErrNotApplicable; }       // null
    // The empty value of a type: 3 the integer 0, 5 and 131 the double 0.0 (type 5), 8 the
    // empty text, 10 null, 11 false; any other type its tag and a zero payload.
    explicit CItemValue(EDataType type);
    CItemValue(const CItemValue& other)
    {
        if (other.m_type != eDtWString && other.m_msg == s_szEmpty) {  // nothing to copy but fields
            m_type = other.m_type;
            m_value = other.m_value;
            m_missing = other.m_missing;
        } else {
            CopyFrom(other);
        }
    }
    // Takes over text and message; other is left null with no message.
    CItemValue(CItemValue&& other) noexcept { TakeFrom(other); }
    CItemValue(double x);                                  // the null measure gives null
    CItemValue(int x) : m_type(eDtInteger) { m_value.i = x; }
    CItemValue(long x) : m_type(eDtInteger) { m_value.i = static_cast<int32_t>(x); } // low 32 bits
    CItemValue(bool x) : m_type(eDtBoolean) { m_value.b = x; }
    CItemValue(const char* text);                          // each byte widened as signed
    CItemValue(const wchar_t* text);
    CItemValue(const wchar_t* text, int start, int count); // as setString
    CItemValue(const COID& oid);
    // A text value over text that the value does not own (the empty text for null): the text
    // must stay unchanged for as long as the value or a value moved from it lives.
    static CItemValue Borrowed(const wchar_t* text)
    {
        CItemValue value;
        value.m_type = eDtWString;
        value.m_value.t = {text ? const_cast<wchar_t*>(text) : s_szEmpty, true};
        return value;
    }
    // An error value (type 10) with that code; the message copied when not null or empty.
    CItemValue(EEqnError code, const wchar_t* message = nullptr);
    ~CItemValue()
    {
        if (OwnsSomething())
            ReleaseOwned();
    }

    CItemValue& operator=(const CItemValue& other);
    CItemValue& operator=(CItemValue&& other) noexcept
    {
        if (this != &other) {
            if (OwnsSomething())
                ReleaseOwned();
            TakeFrom(other);
        }
        return *this;
    }
    CItemValue& operator=(double x);
    CItemValue& operator=(int x);
    CItemValue& operator=(long x);
    CItemValue& operator=(bool x);
    CItemValue& operator=(const COID& oid);
    CItemValue& operator=(EEqnError code);
    CItemValue& operator=(const wchar_t* text);
    CItemValue& operator=(const std::wstring& text);

    // ---- accessors (the payload as stored, whatever the type) ----------------------------
    EDataType getType() const { return m_type; }
    EAttributeType getAttrType() const { return static_cast<EAttributeType>(m_type); }
    double getDouble() const { return m_value.d; }
    int getInt() const { return m_value.i; }
    bool getBool() const { return m_value.b; }
    const COID& getOID() const { return m_value.oid; }
    const wchar_t* getString() const { return m_value.t.s; }
    EEqnError getEqnError() const { return m_value.e; }
    const wchar_t* getErrorMsg() const { return m_msg; }
    bool isNull() const { return m_type == eDtError && m_value.e == eErrNotApplicable; }
    bool IsNotApplicable() const { return isNull(); }
    bool isNumber() const { return m_type == eDtInteger || m_type == eDtDouble; }
    bool isError() const { return m_type == eDtError && m_value.e > eErrNotApplicable; }
    bool isOID() const { return m_type == eDtOID; }
    // Whether the value is a text that it does not own.
    bool isBorrowed() const { return m_type == eDtWString && m_value.t.borrowed; }
    bool hasMissingContext() const { return m_missing != 0; }
    long getMissingAttrId() const;
    EProperty getMissingProperty() const;
    // The text's length for a text value, else 0.
    int size() const;
    // The catalogue name of the type (type 13 for null).
    std::wstring getTypeString() const;
    // Whether the value meets type t: 3, 5 and 131 an integer or a double; 8 a text; 10 an
    // error; 11 a boolean; 12 any of integer, double, text, boolean. With nullAccepted, null
    // also meets every type but 10.
    bool isTypeOf(EDataType t, bool nullAccepted) const
    {
        const bool null = nullAccepted && isNull();
        switch (t) {
        case eDtInteger:
        case eDtDouble:
        case eDtNumber: return isNumber() || null;
        case eDtWString: return m_type == eDtWString || null;
        case eDtError: return isError();
        case eDtBoolean: return m_type == eDtBoolean || null;
        case eDtAny: return isNumber() || m_type == eDtWString || m_type == eDtBoolean || null;
        default: return false;
        }
    }

    // ---- mutators -------------------------------------------------------------------------
    void Clear();                 // frees text and message, then null (missing context kept)
    void setNull();               // null; message and missing context kept
    void setNotApplicable() { setNull(); }
    // An error with the code; for a code above 1 the message is the code's detail message
    // formatted with the further arguments as its numbered inserts (empty without a detail
    // message); codes 0 and 1 keep the message.
    void setError(EEqnError code, ...);
    void setError(EEqnError code, const wchar_t* message);
    // Replaces only the message; the old one is freed only when release is true.
    void setError(const wchar_t* message, bool release);
    // The value becomes text; an old text payload is freed when release is true.
    void setString(const wchar_t* text, bool release);
    void setString(const wchar_t* text) { setString(text, true); }
    void setString(const char* text, bool release);
    void setString(const char* text) { setString(text, true); }
    // At most count characters from start; the empty text when text is null or empty, start
    // is negative or at or beyond the end, or count is 0 or less.
    void setString(const wchar_t* text, int start, int count, bool release);
    void setString(const wchar_t* text, int start, int count)
    {
        setString(text, start, count, true);
    }
    // Appends to a text value; nothing for other values or an empty text.
    void append(const wchar_t* text);
    void setMissingAttribute(long id);
    void setMissingProperty(EProperty property) { m_missing = static_cast<int32_t>(property); }
    void clearMissingContext() { m_missing = 0; }
    // Places the object id into the payload. The type stays, except that a text value (whose
    // text is released) becomes an object id.
    void copy(const COID& oid);
    void releaseString();
    void releaseErrorMsg();
    // A borrowed text becomes a copy that the value owns; any other value stays as it is.
    void ownText()
    {
        if (isBorrowed())
            OwnBorrowedText();
    }
    // A text value without leading and trailing blanks (iswspace); any other value gives the
    // empty text.
    CItemValue trim() const;

    // ---- conversions ----------------------------------------------------------------------
    double toDouble() const;         // null and non-numbers 1.618e300, errors encoded
    int toInt() const;               // doubles truncated toward zero (saturated)
    bool toBool() const;
    double getEncodedValue() const;  // null and errors encoded, non-numbers 0.0

    // ---- renderings -----------------------------------------------------------------------
    std::wstring stdWString() const;
    std::string stdString() const;   // each character narrowed to its low 8 bits
    CComString comString() const;    // an object id gives "<unknown type>"

    // ---- arithmetic -----------------------------------------------------------------------
    CItemValue& operator+=(const CItemValue& other);
    CItemValue& operator-=(const CItemValue& other);
    CItemValue& operator*=(const CItemValue& other);
    CItemValue& operator/=(const CItemValue& other);
    CItemValue& operator%=(const CItemValue& other);
    CItemValue operator+(const CItemValue& other) const;
    CItemValue operator-(const CItemValue& other) const;
    CItemValue operator*(const CItemValue& other) const;
    CItemValue operator/(const CItemValue& other) const;
    CItemValue operator%(const CItemValue& other) const;
    CItemValue operator-() const;
    CItemValue operator!() const;

    // ---- comparison -----------------------------------------------------------------------
    bool operator==(const CItemValue& other) const;
    bool operator!=(const CItemValue& other) const;
    bool operator<(const CItemValue& other) const;
    bool operator>(const CItemValue& other) const;
    bool operator<=(const CItemValue& other) const;
    bool operator>=(const CItemValue& other) const;

    // Merges an error into this value: true when this value became a copy of other (other is
    // an error and this value is none, or one of strictly lower precedence).
    bool reduceErrors(const CItemValue& other);

private:
    enum class Op { Add, Sub, Mul, Div, Mod };

    // A text and whether someone else owns it.
    struct Text {
        wchar_t* s;
        bool borrowed;
    };

    union Payload {
        Payload() : oid() {}
        int32_t i;
        double d;
        bool b;
        Text t;
        EEqnError e;
        COID oid;
    };

    CItemValue& Apply(Op op, const CItemValue& other);
    // The order of two values of comparable kinds; unordered for any other pair.
    std::partial_ordering Order(const CItemValue& other) const;
    void CopyFrom(const CItemValue& other);
    // Takes over other's fields; other becomes null without message or missing context.
    void TakeFrom(CItemValue& other) noexcept
    {
        m_type = other.m_type;
        m_value = other.m_value;
        m_missing = other.m_missing;
        m_msg = other.m_msg;
        other.m_type = eDtError;
        other.m_value.e = eErrNotApplicable;
        other.m_missing = 0;
        other.m_msg = s_szEmpty;
    }
    // Whether the destructor has a text or a message to free.
    bool OwnsSomething() const
    {
        return (m_type == eDtWString && !m_value.t.borrowed) || m_msg != s_szEmpty;
    }
    // Frees the text payload (unless borrowed) and the message (each unless it is the shared
    // empty text).
    void ReleaseOwned() noexcept;
    void OwnBorrowedText();
    void ReleaseText();
    void SetText(wchar_t* text, bool release);
    void SetMessage(const wchar_t* message);
    void ResetPlain(EDataType type);

    Payload m_value;
    EDataType m_type = eDtError;
    int32_t m_missing = 0;
    wchar_t* m_msg = s_szEmpty;
};

CItemValue operator||(const CItemValue& a, const CItemValue& b);
CItemValue operator&&(const CItemValue& a, const CItemValue& b);
// The winning error among the arguments, or null when none is an error.
CItemValue reduceErrors(const CItemValue& a, const CItemValue& b);
CItemValue reduceErrors(const CItemValue& a, const CItemValue& b, const CItemValue& c);

#endif // ORVIK_ENGINE_FOUNDATION_ITEM_VALUE_H

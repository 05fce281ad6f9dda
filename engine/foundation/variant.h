// CCALCVariant: a tagged value in the manner of a VARIANT: a type code, one 8-byte value word
// and a wide text for the text type.
#ifndef ORVIK_ENGINE_FOUNDATION_VARIANT_H
#define ORVIK_ENGINE_FOUNDATION_VARIANT_H

#include <cstdint>
#include <string>

// The type codes. Any int may be stored; the engine uses these.
enum VARTYPE : int32_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_SHORT = 2,
    VT_LONG = 3,
    VT_FLOAT = 4,
    VT_DOUBLE = 5,
    VT_WSTR = 8,
    VT_BOOL = 11,
    VT_ULONG = 19,
};

class CCALCVariant {
public:
    CCALCVariant() = default;
    // Type t with a zero value: 2, 3 and 5 a zero number, 8 the empty text, 11 false.
    explicit CCALCVariant(VARTYPE t);
    CCALCVariant(bool value);
    CCALCVariant(short value);
    CCALCVariant(int value);             // type 3: widened to the 64-bit member
    CCALCVariant(long value);
    CCALCVariant(unsigned int value);    // type 19
    CCALCVariant(unsigned long value);
    CCALCVariant(float value);
    CCALCVariant(double value);
    CCALCVariant(std::wstring text);
    CCALCVariant(wchar_t*& text);        // text must not be null
    // The same type and value; the text is copied for type 8 and empty otherwise.
    CCALCVariant(const CCALCVariant& other);
    ~CCALCVariant() = default;

    void Init();

    // The type code and the value of the type; the text only for type 8, else left as it was.
    CCALCVariant& operator=(const CCALCVariant& other);
    CCALCVariant& operator=(const bool& value);
    CCALCVariant& operator=(const short& value);
    CCALCVariant& operator=(const int& value);   // type 2: the low 16 bits
    CCALCVariant& operator=(const long& value);
    CCALCVariant& operator=(const float& value);
    CCALCVariant& operator=(const double& value);
    CCALCVariant& operator=(const std::wstring& text);

    // Each conversion reads its member whatever the type code.
    operator const wchar_t*() const { return m_strText.c_str(); }
    operator std::wstring() const { return m_strText; }
    operator short() const;
    operator int() const;
    operator unsigned short() const;
    operator unsigned int() const;
    operator long() const;
    operator float() const;
    operator double() const;
    // A type-19 variant gives its unsigned value; any other the double member converted.
    operator unsigned long() const;

    // Converts the value in place to the target type through its printed form.
    void ChangeType(VARTYPE target);

    VARTYPE Type() const { return m_vt; }
    const std::wstring& Text() const { return m_strText; }

private:
    template <class T>
    T Read() const;
    template <class T>
    void Write(T value);
    void CopyValue(const CCALCVariant& other);

    VARTYPE m_vt = VT_EMPTY;
    uint64_t m_value = 0;   // the value word; each type writes only its own leading bytes
    std::wstring m_strText;
};

#endif // ORVIK_ENGINE_FOUNDATION_VARIANT_H

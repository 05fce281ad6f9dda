// The engine's small text utilities: case-insensitive comparison and ordering of names, SQL and
// XML escaping, the host library name, and CStringUtil, one text held in a narrow and a wide
// form.
#ifndef ORVIK_ENGINE_FOUNDATION_STRING_UTIL_H
#define ORVIK_ENGINE_FOUNDATION_STRING_UTIL_H

#include "engine/foundation/db_type.h"

#include <string>

// Case-insensitive comparison: each character folded with the C library's single-byte
// toupper (codes above 255 as they are); a null pointer is the empty text. Returns the folded
// difference at the first mismatch, the terminator counting as 0.
int CompareNoCase(const wchar_t* a, const wchar_t* b);
int CompareNoCase(const std::wstring& a, const wchar_t* b);
int CompareNoCase(const wchar_t* a, const std::wstring& b);
int CompareNoCase(const std::wstring& a, const std::wstring& b);
int CompareNoCaseA(const char* a, const char* b);
int CompareNoCaseA(const std::string& a, const char* b);
int CompareNoCaseA(const char* a, const std::string& b);
int CompareNoCaseA(const std::string& a, const std::string& b);

// The key order of the engine's case-insensitive maps.
struct WStringLessNoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return CompareNoCase(a, b) < 0;
    }
};

// Doubles every apostrophe (SQL string literals).
void EncodeStringW(std::wstring& text);
// XML escaping: ampersand first, then apostrophe, less-than, greater-than, double quote.
void EncodeXmlStringW(std::wstring& text);
void EncodeXmlStringA(std::string& text);
// XML unescaping in the same order of entities.
void DecodeXmlStringW(std::wstring& text);
void DecodeXmlStringA(std::string& text);

// The host library name (slot 9) followed by "."; a static buffer that every call reuses. A
// name longer than 30 characters is cut to 30.
const char* GetLibName();
// The database kind that the host reports (slot 37).
EDbType GetDbType();

// One text in two owned forms, narrow and wide; either may be null. Setting one form derives
// the other with the C library's conversion in the process locale; a derived form holds the
// text up to the first character that the locale cannot convert.
class CStringUtil {
public:
    CStringUtil() = default;
    explicit CStringUtil(const char* narrow) { *this = narrow; }
    explicit CStringUtil(const wchar_t* wide) { *this = wide; }
    CStringUtil(const CStringUtil& other) { *this = other; }
    ~CStringUtil();

    CStringUtil& operator=(const CStringUtil& other);
    CStringUtil& operator=(const char* narrow);
    CStringUtil& operator=(const wchar_t* wide);

    operator const char*() const { return m_szA; }
    operator const wchar_t*() const { return m_szW; }
    const char* A() const { return m_szA; }
    const wchar_t* W() const { return m_szW; }

    void ToUpperW();
    void ToUpperA();

private:
    void SetNarrow(const char* narrow);
    void SetWide(const wchar_t* wide);

    char* m_szA = nullptr;
    wchar_t* m_szW = nullptr;
};

#endif // ORVIK_ENGINE_FOUNDATION_STRING_UTIL_H

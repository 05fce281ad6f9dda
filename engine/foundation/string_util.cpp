/*
 * Implements the text helpers with templates shared by the narrow and wide forms: folded
 * comparison, search-and-replace escaping and a raw copy into new arrays. A CStringUtil owns both
 * of its arrays; setting either form copies it, derives the other through the locale conversion
 * and frees the old pair, while a null argument leaves both forms as they were.
 */
#include "engine/foundation/string_util.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/text_conv.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <type_traits>

namespace {

const wchar_t szEmpty[] = L"";
const char szEmptyA[] = "";

// sLibName: the buffer of GetLibName.
char sLibName[32];
// The host keeps the library name in a 32-byte field; room for more in case it does not.
constexpr size_t kHostNameRoom = 256;

template <class Char>
int FoldChar(Char c)
{
    // The unsigned cast turns a negative char into 128 to 255, a valid argument for toupper; a
    // wide code above 255 is compared unfolded.
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    return code <= 255 ? std::toupper(static_cast<int>(code)) : static_cast<int>(code);
}

template <class Char>
int CompareFolded(const Char* a, const Char* b, const Char* empty)
{
    if (!a)
        a = empty;
    if (!b)
        b = empty;
    // Equal characters fold alike: only differing ones are folded.
    while (*a && *b && (*a == *b || FoldChar(*a) == FoldChar(*b))) {
        ++a;
        ++b;
    }
    // The loop ends at a terminator or a folded mismatch, so equal raw characters here means both
    // texts ended. "abc" against "ABD" gives 'C' - 'D' = -1; "ab" against "abc" gives 0 - 'C'.
    return *a == *b ? 0 : FoldChar(*a) - FoldChar(*b);
}

template <class Char>
std::basic_string<Char> Lit(const char* ascii)
{
    return std::basic_string<Char>(ascii, ascii + std::strlen(ascii));
}

// Replaces every occurrence of `from`, resuming the search `skip` characters after the start
// of each replacement.
template <class Char>
void ReplaceAll(std::basic_string<Char>& text, const std::basic_string<Char>& from,
                const std::basic_string<Char>& to, size_t skip)
{
    size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find(from, pos);
        if (pos == std::basic_string<Char>::npos)
            break;
        text.replace(pos, from.size(), to);
        // Skipping the replacement's length keeps the inserted text from being matched again: an
        // apostrophe doubled by EncodeStringW resumes after both apostrophes, and "&amp;" does not
        // find its own ampersand.
        pos += skip;
    }
}

const char* const kXmlEntities[][2] = {
    {"&", "&amp;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"},
};

template <class Char>
void EncodeXml(std::basic_string<Char>& text)
{
    // The ampersand goes first so that the ampersands of the later entities are not escaped again.
    for (const auto& entity : kXmlEntities) {
        const auto to = Lit<Char>(entity[1]);
        ReplaceAll(text, Lit<Char>(entity[0]), to, to.size());
    }
}

template <class Char>
void DecodeXml(std::basic_string<Char>& text)
{
    for (const auto& entity : kXmlEntities)
        ReplaceAll(text, Lit<Char>(entity[1]), Lit<Char>(entity[0]), 1);
}

template <class Char>
Char* CopyArray(const Char* text, size_t length)
{
    // The caller owns the array and frees it with delete[].
    Char* copy = new Char[length + 1];
    std::memcpy(copy, text, length * sizeof(Char));
    copy[length] = Char(0);
    return copy;
}

} // namespace

int CompareNoCase(const wchar_t* a, const wchar_t* b) { return CompareFolded(a, b, szEmpty); }
int CompareNoCase(const std::wstring& a, const wchar_t* b) { return CompareNoCase(a.c_str(), b); }
int CompareNoCase(const wchar_t* a, const std::wstring& b) { return CompareNoCase(a, b.c_str()); }

int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareNoCase(a.c_str(), b.c_str());
}

int CompareNoCaseA(const char* a, const char* b) { return CompareFolded(a, b, szEmptyA); }
int CompareNoCaseA(const std::string& a, const char* b) { return CompareNoCaseA(a.c_str(), b); }
int CompareNoCaseA(const char* a, const std::string& b) { return CompareNoCaseA(a, b.c_str()); }

int CompareNoCaseA(const std::string& a, const std::string& b)
{
    return CompareNoCaseA(a.c_str(), b.c_str());
}

void EncodeStringW(std::wstring& text) { ReplaceAll(text, std::wstring(L"'"), std::wstring(L"''"), 2); }
void EncodeXmlStringW(std::wstring& text) { EncodeXml(text); }
void EncodeXmlStringA(std::string& text) { EncodeXml(text); }
void DecodeXmlStringW(std::wstring& text) { DecodeXml(text); }
void DecodeXmlStringA(std::string& text) { DecodeXml(text); }

const char* GetLibName()
{
    char name[kHostNameRoom] = {};
    cppGetLibName(name);
    // The zeroed buffer ends the name if the host writes less; at most 30 bytes are kept, leaving
    // room for the dot and the terminator, so "abc" gives "abc.".
    const size_t length = strnlen(name, sizeof sLibName - 2);
    std::memcpy(sLibName, name, length);
    sLibName[length] = '.';
    sLibName[length + 1] = '\0';
    return sLibName;
}

EDbType GetDbType() { return static_cast<EDbType>(cppGetDatabaseType()); }

// ---- CStringUtil ---------------------------------------------------------------------------

CStringUtil::~CStringUtil()
{
    delete[] m_szA;
    delete[] m_szW;
    m_szA = nullptr;
    m_szW = nullptr;
}

namespace {

// Makes `text` the owned form `own` and its conversion the owned form `other`.
template <class From, class To, class Convert>
void SetBothForms(From*& own, To*& other, const From* text, Convert convert)
{
    // The conversion and the copy are made before the old arrays are freed, so the text may point
    // into this object's own buffer.
    std::basic_string<To> converted;
    convert(text, converted);
    From* copy = CopyArray(text, std::char_traits<From>::length(text));
    delete[] own;
    own = copy;
    delete[] other;
    other = CopyArray(converted.c_str(), converted.size());
}

} // namespace

void CStringUtil::SetNarrow(const char* narrow) { SetBothForms(m_szA, m_szW, narrow, LocaleToWide); }
void CStringUtil::SetWide(const wchar_t* wide) { SetBothForms(m_szW, m_szA, wide, WideToLocale); }

CStringUtil& CStringUtil::operator=(const CStringUtil& other)
{
    if (this == &other)
        return *this;
    // When other holds both forms the wide one is set last, so both forms end up derived from it;
    // when it holds neither, this object keeps its text.
    if (other.m_szA)
        SetNarrow(other.m_szA);
    if (other.m_szW)
        SetWide(other.m_szW);
    return *this;
}

CStringUtil& CStringUtil::operator=(const char* narrow)
{
    if (narrow)
        SetNarrow(narrow);
    return *this;
}

CStringUtil& CStringUtil::operator=(const wchar_t* wide)
{
    if (wide)
        SetWide(wide);
    return *this;
}

void CStringUtil::ToUpperW()
{
    // Only the wide form changes; the narrow form keeps its old case.
    if (m_szW)
        for (wchar_t* p = m_szW; *p; ++p)
            *p = static_cast<wchar_t>(std::towupper(*p));
}

void CStringUtil::ToUpperA()
{
    // Only the narrow form changes; the wide form keeps its old case.
    if (m_szA)
        for (char* p = m_szA; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

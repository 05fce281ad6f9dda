// CComString: the engine's wide string for user-visible texts. One owned heap buffer of wide
// characters ended by 0 (the length is the position of the terminator), with printf-style
// formatting, numbered-placeholder message formatting, message texts fetched by number from
// the host's catalogue, search, extraction, trimming, replacement and XML escaping.
//
// Positions and counts are ints counted from 0; -1 means not found. Positions given to GetAt,
// SetAt, operator[], SubStr and StringCopy must lie within the text.
#ifndef ORVIK_ENGINE_FOUNDATION_COM_STRING_H
#define ORVIK_ENGINE_FOUNDATION_COM_STRING_H

#include <cstdarg>
#include <string>

class CComString {
public:
    CComString();
    CComString(const wchar_t* text);              // null gives the empty string
    CComString(const CComString& other);
    CComString(wchar_t* text, int n);             // n copies of text's first character
    explicit CComString(char c);                  // "%c"
    explicit CComString(unsigned char c);         // "%c"
    explicit CComString(short value);
    explicit CComString(unsigned short value);
    explicit CComString(int value);
    explicit CComString(unsigned int value);
    explicit CComString(long value);
    explicit CComString(unsigned long value);
    explicit CComString(float value);             // "%f"
    explicit CComString(double value);            // "%1.20g"
    virtual ~CComString();

    // ---- the buffer ----------------------------------------------------------------------
    // A fresh buffer of n + 1 characters, all terminators; the caller fills the first n.
    void AllocString(int n);
    void allocate(int n) { AllocString(n); }
    // Resizes to n + 1 characters keeping the text and terminates at n.
    void ReAllocString(int n);
    // Frees the buffer (the destructor's step); the string is unusable until reassigned.
    void deallocate();
    void StringCopy(const wchar_t* text);
    // target receives n characters from position start, terminators where the text ends;
    // n of 0 or less leaves target unchanged.
    void StringCopy(CComString* target, int n, int start) const;
    void ConcatCopy(const wchar_t* text);
    void ConcatCopy(wchar_t c);
    void ConcatCopy(const wchar_t* a, const wchar_t* b);

    // ---- access --------------------------------------------------------------------------
    operator const wchar_t*() const { return m_pchData; }
    wchar_t GetAt(int i) const { return m_pchData[i]; }
    wchar_t operator[](int i) const { return m_pchData[i]; }
    wchar_t& operator[](int i) { return m_pchData[i]; }
    void SetAt(int i, wchar_t c) { m_pchData[i] = c; }
    int GetLength() const;
    int GetCharLength() const { return GetLength(); }
    bool IsEmpty() const { return m_pchData[0] == L'\0'; }
    void Clear() { m_pchData[0] = L'\0'; }

    // ---- simple changes ------------------------------------------------------------------
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void TrimLeft();
    void TrimLeft(wchar_t c);
    void TrimRight();
    void TrimRight(wchar_t c);
    int Replace(wchar_t oldChar, wchar_t newChar);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Remove(wchar_t c);
    // The string class's hex and system-string conversions: part of its interface, they do
    // nothing and nothing in the engine calls them.
    void HexFromBinary(unsigned char*, unsigned long) {}
    void HexToBinary(unsigned char*, unsigned long) {}
    std::wstring AllocSysString() { return std::wstring(); }

    // ---- search and comparison -----------------------------------------------------------
    int Find(wchar_t c) const { return Find(c, 0); }
    int Find(wchar_t c, int start) const;
    int Find(const wchar_t* text) const { return Find(text, 0); }
    int Find(const wchar_t* text, int start) const;
    int FindOneOf(const wchar_t* set) const;
    int ReverseFind(wchar_t c) const;
    int Compare(const CComString& other) const { return Compare(other.m_pchData); }
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const CComString& other) const { return CompareNoCase(other.m_pchData); }
    int CompareNoCase(const wchar_t* text) const;
    int Collate(const wchar_t* text) const;
    int Collate(const CComString& other) const { return Collate(other.m_pchData); }

    // ---- assignment, concatenation and extraction ----------------------------------------
    CComString& operator=(const CComString& other);
    CComString& operator=(const wchar_t* text);
    CComString& operator+=(const CComString& other);
    CComString& operator+=(const wchar_t* text);
    CComString& operator+=(wchar_t c);
    // Each replaces the text by the value's text (as the constructor of that type prints it)
    // and returns a copy of the string.
    CComString operator<<(char value);
    CComString operator<<(unsigned char value);
    CComString operator<<(short value);
    CComString operator<<(unsigned short value);
    CComString operator<<(int value);
    CComString operator<<(unsigned int value);
    CComString operator<<(long value);
    CComString operator<<(unsigned long value);
    CComString operator<<(float value);
    CComString operator<<(double value);
    CComString operator<<(CComString& other);
    CComString operator<<(const wchar_t* text);
    // count characters from start (count first).
    CComString SubStr(int count, int start);
    CComString Mid(int start, int count) const;
    CComString Mid(int start) const;
    CComString Left(int n) const;
    CComString Right(int n) const;
    // XML escaping that leaves the entities &lt; &gt; &amp; &apos; &quot; as they are.
    static CComString EncodeXMLString(const CComString& text);

    // ---- formatting and message texts ----------------------------------------------------
    // printf-style; every "%s" reads a wide text. The result is never cut; when the C library
    // reports an encoding error the text is what was printed before the failing conversion.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    // Numbered placeholders when the format holds "%1", printf-style otherwise; returns the
    // new length. A placeholder is "%" and a digit 1 to 8, optionally followed by "!", a kind
    // letter and "!" ("u" or "d" a 32-bit number, any other letter a wide text). Arguments
    // 1 to N (the highest number after the first "%1") are taken in order. Any other "%" is
    // literal text. Texts, literal runs and the result are never cut.
    unsigned long FormatMessage(const wchar_t* format, ...);
    unsigned long FormatMessageV(const wchar_t* format, va_list args);
    // The arguments as an array: a number travels as the pointer-sized value itself.
    unsigned long FormatMessageArray(const wchar_t* format, void* const* args);
    // The same, except that any "%" selects the numbered placeholders.
    unsigned long FormatMessage2(const wchar_t* format, ...);
    // x printed with "%.12f" without trailing zeros (one kept after the point); the null
    // measure gives the empty text.
    CComString& fromFloat(double x);
    // The text of message id of the engine's catalogue (empty when the host has none).
    void LoadResource(int id);
    void LoadCommonString(const int id, const unsigned long unused);

private:
    // Numbered placeholders from the first occurrence of start in the format, printf-style
    // when it has none.
    unsigned long FormatMessageFrom(const wchar_t* format, const wchar_t* start, va_list args);
    void Assign(const wchar_t* text, size_t length);
    void Append(const wchar_t* text, size_t length);

    wchar_t* m_pchData;
};

CComString operator+(const CComString& a, const CComString& b);
CComString operator+(const CComString& a, const wchar_t* b);
CComString operator+(const wchar_t* a, const CComString& b);

#endif // ORVIK_ENGINE_FOUNDATION_COM_STRING_H

/*
 * Implements CComString on one calloc'd buffer of wide characters that each change either replaces
 * or reallocates, together with the printf and numbered-placeholder formatting behind it. Every
 * constructor first delegates to the default one, which allocates a one-character empty buffer, so
 * m_pchData is null only after deallocate. Assign and Append are the two private paths that copy
 * text in, and the setters, operators and formatters end in them. Format retries vswprintf with a
 * doubling buffer. The FormatMessage family renders the numbered placeholders through
 * FormatNumbered, taking arguments from a va_list or an array through ArgSource. A failed
 * allocation throws std::bad_alloc.
 */
#include "engine/foundation/com_string.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/shims.h"
#include "engine/foundation/string_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace {

// The first size of the printf-style formatting buffer, and the size at which it stops
// growing.
constexpr size_t kFormatStartSize = 256;
// 1 << 24 is 16,777,216 characters; doubling from 256 reaches it after 16 retries, and FormatV
// stops growing there.
constexpr size_t kFormatMaxSize = size_t(1) << 24;
// The capacity of a message text fetched from the host.
constexpr int kMessageCapacity = 1024;

// calloc zero-fills, so a fresh buffer of n + 1 characters is already all terminators; a null
// result throws instead of leaving a null buffer behind.
wchar_t* AllocateChars(size_t count)
{
    auto* p = static_cast<wchar_t*>(std::calloc(count, sizeof(wchar_t)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// On failure realloc leaves p allocated and this throws before the caller assigns, so a member
// pointer passed in still holds the old, valid buffer.
wchar_t* ReallocateChars(wchar_t* p, size_t count)
{
    auto* q = static_cast<wchar_t*>(std::realloc(p, count * sizeof(wchar_t)));
    if (!q)
        throw std::bad_alloc();
    return q;
}

// The character goes through wint_t because iswspace takes a wint_t.
bool IsBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Moves the text after its leading characters that `drop` accepts to the front.
template <class Drop>
void TrimFront(wchar_t* text, Drop drop)
{
    // Example: "  ab" stops p at 'a'. wmemmove is needed because source and target overlap, and
    // the + 1 carries the terminator along.
    const wchar_t* p = text;
    while (*p && drop(*p))
        ++p;
    if (p != text)
        std::wmemmove(text, p, std::wcslen(p) + 1);
}

// Ends the text before its trailing characters that `drop` accepts.
template <class Drop>
void TrimBack(wchar_t* text, Drop drop)
{
    // Only a terminator is written; the buffer keeps its size.
    size_t end = std::wcslen(text);
    while (end > 0 && drop(text[end - 1]))
        --end;
    text[end] = L'\0';
}

// ---- numbered placeholders ------------------------------------------------------------------

enum class ArgKind { None, Number, Text };

// The source of the placeholders' arguments, taken in order.
class ArgSource {
public:
    virtual ~ArgSource() = default;
    virtual int Number() = 0;
    virtual const wchar_t* Text() = 0;
    // An argument that no placeholder uses still takes its place.
    virtual void Skip() = 0;
};

// va_copy keeps the caller's list untouched, and the destructor's va_end pairs with it.
class VaArgSource : public ArgSource {
public:
    explicit VaArgSource(va_list args) { va_copy(m_args, args); }
    ~VaArgSource() override { va_end(m_args); }
    int Number() override { return va_arg(m_args, int); }
    const wchar_t* Text() override { return va_arg(m_args, const wchar_t*); }
    // An unused argument is read as one pointer-sized slot.
    void Skip() override { (void)va_arg(m_args, void*); }

private:
    va_list m_args;
};

// With a null array every read yields null, so Text gives the empty text and Number gives 0.
class ArrayArgSource : public ArgSource {
public:
    explicit ArrayArgSource(void* const* args) : m_args(args) {}
    int Number() override
    {
        // The pointer-sized slot is cut to int.
        return static_cast<int>(reinterpret_cast<intptr_t>(Next()));
    }
    const wchar_t* Text() override { return static_cast<const wchar_t*>(Next()); }
    void Skip() override { Next(); }

private:
    void* Next() { return m_args ? m_args[m_next++] : nullptr; }

    void* const* m_args;
    size_t m_next = 0;
};

constexpr int kMaxPlaceholder = 8;

// The placeholder number of "%" followed by c: 1 to 8, or 0 when c does not make one.
int PlaceholderNumber(wchar_t c)
{
    // Example: '1' gives 1 and '8' gives 8, while '0' and '9' give 0, so "%0" and "%9" stay
    // literal text.
    return c >= L'1' && c <= L'0' + kMaxPlaceholder ? static_cast<int>(c - L'0') : 0;
}

// True when the placeholder at p (a "%" and its digit) carries the suffix "!", a letter, "!".
bool HasKindSuffix(const wchar_t* p)
{
    // The p[3] test stops the read before p[4] when the format ends right after "!".
    return p[2] == L'!' && p[3] != L'\0' && p[4] == L'!';
}

ArgKind KindOfLetter(wchar_t letter)
{
    // Only 'u' and 'd' are numbers, so "%1!s!" and "%1!x!" both take a wide text.
    return letter == L'u' || letter == L'd' ? ArgKind::Number : ArgKind::Text;
}

// Builds the text of a format with numbered placeholders. The kinds are read from the
// placeholders from scanStart on; the arguments 1 to the highest number seen there are taken
// in order; then the whole format is rendered.
std::wstring FormatNumbered(const wchar_t* format, const wchar_t* scanStart, ArgSource& source)
{
    // Slot 0 is unused. A number that never appears stays None, and its argument is skipped rather
    // than read.
    ArgKind kinds[kMaxPlaceholder + 1] = {};
    int highest = 0;
    // A later placeholder with the same number overwrites the earlier kind. Example: "%2!d! of %1"
    // gives kinds[2] = Number, kinds[1] = Text and highest = 2.
    for (const wchar_t* p = scanStart; *p;) {
        const int n = p[0] == L'%' ? PlaceholderNumber(p[1]) : 0;
        if (n == 0) {
            ++p;
            continue;
        }
        if (HasKindSuffix(p)) {
            kinds[n] = KindOfLetter(p[3]);
            p += 5;
        } else {
            kinds[n] = ArgKind::Text;
            p += 2;
        }
        highest = std::max(highest, n);
    }

    std::wstring values[kMaxPlaceholder + 1];
    // Arguments are consumed in number order, not in order of appearance. In the example, argument
    // 1 is read as a text and argument 2 as a number.
    for (int n = 1; n <= highest; ++n) {
        switch (kinds[n]) {
        case ArgKind::Number:
            values[n] = std::to_wstring(source.Number());
            break;
        case ArgKind::Text: {
            const wchar_t* text = source.Text();
            values[n] = text ? text : L"";
            break;
        }
        case ArgKind::None:
            source.Skip();
            break;
        }
    }

    std::wstring out;
    for (const wchar_t* p = format; *p;) {
        const int n = p[0] == L'%' ? PlaceholderNumber(p[1]) : 0;
        if (n == 0) {
            out.push_back(*p++);
            continue;
        }
        // A placeholder that lies before scanStart and carries a number above highest renders as
        // nothing.
        if (n <= highest)
            out += values[n];
        // The placeholder's width: with a "!" after the digit, the "!", the kind letter and
        // the closing "!" go with it; never past the end of the format.
        const size_t width = p[2] == L'!' ? 5 : 2;
        p += std::min(width, std::wcslen(p));
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------------------------------
// Construction and the buffer

CComString::CComString() : m_pchData(AllocateChars(1)) {}

// A null text leaves the empty buffer from the delegated constructor.
CComString::CComString(const wchar_t* text) : CComString()
{
    if (text)
        Assign(text, std::wcslen(text));
}

CComString::CComString(const CComString& other) : CComString()
{
    Assign(other.m_pchData, std::wcslen(other.m_pchData));
}

// AllocString(n) gives n + 1 terminators and wmemset fills the first n, so the terminator stays at
// n. Example: "ab" with n 3 gives "aaa".
CComString::CComString(wchar_t* text, int n) : CComString()
{
    if (!text || n <= 0)
        return;
    AllocString(n);
    std::wmemset(m_pchData, text[0], static_cast<size_t>(n));
}

// Each of these prints through Format, so its text comes from the same vswprintf path.
CComString::CComString(char c) : CComString() { Format(L"%c", c); }
CComString::CComString(unsigned char c) : CComString() { Format(L"%c", c); }
CComString::CComString(short value) : CComString() { Format(L"%d", value); }
CComString::CComString(unsigned short value) : CComString() { Format(L"%u", value); }
CComString::CComString(int value) : CComString() { Format(L"%d", value); }
CComString::CComString(unsigned int value) : CComString() { Format(L"%u", value); }
CComString::CComString(long value) : CComString() { Format(L"%ld", value); }
CComString::CComString(unsigned long value) : CComString() { Format(L"%lu", value); }
// The float is widened explicitly because a float passed through varargs must arrive as a double.
CComString::CComString(float value) : CComString() { Format(L"%f", static_cast<double>(value)); }
CComString::CComString(double value) : CComString() { Format(L"%1.20g", value); }

CComString::~CComString() { deallocate(); }

// A negative n counts as 0. The new buffer is allocated before the old one is freed, so a failed
// allocation keeps the old text; the old text is always discarded otherwise.
void CComString::AllocString(int n)
{
    const size_t count = static_cast<size_t>(std::max(n, 0)) + 1;
    wchar_t* fresh = AllocateChars(count);
    std::free(m_pchData);
    m_pchData = fresh;
}

// Example: "abc" with n 5 becomes "abc" followed by three zeros; with n 1 it becomes "a".
void CComString::ReAllocString(int n)
{
    const size_t length = static_cast<size_t>(std::max(n, 0));
    const size_t old = std::wcslen(m_pchData);
    m_pchData = ReallocateChars(m_pchData, length + 1);
    if (length > old)
        std::wmemset(m_pchData + old, L'\0', length - old);
    m_pchData[length] = L'\0';
}

// Nulling the pointer makes a second call free null, which does nothing.
void CComString::deallocate()
{
    std::free(m_pchData);
    m_pchData = nullptr;
}

// The text is read before the old buffer is freed, so it may point into that buffer. calloc
// provides the terminator at length.
void CComString::Assign(const wchar_t* text, size_t length)
{
    wchar_t* fresh = AllocateChars(length + 1);
    std::wmemcpy(fresh, text, length);
    std::free(m_pchData);
    m_pchData = fresh;
}

void CComString::Append(const wchar_t* text, size_t length)
{
    // A zero length returns before any realloc.
    if (length == 0)
        return;
    const size_t old = std::wcslen(m_pchData);
    // The text may lie inside this buffer: copy it before the buffer moves.
    const std::wstring copy(text, length);
    m_pchData = ReallocateChars(m_pchData, old + length + 1);
    std::wmemcpy(m_pchData + old, copy.data(), length);
    m_pchData[old + length] = L'\0';
}

void CComString::StringCopy(const wchar_t* text)
{
    Assign(text ? text : L"", text ? std::wcslen(text) : 0);
}

// start is clamped to 0..length, and fewer than n characters may exist. Example: "hello" with n 3
// and start 4 copies "o"; the two remaining slots stay zero from calloc. When target is this
// object, the copy completes before its buffer is freed.
void CComString::StringCopy(CComString* target, int n, int start) const
{
    if (!target || n <= 0)
        return;
    const int length = GetLength();
    start = std::clamp(start, 0, length);
    const int available = std::min(n, length - start);
    wchar_t* fresh = AllocateChars(static_cast<size_t>(n) + 1);
    std::wmemcpy(fresh, m_pchData + start, static_cast<size_t>(available));
    std::free(target->m_pchData);
    target->m_pchData = fresh;
}

void CComString::ConcatCopy(const wchar_t* text)
{
    if (text)
        Append(text, std::wcslen(text));
}

void CComString::ConcatCopy(wchar_t c) { Append(&c, 1); }

// joined is built first, so a or b may point into this string.
void CComString::ConcatCopy(const wchar_t* a, const wchar_t* b)
{
    std::wstring joined = a ? a : L"";
    joined += b ? b : L"";
    Assign(joined.data(), joined.size());
}

// ------------------------------------------------------------------------------------------
// Access and simple changes

int CComString::GetLength() const { return static_cast<int>(std::wcslen(m_pchData)); }

void CComString::MakeUpper() { _wcsupr(m_pchData); }
void CComString::MakeLower() { _wcslwr(m_pchData); }
void CComString::MakeReverse() { _tcsrev(m_pchData); }

void CComString::TrimLeft() { TrimFront(m_pchData, IsBlank); }
void CComString::TrimLeft(wchar_t c) { TrimFront(m_pchData, [c](wchar_t x) { return x == c; }); }
void CComString::TrimRight() { TrimBack(m_pchData, IsBlank); }
void CComString::TrimRight(wchar_t c) { TrimBack(m_pchData, [c](wchar_t x) { return x == c; }); }

// Equal characters return 0 without scanning.
int CComString::Replace(wchar_t oldChar, wchar_t newChar)
{
    if (oldChar == newChar)
        return 0;
    int count = 0;
    for (wchar_t* p = m_pchData; *p; ++p) {
        if (*p == oldChar) {
            *p = newChar;
            ++count;
        }
    }
    return count;
}

// An empty oldText returns 0, because find would match it at every position. Matches are taken
// left to right without overlap: "aaa" with "aa" replaced by "X" gives "Xa". The buffer is
// untouched when nothing matches.
int CComString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    if (!oldText || !*oldText)
        return 0;
    if (!newText)
        newText = L"";
    const size_t oldLength = std::wcslen(oldText);
    const std::wstring text = m_pchData;
    std::wstring out;
    int count = 0;
    size_t from = 0;
    for (size_t at = text.find(oldText); at != std::wstring::npos;
         at = text.find(oldText, from)) {
        out.append(text, from, at - from);
        out += newText;
        from = at + oldLength;
        ++count;
    }
    if (count == 0)
        return 0;
    out.append(text, from, std::wstring::npos);
    Assign(out.data(), out.size());
    return count;
}

// Compacts the text in place and shrinks the buffer only when something was removed. Example:
// "a-b-c" with '-' gives "abc" and returns 2.
int CComString::Remove(wchar_t c)
{
    wchar_t* write = m_pchData;
    int count = 0;
    for (const wchar_t* read = m_pchData; *read; ++read) {
        if (*read == c)
            ++count;
        else
            *write++ = *read;
    }
    *write = L'\0';
    if (count > 0)
        m_pchData = ReallocateChars(m_pchData, static_cast<size_t>(write - m_pchData) + 1);
    return count;
}

// ------------------------------------------------------------------------------------------
// Search and comparison

int CComString::Find(wchar_t c, int start) const
{
    // A negative start counts as 0, and a start at or past the end gives -1.
    start = std::max(start, 0);
    if (start >= GetLength())
        return -1;
    const wchar_t* p = std::wcschr(m_pchData + start, c);
    // wcschr matches the terminator when c is 0, so that case is turned into -1.
    return p && c != L'\0' ? static_cast<int>(p - m_pchData) : -1;
}

int CComString::Find(const wchar_t* text, int start) const
{
    start = std::max(start, 0);
    // start may equal the length; an empty text then matches at that position.
    if (!text || start > GetLength())
        return -1;
    const wchar_t* p = std::wcsstr(m_pchData + start, text);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CComString::FindOneOf(const wchar_t* set) const
{
    if (!set)
        return -1;
    const wchar_t* p = std::wcspbrk(m_pchData, set);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CComString::ReverseFind(wchar_t c) const
{
    // c of 0 would match the terminator, so that case gives -1.
    const wchar_t* p = std::wcsrchr(m_pchData, c);
    return p && c != L'\0' ? static_cast<int>(p - m_pchData) : -1;
}

int CComString::Compare(const wchar_t* text) const { return std::wcscmp(m_pchData, text); }

int CComString::CompareNoCase(const wchar_t* text) const
{
    return ::CompareNoCase(m_pchData, text);
}

int CComString::Collate(const wchar_t* text) const { return std::wcscoll(m_pchData, text); }

// ------------------------------------------------------------------------------------------
// Assignment, concatenation and extraction

CComString& CComString::operator=(const CComString& other)
{
    // Assigning a string to itself is caught by comparing buffer pointers.
    if (other.m_pchData != m_pchData)
        Assign(other.m_pchData, std::wcslen(other.m_pchData));
    return *this;
}

CComString& CComString::operator=(const wchar_t* text)
{
    if (text != m_pchData)
        StringCopy(text);
    return *this;
}

CComString& CComString::operator+=(const CComString& other)
{
    ConcatCopy(other.m_pchData);
    return *this;
}

CComString& CComString::operator+=(const wchar_t* text)
{
    ConcatCopy(text);
    return *this;
}

CComString& CComString::operator+=(wchar_t c)
{
    ConcatCopy(c);
    return *this;
}

// Each builds a temporary of the value, assigns it, then returns a copy of this string.
CComString CComString::operator<<(char value) { return *this = CComString(value); }
CComString CComString::operator<<(unsigned char value) { return *this = CComString(value); }
CComString CComString::operator<<(short value) { return *this = CComString(value); }
CComString CComString::operator<<(unsigned short value) { return *this = CComString(value); }
CComString CComString::operator<<(int value) { return *this = CComString(value); }
CComString CComString::operator<<(unsigned int value) { return *this = CComString(value); }
CComString CComString::operator<<(long value) { return *this = CComString(value); }
CComString CComString::operator<<(unsigned long value) { return *this = CComString(value); }
CComString CComString::operator<<(float value) { return *this = CComString(value); }
CComString CComString::operator<<(double value) { return *this = CComString(value); }
CComString CComString::operator<<(CComString& other) { return *this = other; }
CComString CComString::operator<<(const wchar_t* text) { return *this = text; }

CComString CComString::SubStr(int count, int start)
{
    CComString result;
    StringCopy(&result, count, start);
    return result;
}

CComString CComString::Mid(int start, int count) const
{
    const int length = GetLength();
    // Example: "hello".Mid(3, 10) limits count to 2 and gives "lo". Mid(-2, 5) starts at 0 with
    // count 5, which equals the length, so it returns a whole copy. The sum is taken in long so a
    // large count cannot overflow int.
    const bool fromStart = start <= 0;
    start = std::max(start, 0);
    count = std::max(count, 0);
    if (start > length)
        count = 0;
    else if (start + static_cast<long>(count) > length)
        count = length - start;
    if (fromStart && count == length)
        return *this;
    CComString result;
    if (count > 0)
        result.Assign(m_pchData + start, static_cast<size_t>(count));
    return result;
}

// A start past the end makes the count negative, which Mid turns into 0.
CComString CComString::Mid(int start) const { return Mid(start, GetLength() - start); }

CComString CComString::Left(int n) const { return Mid(0, n); }

CComString CComString::Right(int n) const
{
    const int length = GetLength();
    // Example: "hello".Right(2) is Mid(3, 2), "lo"; Right(9) is Mid(0, 9), the whole text.
    return Mid(length - std::clamp(n, 0, length), n);
}

CComString CComString::EncodeXMLString(const CComString& text)
{
    static const wchar_t* const kEntities[] = {L"&lt;", L"&gt;", L"&amp;", L"&apos;", L"&quot;"};
    std::wstring out;
    for (const wchar_t* p = text.m_pchData; *p; ++p) {
        switch (*p) {
        case L'&': {
            // An '&' that already starts one of the five entities is kept as is, so "a&amp;b&c"
            // becomes "a&amp;b&amp;c".
            const bool entity = std::any_of(std::begin(kEntities), std::end(kEntities),
                                            [p](const wchar_t* e) {
                                                return std::wcsncmp(p, e, std::wcslen(e)) == 0;
                                            });
            out += entity ? L"&" : L"&amp;";
            break;
        }
        case L'\'': out += L"&apos;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out.push_back(*p); break;
        }
    }
    return CComString(out.c_str());
}

CComString operator+(const CComString& a, const CComString& b)
{
    CComString result(a);
    result += b;
    return result;
}

CComString operator+(const CComString& a, const wchar_t* b)
{
    CComString result(a);
    result += b;
    return result;
}

CComString operator+(const wchar_t* a, const CComString& b)
{
    CComString result(a);
    result += b;
    return result;
}

// ------------------------------------------------------------------------------------------
// Formatting and message texts

void CComString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CComString::FormatV(const wchar_t* format, va_list args)
{
    const std::wstring adjusted = AdjustFormatSpecifiers2(format ? format : L"");
    std::vector<wchar_t> buffer;
    // Each attempt works on a fresh va_copy, because a va_list consumed by one vswprintf call
    // cannot be reused. The last slot is forced to a terminator whatever was printed.
    for (size_t size = kFormatStartSize;; size *= 2) {
        buffer.assign(size, L'\0');
        va_list copy;
        va_copy(copy, args);
        const int printed = std::vswprintf(buffer.data(), size, adjusted.c_str(), copy);
        va_end(copy);
        buffer[size - 1] = L'\0';
        if (printed >= 0)
            break;
        // A text that does not fit fills the buffer; anything shorter is an encoding error,
        // which no larger buffer mends. Keep what was printed before the failing conversion.
        const size_t kept = std::wcslen(buffer.data());
        if (kept + 1 < size || size >= kFormatMaxSize) {
            // When no WEOF lies in the kept text, bad points at the terminator at kept, so the
            // text stays as printed.
            const auto bad = std::find(buffer.begin(), buffer.begin() + static_cast<long>(kept),
                                       static_cast<wchar_t>(WEOF));
            *bad = L'\0';
            break;
        }
    }
    // The length is measured because the output may have been cut at a terminator.
    Assign(buffer.data(), std::wcslen(buffer.data()));
}

unsigned long CComString::FormatMessage(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const unsigned long length = FormatMessageV(format, args);
    va_end(args);
    return length;
}

unsigned long CComString::FormatMessageV(const wchar_t* format, va_list args)
{
    return FormatMessageFrom(format ? format : L"", L"%1", args);
}

unsigned long CComString::FormatMessageFrom(const wchar_t* format, const wchar_t* start,
                                            va_list args)
{
    // A format without start falls back to the printf path with the same arguments. Under
    // FormatMessage2 the start is "%", so "%%" or "%s" also select the placeholder path, where
    // they stay literal.
    const wchar_t* first = std::wcsstr(format, start);
    if (!first) {
        FormatV(format, args);
    } else {
        VaArgSource source(args);
        const std::wstring text = FormatNumbered(format, first, source);
        Assign(text.data(), text.size());
    }
    return static_cast<unsigned long>(GetLength());
}

unsigned long CComString::FormatMessageArray(const wchar_t* format, void* const* args)
{
    if (!format)
        format = L"";
    // The array form always takes the placeholder path. Without "%1" the scan starts at an empty
    // text, highest stays 0, no argument is read, and the format is copied literally.
    const wchar_t* first = std::wcsstr(format, L"%1");
    ArrayArgSource source(args);
    const std::wstring text = FormatNumbered(format, first ? first : L"", source);
    Assign(text.data(), text.size());
    return text.size();
}

unsigned long CComString::FormatMessage2(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const unsigned long length = FormatMessageFrom(format ? format : L"", L"%", args);
    va_end(args);
    return length;
}

CComString& CComString::fromFloat(double x)
{
    // Clearing first makes the null measure yield the empty text. Example: 2.5 prints as
    // "2.500000000000", its zeros trimmed to "2.5"; 3.0 trims to "3." and gets "3.0".
    Clear();
    if (x == BRIDGE_NULL_MEASURE)
        return *this;
    Format(L"%.12f", x);
    if (Find(L'.') >= 0) {
        TrimRight(L'0');
        if (m_pchData[GetLength() - 1] == L'.')
            ConcatCopy(L'0');
    }
    return *this;
}

void CComString::LoadResource(int id)
{
    // The host fills a 1024-character stack buffer, and the text is then copied into this string.
    wchar_t buffer[kMessageCapacity];
    GetMessageText(id, buffer, kMessageCapacity);
    Assign(buffer, std::wcslen(buffer));
}

// The second argument is ignored.
void CComString::LoadCommonString(const int id, const unsigned long) { LoadResource(id); }

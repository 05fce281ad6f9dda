/*
 * Converts between wide text and the locale's multibyte text one character at a time with the
 * restartable C conversions, stopping at the first failure, and wraps these for database text so
 * that a text that would arrive cut throws CZELTProcException instead of being returned.
 */
#include "engine/foundation/text_conv.h"

#include "engine/foundation/exceptions.h"

#include <climits>
#include <cstring>
#include <cwchar>

bool WideToLocale(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text)
        return true;
    // One shift state spans the whole text, so state-dependent encodings convert each character in
    // the context of the previous ones.
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t* p = text; *p; ++p) {
        // A single character needs at most MB_LEN_MAX bytes.
        const size_t n = std::wcrtomb(bytes, *p, &state);
        if (n == static_cast<size_t>(-1))
            return false;
        out.append(bytes, n);
    }
    return true;
}

bool LocaleToWide(const char* text, std::wstring& out)
{
    out.clear();
    if (!text)
        return true;
    std::mbstate_t state{};
    size_t remaining = std::strlen(text);
    const char* p = text;
    while (remaining > 0) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, p, remaining, &state);
        // -1 is an invalid sequence; -2 is a sequence left incomplete at the end of the text.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
            return false;
        if (n == 0)
            break;
        out.push_back(wc);
        p += n;
        remaining -= n;
    }
    return true;
}

namespace {

[[noreturn]] void RefuseUnconvertible()
{
    throw CZELTProcException(kSqlRefused,
                             L"A text for the database cannot be converted whole in this locale");
}

// A std::wstring can hold zero characters, and its c_str would end the text at the first of them.
void RequireNoZero(const std::wstring& text)
{
    if (text.find(L'\0') != std::wstring::npos)
        throw CZELTProcException(kInvalidArgument,
                                 L"A text for the database holds a zero character");
}

} // namespace

std::string SqlNarrow(const wchar_t* text)
{
    std::string narrow;
    if (!WideToLocale(text, narrow))
        RefuseUnconvertible();
    return narrow;
}

std::string SqlNarrow(const std::wstring& text)
{
    // Checked here because the pointer overload cannot see past the first zero character.
    RequireNoZero(text);
    return SqlNarrow(text.c_str());
}

void RequireSqlText(const std::wstring& text)
{
    RequireNoZero(text);
    // Converts every character only to test it; the bytes are discarded.
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t c : text)
        if (std::wcrtomb(bytes, c, &state) == static_cast<size_t>(-1))
            RefuseUnconvertible();
}

std::wstring SqlWide(const char* text)
{
    std::wstring wide;
    if (!LocaleToWide(text, wide))
        RefuseUnconvertible();
    return wide;
}

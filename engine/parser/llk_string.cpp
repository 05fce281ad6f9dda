/*
 * Implements the runtime's wide string extras: widening narrow text, trimming blanks,
 * upper-casing, and concatenation with text, characters and numbers. It also holds the display
 * form of a character in messages. Only the wchar_t instantiation of the string template is
 * compiled here.
 */
#include "engine/parser/llk_string.h"

#include <cctype>
#include <cwchar>
#include <cwctype>

namespace llk {

bool isBlank(wchar_t c)
{
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

int foldCase(int c)
{
    // std::tolower is defined only for unsigned char values and EOF, so values outside 0..255 are
    // returned unchanged.
    if (c >= 0 && c <= 255)
        return std::tolower(c);
    return c;
}

namespace {

template <class Number>
llk_string appendNumber(const llk_string& a, const wchar_t* format, Number n)
{
    // A buffer of 100 wide characters holds any int or unsigned long in decimal; swprintf never
    // writes past the count it is given.
    wchar_t buffer[100];
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format, n);
    return a + buffer;
}

} // namespace

template <class charT, class traits, class alloc>
basic_llk_string<charT, traits, alloc>::basic_llk_string(const char* s)
{
    for (; *s != '\0'; ++s)
        this->push_back(static_cast<charT>(static_cast<signed char>(*s)));
}

template <class charT, class traits, class alloc>
basic_llk_string<charT, traits, alloc> basic_llk_string<charT, traits, alloc>::trim() const
{
    if (this->empty())
        return basic_llk_string();
    // If neither end is blank there is nothing to strip, so the copy is returned unchanged.
    if (!isBlank(this->front()) && !isBlank(this->back()))
        return *this;
    typename base_type::size_type first = 0;
    while (first < this->size() && isBlank((*this)[first]))
        ++first;
    // An all-blank string returns empty here. This also ensures the backward scan below stops at a
    // non-blank before it reaches index 0.
    if (first == this->size())
        return basic_llk_string();
    typename base_type::size_type last = this->size();
    // For "  ab \n", first is 2 and last falls from 6 to 4, so the result is substr(2, 2), which
    // is "ab".
    while (isBlank((*this)[last - 1]))
        --last;
    return basic_llk_string(this->substr(first, last - first));
}

template <class charT, class traits, class alloc>
basic_llk_string<charT, traits, alloc> basic_llk_string<charT, traits, alloc>::toUpperCase() const
{
    basic_llk_string result(*this);
    for (charT& c : result)
        c = static_cast<charT>(std::towupper(static_cast<std::wint_t>(c)));
    return result;
}

// This explicit instantiation matches the header's extern declaration. No other character type
// gets these member definitions.
template class basic_llk_string<wchar_t>;

llk_string operator+(const wchar_t* a, const llk_string& b)
{
    llk_string result(a);
    result.append(b);
    return result;
}

llk_string operator+(const llk_string& a, const llk_string& b)
{
    llk_string result(a);
    result.append(b);
    return result;
}

llk_string operator+(const llk_string& a, const wchar_t* b)
{
    llk_string result(a);
    result.append(b);
    return result;
}

llk_string operator+(const llk_string& a, wchar_t c)
{
    llk_string result(a);
    result.push_back(c);
    return result;
}

llk_string operator+(const llk_string& a, int n)
{
    return appendNumber(a, L"%d", n);
}

llk_string operator+(const llk_string& a, unsigned long n)
{
    return appendNumber(a, L"%lu", n);
}

llk_string charName(int c)
{
    if (c == -1)
        return llk_string(L"EOF");
    // Only the low byte is shown, so 0x141 displays the same as 0x41, as 'A'.
    const int b = c & 0xFF;
    if (std::isprint(b)) {
        llk_string quoted(L"'");
        quoted.push_back(static_cast<wchar_t>(b));
        quoted.push_back(L'\'');
        return quoted;
    }
    const wchar_t* digits = L"0123456789ABCDEF";
    llk_string hex(L"0x");
    // For b of 0x1B, which is not printable, the high and low nibbles give "0x1B".
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0xF]);
    return hex;
}

} // namespace llk

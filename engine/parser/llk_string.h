// The recognizer runtime's text type: wide strings of 32-bit characters with a few extras
// (narrow widening, trimming, upper-casing), the concatenations that messages are built with,
// the display form of a character, and the blank and case tests of the runtime.
#pragma once

#include <string>
#include <utility>

namespace llk {

template <class charT, class traits = std::char_traits<charT>,
          class alloc = std::allocator<charT>>
class basic_llk_string : public std::basic_string<charT, traits, alloc> {
public:
    using base_type = std::basic_string<charT, traits, alloc>;
    using base_type::base_type;

    basic_llk_string() = default;
    basic_llk_string(const base_type& s) : base_type(s) {}
    basic_llk_string(base_type&& s) noexcept : base_type(std::move(s)) {}
    basic_llk_string(const charT* s) : base_type(s) {}
    // Widens a zero-terminated narrow text byte by byte, each byte sign-extended.
    explicit basic_llk_string(const char* s);

    // A copy without leading and trailing tab, line feed, carriage return and space.
    basic_llk_string trim() const;
    // A copy with every character mapped through towupper.
    basic_llk_string toUpperCase() const;
};

// The characters that trim removes: tab, line feed, carriage return and space.
bool isBlank(wchar_t c);

// A character from 0 to 255 through the C library's tolower (which is defined only there);
// any other value unchanged.
int foldCase(int c);

// Only the wide instantiation exists.
using llk_string = basic_llk_string<wchar_t>;
extern template class basic_llk_string<wchar_t>;

llk_string operator+(const wchar_t* a, const llk_string& b);
llk_string operator+(const llk_string& a, const llk_string& b);
llk_string operator+(const llk_string& a, const wchar_t* b);
llk_string operator+(const llk_string& a, wchar_t c);
// Appends n in decimal ("%d").
llk_string operator+(const llk_string& a, int n);
// Appends n as an unsigned decimal of its full value.
llk_string operator+(const llk_string& a, unsigned long n);

// How a character is shown in messages: "EOF" for -1, a printable low byte between
// apostrophes, anything else as "0x" and two upper-case hexadecimal digits of the low byte.
llk_string charName(int c);

} // namespace llk

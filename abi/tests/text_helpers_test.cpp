// The header-only helpers both sides share: UTF-8 cuts and encoding, the host's log
// directives and its missing number.
#include "abi/host.h"
#include "abi/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Utf8Helpers, HeadNeverSplitsACharacter)
{
    // "a" + e-acute (2 bytes) + euro sign (3 bytes) + G clef (4 bytes): 10 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const struct {
        size_t bytes;
        size_t head;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {9, 6}, {10, 10}, {99, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvik_utf8_head(text.data(), text.size(), c.bytes), c.head) << "bytes " << c.bytes;
}

TEST(Utf8Helpers, CharEndTakesTheContinuationBytes)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    EXPECT_EQ(orvik_utf8_char_end(text.data(), text.size(), 0), 1u);
    EXPECT_EQ(orvik_utf8_char_end(text.data(), text.size(), 1), 3u);
    EXPECT_EQ(orvik_utf8_char_end(text.data(), text.size(), 3), 6u);
    EXPECT_EQ(orvik_utf8_char_end(text.data(), text.size(), 6), 10u);
    // A character cut by the end of the text ends there.
    EXPECT_EQ(orvik_utf8_char_end(text.data(), 8, 6), 8u);
}

TEST(Utf8Helpers, EncodeAtEveryLengthBoundary)
{
    const struct {
        uint32_t code;
        std::string bytes; // empty: no character
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, ""},
        {0xDFFF, ""},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const auto& c : cases) {
        unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        const int n = orvik_utf8_encode(c.code, out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), c.bytes)
            << std::hex << c.code;
        if (n == 0) {
            EXPECT_EQ(out[0], 0xAA) << "nothing written for " << std::hex << c.code;
        }
    }
}

TEST(HostHelpers, LogDirectives)
{
    const struct {
        const char* line;
        bool directive;
    } cases[] = {
        {"%1z", true},  {"%3z text", true}, {"%0z", false}, {"%4z", false},  {"%-1z", true},
        {"%-3z", true}, {"%-4z", false},    {"%-1", false}, {"%0h", true},   {"%8h", true},
        {"%9h", false}, {"%h", false},      {"%", false},   {"", false},     {"1z", false},
        {"%%1z", false}, {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvik_is_log_directive(c.line) != 0, c.directive) << (c.line ? c.line : "(null)");
}

TEST(HostHelpers, MissingNumberIsOneNaNBitForBit)
{
    const double missing = orvik_missing_number();
    EXPECT_TRUE(std::isnan(missing));
    EXPECT_TRUE(orvik_is_missing(missing));
    EXPECT_FALSE(orvik_is_missing(std::nan("")));
    EXPECT_FALSE(orvik_is_missing(0.0));
    EXPECT_FALSE(orvik_is_missing(BRIDGE_NULL_MEASURE));
}

} // namespace

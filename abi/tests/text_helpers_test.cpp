// The header-only helpers both sides share: UTF-8 cuts and encoding, the host's log
// directives and its missing number, and the reading of a connection text.
#include "abi/connection_text.h"
#include "abi/host.h"
#include "abi/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// Each piece of a connection text as "key|value|flags": flags b for a braced value, m for a
// malformed one, p for a password, - for a piece without "=".
std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    OrvikConnectionPair pair{};
    while (orvik_connection_next(text.data(), text.size(), &at, &pair)) {
        std::string piece = text.substr(pair.keyStart, pair.keyEnd - pair.keyStart) + "|" +
                            text.substr(pair.valueStart, pair.valueEnd - pair.valueStart) + "|";
        piece += pair.hasEquals ? "" : "-";
        piece += pair.braced ? "b" : "";
        piece += pair.wellFormed ? "" : "m";
        piece += orvik_connection_is_password(text.data(), &pair) ? "p" : "";
        pieces.push_back(piece);
    }
    return pieces;
}

TEST(ConnectionText, ReadAsTheDriverManagerReadsIt)
{
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"DSN=x;uid=u", {"DSN|x|", "uid|u|"}},
        {" Pwd\t = a b ;", {"Pwd| a b |p"}},
        {"PWD={a;b=c}  ;DSN=x", {"PWD|{a;b=c}  |bp", "DSN|x|"}},
        {"password={a}};b}", {"password|{a}};b}|bp"}},
        {"PWD=a;b=c", {"PWD|a|p", "b|c|"}},
        {"x;=y; ;", {"x||-", "|y|", "||-"}},
        // A malformed brace: a password runs to the end of the text, another value to its ";".
        {"PWD={a}b;DSN=x", {"PWD|{a}b;DSN=x|bmp"}},
        {"PWD={open;DSN=x", {"PWD|{open;DSN=x|bmp"}},
        {"DSN={x;PWD=y", {"DSN|{x|bm", "PWD|y|p"}},
        {"PWDX=a;P WD=b", {"PWDX|a|", "P WD|b|"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pieces(c.text), c.pieces) << c.text;
        bool password = false;
        for (const std::string& piece : c.pieces)
            password = password || piece.back() == 'p';
        EXPECT_EQ(orvik_connection_has_password(c.text.data(), c.text.size()) != 0, password) << c.text;
    }
}

} // namespace

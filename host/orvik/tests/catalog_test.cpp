// The message catalogues: the reader, the filling of placeholders, and the shipped texts
// against how the engine, the procedure and the host fill them. A text that carries another
// placeholder than its user fills is read as a format with missing arguments: undefined
// behaviour in the engine, a wrong message elsewhere.
#include "host/orvik/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace orvik::host {
namespace {

// How a user of a message fills its text.
struct Use {
    enum Kind { Plain, Numbered, Detail, Printf } kind = Plain;
    // Numbered: one letter per insert, 'd' a number (%n!d!), 't' a text (%n or %n!s!).
    // Printf: the conversions in order, e.g. "%s %ld".
    std::string spec;
};

Use Plain() { return {Use::Plain, ""}; }
Use Numbered(const char* kinds) { return {Use::Numbered, kinds}; }
// A formula error's detail: up to seven text inserts, always with %1 (so that it is read
// with numbered inserts, never as printf).
Use Detail() { return {Use::Detail, "ttttttt"}; }
Use Printf(const char* conversions) { return {Use::Printf, conversions}; }

// Every engine message the engine posts or fetches and how it formats it. Numbers not
// listed here are plain texts.
const std::map<int, Use>& EngineUses()
{
    static const std::map<int, Use> uses = [] {
        std::map<int, Use> m;
        const int plain[] = {
            1, 3, 101, 1000, 3000, 3001, 3002, 3003, 3004, 3006, 3008, 3009, 3010, 3013, 3015,
            3016, 3017, 3018, 3019, 3020, 3028, 3033, 3034, 3035, 3036, 3037, 3038, 3039, 3040,
            3041, 3042, 3043, 3044, 3045, 3046, 3047, 3048, 3049, 3050, 3051, 3052, 3053, 3054,
            3060, 3061, 3067, 3068, 3069, 3070, 3071, 3072, 3075, 3076, 3077, 3078, 3079, 3080,
            3081, 3084, 3085, 3088, 3089, 3091, 3092, 3093, 3094, 3095, 3096, 3100, 3112, 3113,
            3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 3123, 3124, 3125, 3126, 3127,
            3129, 3130, 3131, 3132, 3133, 3134, 3136, 3137, 3138, 3140, 3141, 3144, 3145, 3157,
            3169, 3175, 3181, 3185, 3211, 3212, 3213, 3215, 3216, 3217, 3220, 3222, 3228, 3229,
            3232, 3234, 3237, 3246, 3247, 3248, 3253, 3254, 3255, 3256, 3257, 3258, 3259, 3260,
            3262, 3267, 3269, 3270, 3273, 3276, 3277, 3278, 3279, 3280, 3281, 3282, 3283, 3284, 3285,
            3286, 3287, 3288, 3289, 3290, 3292, 3293, 3294, 3295, 3296, 3297, 3299, 3300, 3301,
            3303, 3304, 3305, 3306, 3307, 3308, 3309, 3310, 3311, 3312, 3313, 3314, 3315, 3316,
            3317, 3318, 3319, 3320, 3321, 3322, 3325, 3326, 3327, 3328, 3342, 3343, 3344, 3346,
            3348, 3351, 3354, 3356, 3358, 3360, 3362, 3364, 3366, 3368, 3370, 3372, 3374, 3376,
            3378, 3380, 3382, 3384, 3387, 3389, 3390, 3391, 3394, 3395, 3396, 3397, 3398, 3399,
            3400, 3401, 3407, 3408, 3409, 3410, 3411, 3412, 3413, 3414, 3415, 3436,
        };
        for (const int n : plain)
            m[n] = Plain();
        // The summary's "more entries" line, the count line, the sequenced-driver limit.
        m[3066] = Numbered("d");
        m[3338] = Numbered("td");
        m[3199] = Numbered("dd");
        // The formula errors' details, filled with seven texts (three for missing data).
        for (const int n : {3345, 3347, 3349, 3350, 3352, 3353, 3355, 3357, 3359, 3361, 3363,
                            3365, 3367, 3369, 3371, 3373, 3375, 3377, 3379, 3381, 3383, 3385,
                            3386, 3388})
            m[n] = Detail();
        // The fact engine's entry parameters.
        m[3333] = Printf("%s %s");
        m[3334] = Printf("%s");
        m[3335] = Printf("%ld");
        m[3337] = Printf("%s %s");
        m[3339] = Printf("%s %s");
        m[3341] = Printf("%s %s");
        return m;
    }();
    return uses;
}

// The procedure's messages and the number of parameters it passes.
const std::map<int, int>& ProcedureUses()
{
    static const std::map<int, int> uses = [] {
        std::map<int, int> m;
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                      30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 45, 46, 47, 48, 49, 50, 51,
                      52, 53, 54, 56, 57, 58, 62, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
                      75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 87, 88, 92, 96, 97, 98})
            m[n] = 0;
        for (int n : {38, 39, 59, 86, 91, 93, 94, 95})
            m[n] = 1;
        m[89] = 2;
        m[90] = 2;
        return m;
    }();
    return uses;
}

// The parser's and job runner's messages and the number of parameters the host passes.
const std::map<int, int>& ParserUses()
{
    static const std::map<int, int> uses = {
        {1, 4}, {2, 2},  {3, 2},  {4, 4},  {5, 4},  {6, 3},  {7, 4},  {8, 3},  {9, 2},  {10, 2},
        {11, 1}, {12, 2}, {13, 2}, {14, 2}, {15, 1}, {16, 2}, {17, 2}, {18, 2}, {19, 2}, {23, 3}, {54, 1},
    };
    return uses;
}

// The placeholders of a text: numbered ones as "n:k" (k 'd' for a number, 't' for a text),
// printf conversions as written; false for a percent sign that is neither.
bool Placeholders(const std::string& text, std::vector<std::string>& numbered,
                  std::vector<std::string>& conversions)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 >= text.size())
            return false;
        const char c = text[i + 1];
        if (c == '%') {
            ++i;
            continue;
        }
        if (c >= '1' && c <= '9') {
            char kind = 't';
            if (i + 4 < text.size() && text[i + 2] == '!' && text[i + 4] == '!') {
                kind = text[i + 3] == 'd' || text[i + 3] == 'u' ? 'd' : 't';
                i += 4;
            } else {
                i += 1;
            }
            numbered.push_back(std::string(1, c) + ":" + kind);
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0123456789.lh", text[j]))
            ++j;
        if (j >= text.size() || !std::strchr("diusfgeEcx", text[j]))
            return false;
        conversions.push_back(text.substr(i, j - i + 1));
        i = j;
    }
    return true;
}

size_t Characters(const std::string& text)
{
    size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : " ") + item;
    return out;
}

// Checks one text against its use; an empty result when it fits.
std::string Mismatch(const std::string& text, const Use& use)
{
    std::vector<std::string> numbered;
    std::vector<std::string> conversions;
    if (!Placeholders(text, numbered, conversions))
        return "a percent sign that is no placeholder";
    switch (use.kind) {
    case Use::Plain:
        return numbered.empty() && conversions.empty() ? "" : "a placeholder in a plain text";
    case Use::Printf:
        if (!numbered.empty())
            return "a numbered insert where printf conversions are filled";
        return Join(conversions) == use.spec ? "" : "conversions " + Join(conversions) + ", wanted " + use.spec;
    case Use::Numbered:
    case Use::Detail: {
        if (!conversions.empty())
            return "a printf conversion where numbered inserts are filled";
        bool first = false;
        std::vector<bool> seen(use.spec.size(), false);
        for (const std::string& p : numbered) {
            const size_t n = static_cast<size_t>(p[0] - '1');
            if (n >= use.spec.size())
                return "insert %" + p.substr(0, 1) + " is not filled";
            if (p[2] != use.spec[n])
                return "insert %" + p.substr(0, 1) + " has the wrong kind";
            first = first || n == 0;
            seen[n] = true;
        }
        if (!first)
            return "no %1, so the text would be read as a printf format";
        for (size_t n = 0; use.kind == Use::Numbered && n < seen.size(); ++n) {
            if (!seen[n])
                return "insert %" + std::to_string(n + 1) + " is missing";
        }
        return "";
    }
    }
    return "";
}

class ShippedCatalogues : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(catalogues.Load(ORVIK_CATALOG_DIR, error)) << error;
    }
    Catalogues catalogues;
};

TEST_F(ShippedCatalogues, EngineTextsCarryExactlyThePlaceholdersTheEngineFills)
{
    constexpr size_t kWideMessageCharacters = 255; // what the engine's wide buffers receive
    for (const auto& [number, use] : EngineUses()) {
        const Catalogues::Entry* entry = catalogues.Find(806, number);
        ASSERT_NE(entry, nullptr) << "806-" << number << " is missing";
        EXPECT_EQ(Mismatch(entry->text, use), "") << "806-" << number << ": " << entry->text;
        EXPECT_LE(Characters(entry->text), kWideMessageCharacters) << "806-" << number;
        EXPECT_FALSE(entry->text.empty()) << "806-" << number;
    }
    for (const auto& [number, entry] : catalogues.Entries(806))
        EXPECT_EQ(EngineUses().count(number), 1u) << "806-" << number << " has no known use";
}

TEST_F(ShippedCatalogues, ProcedureAndParserTextsTakeTheirParameters)
{
    const std::pair<int, const std::map<int, int>*> catalogs[] = {{807, &ProcedureUses()},
                                                                  {129, &ParserUses()}};
    for (const auto& [catalogue, uses] : catalogs) {
        for (const auto& [number, count] : *uses) {
            const Catalogues::Entry* entry = catalogues.Find(catalogue, number);
            ASSERT_NE(entry, nullptr) << catalogue << "-" << number << " is missing";
            std::vector<std::string> numbered;
            std::vector<std::string> conversions;
            ASSERT_TRUE(Placeholders(entry->text, numbered, conversions))
                << catalogue << "-" << number << ": " << entry->text;
            EXPECT_TRUE(conversions.empty()) << catalogue << "-" << number;
            std::vector<bool> seen(static_cast<size_t>(count), false);
            for (const std::string& p : numbered) {
                const size_t n = static_cast<size_t>(p[0] - '1');
                ASSERT_LT(n, seen.size()) << catalogue << "-" << number << ": " << entry->text;
                seen[n] = true;
            }
            for (size_t n = 0; n < seen.size(); ++n)
                EXPECT_TRUE(seen[n]) << catalogue << "-" << number << " drops parameter " << n + 1;
        }
    }
}

TEST(Catalogues, RendersSeverityNumberAndInserts)
{
    Catalogues c;
    std::string error;
    ASSERT_TRUE(c.Parse(807, "# comment\n\n77\tERROR\tModel %1 not found in %2.\r\n", error)) << error;
    ASSERT_TRUE(c.Parse(806, "3066\t... and %1!d! more entries.\n", error)) << error;
    EXPECT_EQ(c.Render(807, 77, {"M1", "DB"}), "ERROR 807-77: Model M1 not found in DB.");
    EXPECT_EQ(Catalogues::Fill("100%% of %1", {"x"}), "100% of x");
    // A missing argument leaves its placeholder; 806 texts have no severity.
    EXPECT_EQ(c.Render(807, 77, {"M1"}), "ERROR 807-77: Model M1 not found in %2.");
    EXPECT_EQ(c.Render(806, 3066, {}), "... and %1!d! more entries.");
    // An unknown number reads as its catalogue and number, never empty, at a stable address.
    const std::string& unknown = c.Text(806, 9999);
    EXPECT_EQ(unknown, "[806:9999]");
    EXPECT_EQ(&c.Text(806, 9999), &unknown);
    EXPECT_EQ(c.Render(129, 5, {}), "[129:5]");
}

TEST(Catalogues, RefusesMalformedFiles)
{
    const std::pair<int, const char*> bad[] = {
        {806, "3066 no tab\n"},
        {806, "x\ttext\n"},
        {807, "77\tOOPS\ttext\n"},
        {807, "77\ttext without severity\n"},
        {806, "1\ta\n1\tb\n"},
    };
    for (const auto& [catalogue, content] : bad) {
        Catalogues c;
        std::string error;
        EXPECT_FALSE(c.Parse(catalogue, content, error)) << content;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
    Catalogues c;
    std::string error;
    EXPECT_FALSE(c.Load("/nonexistent-catalogue-folder", error));
    EXPECT_NE(error.find("806.txt"), std::string::npos) << error;
}

} // namespace
} // namespace orvik::host

/*
 * Tests the character input buffer, the table form of the bit set, and the scanner base through
 * TestScanner. TestScanner is a minimal subclass whose nextToken returns an empty end-of-input
 * token and which exposes the literals table, makeToken and the guessing depth. The scanner cases
 * cover column and line tracking, case folding in lookahead and in literals, the match family and
 * its exceptions, skipping, token stamping, and two scanners sharing one input state. Most cases
 * run from tables, so each row can be traced from input to expected value.
 */
#include "engine/parser/char_scanner.h"

#include <gtest/gtest.h>

#include "engine/parser/mismatched_char_exception.h"
#include "engine/parser/tests/fakes.h"

namespace llk {
namespace {

using testing::TextInput;

class TestScanner : public CharScanner {
public:
    // Case sensitivity of lookahead and of literals are set separately; getCaseSensitiveLiterals
    // returns the second flag.
    TestScanner(InputBuffer& in, bool caseSensitive, bool caseSensitiveLiterals = false)
        : CharScanner(in, caseSensitive), literalsCaseSensitive(caseSensitiveLiterals)
    {
    }
    // Scanners built on a shared state are always case-sensitive for both lookahead and literals.
    TestScanner(const RefCount<LexerInputState>& state)
        : CharScanner(state, true), literalsCaseSensitive(true)
    {
    }

    TokenRefCount<Token> nextToken() override
    {
        resetText();
        return makeToken(Token::EOF_TYPE);
    }
    bool getCaseSensitiveLiterals() const override { return literalsCaseSensitive; }

    using CharScanner::literals;
    using CharScanner::makeToken;
    // Writes the depth into the shared input state. While it is nonzero, consume adds no text and
    // leaves the column alone.
    int guessing(int g) { return inputState->guessing = g; }

private:
    bool literalsCaseSensitive;
};

TEST(InputBuffer, FetchesLazilyAndSettlesConsumesAtTheNextLookahead)
{
    TextInput in(L"abcd");
    // LA(2) fetches two characters. consume only marks one for removal, and the next LA drops it
    // without a new fetch.
    EXPECT_EQ(in.LA(2), 'b');
    EXPECT_EQ(in.fetches(), 2);
    in.consume();
    EXPECT_EQ(in.entries(), 2u);
    EXPECT_EQ(in.LA(1), 'b');
    EXPECT_EQ(in.entries(), 1u);
    EXPECT_EQ(in.fetches(), 2);
}

TEST(InputBuffer, EmptySourceGivesEndOfInputAtOnce)
{
    TextInput in(L"");
    // At and past the end, LA returns -1 at any depth.
    EXPECT_EQ(in.LA(1), -1);
    EXPECT_EQ(in.LA(3), -1);
}

TEST(InputBuffer, RewindReturnsToTheMarkAndCommitKeepsThePosition)
{
    // Both branches consume a, b and c under a mark, which takes 3 fetches. Rewind makes a next
    // again with no refetch, so the total stays 3. Commit keeps d next and then fetches d and e,
    // for 5.
    for (const bool commit : {false, true}) {
        TextInput in(L"abcdef");
        const unsigned m = in.mark();
        EXPECT_TRUE(in.isMarked());
        for (int i = 0; i < 3; ++i) {
            in.LA(1);
            in.consume();
        }
        if (commit)
            in.commit();
        else
            in.rewind(m);
        EXPECT_FALSE(in.isMarked());
        EXPECT_EQ(in.LA(1), commit ? 'd' : 'a') << commit;
        in.consume();
        EXPECT_EQ(in.LA(1), commit ? 'e' : 'b') << commit;
        EXPECT_EQ(in.fetches(), commit ? 5 : 3) << commit;
    }
}

TEST(InputBuffer, ResetEmptiesTheQueue)
{
    TextInput in(L"ab");
    in.LA(1);
    in.mark();
    in.consume();
    // reset drops the mark and the queued a, so the next LA fetches b from the source.
    in.reset();
    EXPECT_FALSE(in.isMarked());
    EXPECT_EQ(in.entries(), 0u);
    EXPECT_EQ(in.LA(1), 'b');
}

TEST(BitSet, TableFormUsesOnlyTheLowThirtyTwoBitsOfEachWord)
{
    // Each word contributes only its low 32 bits. From 5 only bits 0 and 2 survive, the bits at 32
    // and 33 are dropped, and the size is 32 bits per word.
    const unsigned long words[] = {5ul | (3ul << 32)};
    BitSet set(words, 1);
    EXPECT_EQ(set.size(), 32u);
    EXPECT_EQ(set.toArray(), (std::vector<unsigned>{0, 2}));
    EXPECT_FALSE(set.member(32));
    EXPECT_FALSE(set.member(static_cast<unsigned>(-1)));
    // add grows the set to just past the new bit: 41.
    set.add(40);
    EXPECT_EQ(set.size(), 41u);
    EXPECT_EQ(set.toArray(), (std::vector<unsigned>{0, 2, 40}));

    // In the second word, bit 31 maps to 32 + 31 = 63.
    const unsigned long two[] = {0, 1ul << 31};
    EXPECT_EQ(BitSet(two, 2).toArray(), (std::vector<unsigned>{63}));
}

TEST(CharScanner, TabMovesToTheNextTabStop)
{
    // Tab stops fall every 8 columns from 1: columns 1 to 8 go to 9, 9 to 16 go to 17, and 17 goes
    // to 25.
    const struct {
        int from;
        int to;
    } cases[] = {{1, 9}, {2, 9}, {8, 9}, {9, 17}, {10, 17}, {16, 17}, {17, 25}};
    for (const auto& c : cases) {
        TextInput in(L"\t");
        TestScanner scanner(in, true);
        scanner.setColumn(c.from);
        scanner.consume();
        EXPECT_EQ(scanner.getColumn(), c.to) << c.from;
    }
}

TEST(CharScanner, ConsumeAdvancesTheColumnAndNewlineTheLine)
{
    TextInput in(L"a\nb");
    TestScanner scanner(in, true);
    // consume adds each character to the text and steps the column, even for the newline
    // character; only newline() moves to the next line and resets the column to 1.
    scanner.consume();
    EXPECT_EQ(scanner.getColumn(), 2);
    scanner.consume();
    EXPECT_EQ(scanner.getColumn(), 3);
    EXPECT_EQ(scanner.getLine(), 1);
    scanner.newline();
    EXPECT_EQ(scanner.getLine(), 2);
    EXPECT_EQ(scanner.getColumn(), 1);
    EXPECT_EQ(scanner.getText(), L"a\n");
}

TEST(CharScanner, CaseInsensitiveLookaheadKeepsTheSourceCaseInTheText)
{
    TextInput in(L"XyZ");
    TestScanner scanner(in, false);
    // With case sensitivity off, LA returns lower case while getText keeps the characters as they
    // appear in the source.
    EXPECT_EQ(scanner.LA(1), 'x');
    EXPECT_EQ(scanner.LA(3), 'z');
    for (int i = 0; i < 3; ++i)
        scanner.consume();
    EXPECT_EQ(scanner.getText(), L"XyZ");
    EXPECT_EQ(scanner.LA(1), -1);
}

TEST(CharScanner, GuessingConsumesInputButNotTextOrColumn)
{
    TextInput in(L"ab");
    TestScanner scanner(in, true);
    scanner.guessing(1);
    EXPECT_EQ(scanner.LA(1), 'a');
    scanner.consume();
    EXPECT_TRUE(scanner.getText().empty());
    EXPECT_EQ(scanner.getColumn(), 1);
    EXPECT_EQ(scanner.LA(1), 'b');
}

TEST(CharScanner, ToLowerFoldsOnlyTheSingleByteRange)
{
    TextInput in(L"");
    TestScanner scanner(in, false);
    // In these rows only A and Z fold. Characters at and above 0xC0, negative values and the -1
    // end marker come back unchanged.
    const struct {
        int c;
        int folded;
    } cases[] = {
        {-1, -1},   {'A', 'a'}, {'Z', 'z'},   {'a', 'a'},     {'[', '['},     {0, 0},
        {0xC0, 0xC0}, {321, 321}, {-23, -23},   {-200, -200},   {0x130, 0x130}, {0x10FFFF, 0x10FFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanner.toLower(c.c), c.folded) << c.c;
}

TEST(CharScanner, StrcasecmpFoldsOnlyTheSingleByteRange)
{
    const llk_string narrowAcute("\xE9");   // widened to -23
    const llk_string narrowCapital("\xC9"); // widened to -55
    // The result is only -1, 0 or 1. Characters outside the folded range compare by raw value, so
    // -23 sorts above -55, and 0x141 sorts below 0x161.
    const struct {
        llk_string a;
        llk_string b;
        int result;
    } cases[] = {
        {L"abc", L"ABC", 0},     {L"a", L"b", -1},        {L"B", L"a", 1},
        {L"ab", L"abc", -1},     {L"abc", L"ab", 1},      {L"", L"", 0},
        {L"\x0141", L"\x0161", -1}, {L"\x0141", L"\x0141", 0}, {narrowAcute, narrowCapital, 1},
        {L"A\x0100", L"a\x0100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strcasecmp(c.a.c_str(), c.b.c_str()), c.result) << c.a.size() << ":" << c.b.size();
}

TEST(CharScanner, LiteralsTableFollowsTheCaseRuleOfTheScanner)
{
    TextInput in(L"");
    TestScanner insensitive(in, false, false);
    // The insensitive scanner folds keys, so IF overwrites the entry for if and the table holds a
    // single key with 99.
    insensitive.literals[llk_string(L"if")] = 46;
    insensitive.literals[llk_string(L"IF")] = 99;
    EXPECT_EQ(insensitive.literals.size(), 1u);
    EXPECT_EQ(insensitive.literals.begin()->second, 99);

    // testLiteralsTable returns the stored type or the given default, 79. The one-argument form
    // looks up the current text, which setText has just replaced.
    const struct {
        const wchar_t* text;
        int type;
    } cases[] = {{L"if", 99}, {L"IF", 99}, {L"iF", 99}, {L"iff", 79}, {L"i", 79}, {L"", 79}};
    for (const auto& c : cases) {
        insensitive.setText(c.text);
        EXPECT_EQ(insensitive.testLiteralsTable(79), c.type) << c.text;
        EXPECT_EQ(insensitive.testLiteralsTable(c.text, 79), c.type) << c.text;
    }

    TestScanner sensitive(in, true, true);
    // The sensitive scanner keeps both keys, and If matches neither of them.
    sensitive.literals[llk_string(L"if")] = 46;
    sensitive.literals[llk_string(L"IF")] = 99;
    EXPECT_EQ(sensitive.literals.size(), 2u);
    EXPECT_EQ(sensitive.testLiteralsTable(L"if", 79), 46);
    EXPECT_EQ(sensitive.testLiteralsTable(L"If", 79), 79);
}

TEST(CharScanner, MatchFamilyConsumesOnSuccess)
{
    // Every match form consumes what it checks, so the text collects all eight characters and the
    // column moves from 1 to 9.
    TextInput in(L"abc\xE9xyz9");
    TestScanner scanner(in, true);
    BitSet vowels;
    vowels.add('b');
    scanner.match('a');
    scanner.match(vowels);
    scanner.matchNot('x');
    scanner.match("\xE9");
    scanner.match(L"xy");
    scanner.match(llk_string(L"z"));
    scanner.matchRange('0', '9');
    EXPECT_EQ(scanner.LA(1), -1);
    EXPECT_EQ(scanner.getText(), L"abc\xE9xyz9");
    EXPECT_EQ(scanner.getColumn(), 9);
}

TEST(CharScanner, MatchFailuresRaiseTheirKindAtTheMismatchingCharacter)
{
    // A text match fails at the first character that differs, reporting that character's expected
    // and found values rather than the whole text. End of input is reported as EOF.
    const struct {
        const wchar_t* input;
        void (*match)(CharScanner&);
        int kind;
        int found;
        const wchar_t* message;
    } cases[] = {
        {L"", [](CharScanner& s) { s.match('a'); }, MismatchedCharException::ExpectChar, -1,
         L"expecting ''a'', found 'EOF'"},
        {L"a", [](CharScanner& s) { s.matchNot('a'); }, MismatchedCharException::ExpectNotChar, 'a',
         L"expecting anything but ''a''; got it anyway"},
        {L"q", [](CharScanner& s) { s.matchRange('0', '9'); }, MismatchedCharException::ExpectRange,
         'q', L"expecting token in range: ''0''..''9'', found ''q''"},
        {L"", [](CharScanner& s) { s.match(BitSet(64)); }, MismatchedCharException::ExpectSet, -1,
         L"expecting one of (), found 'EOF'"},
        {L"ax", [](CharScanner& s) { s.match("ab"); }, MismatchedCharException::ExpectChar, 'x',
         L"expecting ''b'', found ''x''"},
        {L"ax", [](CharScanner& s) { s.match(L"ab"); }, MismatchedCharException::ExpectChar, 'x',
         L"expecting ''b'', found ''x''"},
        {L"ax", [](CharScanner& s) { s.match(llk_string(L"ab")); },
         MismatchedCharException::ExpectChar, 'x', L"expecting ''b'', found ''x''"},
    };
    for (const auto& c : cases) {
        TextInput in(c.input);
        TestScanner scanner(in, true);
        // The exception's column equals the scanner's column after the throw, so it reports where
        // scanning stopped.
        const auto e = testing::raisedBy<MismatchedCharException>([&] { c.match(scanner); });
        EXPECT_EQ(e.mismatchKind, c.kind) << c.message;
        EXPECT_EQ(e.foundChar, c.found) << c.message;
        EXPECT_EQ(e.getMessage(), c.message);
        EXPECT_EQ(e.getColumn(), scanner.getColumn()) << c.message;
        EXPECT_EQ(e.getLine(), 1);
    }
}

TEST(CharScanner, FailingTextMatchLeavesTheCharactersBeforeItConsumed)
{
    TextInput in(L"ax");
    TestScanner scanner(in, true);
    // The a was consumed before the failure on x and is not rolled back.
    testing::raisedBy<MismatchedCharException>([&] { scanner.match(L"ab"); });
    EXPECT_EQ(scanner.getText(), L"a");
    EXPECT_EQ(scanner.getColumn(), 2);
    EXPECT_EQ(scanner.LA(1), 'x');
}

TEST(CharScanner, ConsumeUntilAndRecoverStopAtTheTargetOrEndOfInput)
{
    TextInput in(L"ab;cd");
    TestScanner scanner(in, true);
    // consumeUntil stops before the target, leaving ; next. recover then consumes ; and c and
    // stops before d.
    scanner.consumeUntil(';');
    EXPECT_EQ(scanner.LA(1), ';');
    BitSet d;
    d.add('d');
    scanner.recover(RecognitionException(), d);
    EXPECT_EQ(scanner.LA(1), 'd');
    // A target that never appears runs to end of input, and further calls there do nothing.
    scanner.consumeUntil('!');
    EXPECT_EQ(scanner.LA(1), -1);
    scanner.consumeUntil(d);
    EXPECT_EQ(scanner.LA(1), -1);
}

TEST(CharScanner, MakeTokenStampsTheTokenStart)
{
    TextInput in(L"\tab");
    TestScanner scanner(in, true);
    // The tab moves the column to 9 before resetText, so the token is stamped at column 9.
    // makeToken leaves the token's text empty, keeps the scanner's text, and does not store the
    // token as the scanner's token object.
    scanner.consume();
    scanner.resetText();
    scanner.consume();
    scanner.consume();
    TokenRefCount<Token> t = scanner.makeToken(7);
    EXPECT_EQ(t->getType(), 7);
    EXPECT_EQ(t->getColumn(), 9);
    EXPECT_EQ(t->getLine(), 1);
    EXPECT_EQ(t->getText(), L"");
    EXPECT_EQ(scanner.getText(), L"ab");
    EXPECT_TRUE(scanner.getTokenObject() == nullptr);
}

TEST(CharScanner, ScannersSharingAStateSeeOnePosition)
{
    // The state owns its TextInput, and the counted handle is created once and then copied into
    // both scanners. The second scanner's consume and file name therefore outlive it.
    RefCount<LexerInputState> state(new LexerInputState(new TextInput(L"abc")));
    TestScanner first(state);
    {
        TestScanner second(first.getInputState());
        second.consume();
        second.setFilename(L"f");
    }
    EXPECT_EQ(first.getColumn(), 2);
    EXPECT_EQ(first.getFilename(), L"f");
    EXPECT_EQ(first.LA(1), 'b');
    // Resetting the state returns the column to 1 but keeps the file name.
    state->reset();
    EXPECT_EQ(first.getColumn(), 1);
    EXPECT_EQ(first.getFilename(), L"f");
}

TEST(CharScanner, TraceInAndOutBalanceAndPrintNothing)
{
    TextInput in(L"");
    TestScanner scanner(in, true);
    // These calls only have to return; the base reports and traces nothing.
    scanner.traceIn(L"rule");
    scanner.traceOut(L"rule");
    scanner.reportError(llk_string(L"ignored"));
    scanner.reportWarning(llk_string(L"ignored"));
    SUCCEED();
}

} // namespace
} // namespace llk

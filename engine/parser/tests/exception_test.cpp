/*
 * Checks the parser runtime's error types by the text they produce. Each test builds exceptions
 * directly, from tokens made by tokenAt, from AST nodes of the shared fakes, or from a
 * PlacedScanner parked at a chosen file, line and column. It then compares getMessage or toString
 * with an expected string. The expected toString is the file-line-column prefix followed by the
 * message, so the position tests and the message tests pin down both halves. Other tests check how
 * a source failure travels through the catch hierarchy, and that a token-stream wrapper reports
 * the wrapped error's message and position.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/parser/char_scanner.h"
#include "engine/parser/char_stream_exception.h"
#include "engine/parser/mismatched_char_exception.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"
#include "engine/parser/tests/fakes.h"
#include "engine/parser/token_stream_exception.h"

namespace llk {
namespace {

using testing::node;
using testing::TextInput;

// Token names indexed by type: the mismatched-token messages below print NAMES[4] as ID, NAMES[5]
// as NUM and NAMES[6] as PLUS.
const char* const NAMES[] = {"<0>", "EOF", "<2>", "NULL_TREE_LOOKAHEAD", "ID", "NUM", "PLUS"};
// Must equal the number of entries in NAMES; TokenNamesAreGuardedByTheTableSize expects type 7,
// one past the last entry, to print as <7>.
constexpr int NUM_NAMES = 7;

// Builds a CommonToken that carries a position, so exceptions made from it have a line and column
// to report; the counted handle takes the new token.
TokenRefCount<Token> tokenAt(int type, const wchar_t* text, int line, int column)
{
    TokenRefCount<Token> t(new CommonToken(type, text));
    t->setLine(line);
    t->setColumn(column);
    return t;
}

// A scanner positioned at a given place, for the character errors.
struct PlacedScanner : CharScanner {
    // Overrides filename, line and column after construction, so exceptions that read their
    // position from the scanner get known values such as f:3:7.
    PlacedScanner(InputBuffer& in, const wchar_t* file, int line, int column) : CharScanner(in, true)
    {
        setFilename(file);
        setLine(line);
        setColumn(column);
    }
    // Returns the null token; the tests use this scanner only for its position.
    TokenRefCount<Token> nextToken() override { return nullToken; }
    bool getCaseSensitiveLiterals() const override { return true; }
};

// Adds each member to a BitSet sized by 64; the tests use it both for character sets ('a', 'b')
// and for token-type sets (5, 6).
BitSet setOf(std::initializer_list<unsigned> members)
{
    BitSet s(64);
    for (unsigned m : members)
        s.add(m);
    return s;
}

// Each case pairs a file, line and column with the prefix getFileLineColumnString should give; -1
// stands for an unknown line or column.
TEST(RecognitionException, PositionPrefixForEveryCombination)
{
    const struct {
        const wchar_t* file;
        int line;
        int column;
        const wchar_t* prefix;
    } cases[] = {
        {L"f", 3, 7, L"f:3:7: "},   {L"f", 3, -1, L"f:3: "},   {L"f", -1, 7, L"f: "},
        {L"f", -1, -1, L"f: "},     {L"", 3, 7, L"line 3:7: "}, {L"", 3, -1, L"line 3: "},
        {L"", -1, 7, L" "},         {L"", -1, -1, L" "},
    };
    for (const auto& c : cases) {
        const RecognitionException e(llk_string(L"msg"), c.file, c.line, c.column);
        EXPECT_EQ(e.getFileLineColumnString(), c.prefix) << c.file << c.line << c.column;
        // toString is expected to be the prefix glued straight to the message, with no separator
        // of its own, because the prefix already ends in a space.
        EXPECT_EQ(e.toString(), llk_string(c.prefix) + L"msg");
    }
}

// A RecognitionException built with no arguments carries the message parsing error and -1 for line
// and column, so its prefix is the lone space from the table above.
TEST(RecognitionException, DefaultsAndPlainExceptions)
{
    const RecognitionException plain;
    EXPECT_EQ(plain.getMessage(), L"parsing error");
    EXPECT_EQ(plain.toString(), L" parsing error");
    EXPECT_EQ(plain.getLine(), -1);
    EXPECT_EQ(plain.getColumn(), -1);

    // LLkException adds no position prefix, so its toString is just the message.
    const LLkException root(llk_string(L"boom"));
    EXPECT_EQ(root.toString(), L"boom");
    EXPECT_EQ(root.getMessage(), L"boom");

    // A retry exception carries an empty message, so toString is empty too.
    const TokenStreamRetryException retry;
    EXPECT_TRUE(retry.getMessage().empty());
    EXPECT_TRUE(retry.toString().empty());

    // The IO wrapper reads the standard exception's text as a wide string, so disk gone comes back
    // unchanged.
    const TokenStreamIOException io(std::runtime_error("disk gone"));
    EXPECT_EQ(io.toString(), L"disk gone");
}

// Checks the catch order a lexer relies on: a character-source failure must not be caught by a
// RecognitionException handler, and it goes on as a TokenStreamIOException that callers catch
// through LLkException.
TEST(CharStreamException, ASourceFailureIsCaughtAsTheRuntimesErrorNotAsARecognitionError)
{
    // A lexer's handler: a failing character source leaves nextToken as a token-stream
    // input error; anything that reaches the formula layer is read through LLkException.
    const auto nextToken = [](const std::runtime_error& cause) {
        try {
            throw CharStreamIOException(cause);
        } catch (const RecognitionException&) {
            ADD_FAILURE() << "a source failure is not a recognition error";
        } catch (const CharStreamIOException& io) {
            EXPECT_EQ(io.toString(), L"disk gone");
            // Rethrown with the same cause, so the outer handler sees the same disk gone message.
            throw TokenStreamIOException(cause);
        }
    };
    try {
        nextToken(std::runtime_error("disk gone"));
        // Reached only if the lambda returns normally instead of rethrowing.
        ADD_FAILURE() << "nothing thrown";
    } catch (const LLkException& e) {
        // The exception is caught through the common root; the cast confirms it is the rethrown
        // TokenStreamIOException and not the original CharStreamIOException.
        EXPECT_NE(dynamic_cast<const TokenStreamIOException*>(&e), nullptr);
        EXPECT_EQ(e.getMessage(), L"disk gone");
    }

    // A CharStreamException built from a message reads, through an LLkException reference, as that
    // message with no prefix.
    const CharStreamException plain(llk_string(L"source closed"));
    const LLkException& root = plain;
    EXPECT_EQ(root.toString(), L"source closed");
    EXPECT_EQ(root.getMessage(), L"source closed");
}

// Covers each mismatch kind a scanner can report. The scanner sits at an empty file, so only
// getMessage is compared here and the position is left to the next test.
TEST(MismatchedCharException, MessagesOfEveryKind)
{
    TextInput in(L"");
    PlacedScanner scanner(in, L"", 1, 5);
    const BitSet ab = setOf({'a', 'b'});
    const struct {
        MismatchedCharException e;
        const wchar_t* text;
    } cases[] = {
        {MismatchedCharException('b', 'a', false, &scanner), L"expecting ''a'', found ''b''"},
        {MismatchedCharException(-1, 'a', false, &scanner), L"expecting ''a'', found 'EOF'"},
        {MismatchedCharException(7, 'a', false, &scanner), L"expecting ''a'', found '0x07'"},
        {MismatchedCharException('a', 'a', true, &scanner), L"expecting anything but ''a''; got it anyway"},
        {MismatchedCharException('z', 'a', 'f', false, &scanner),
         L"expecting token in range: ''a''..''f'', found ''z''"},
        {MismatchedCharException('c', 'a', 'f', true, &scanner),
         L"expecting token NOT in range: 'a''..''f'', found ''c''"},
        {MismatchedCharException('c', ab, false, &scanner), L"expecting one of ( ''a'' ''b''), found ''c''"},
        {MismatchedCharException('a', ab, true, &scanner), L"expecting NOT one of ( ''a'' ''b''), found ''a''"},
        {MismatchedCharException('c', BitSet(64), false, &scanner), L"expecting one of (), found ''c''"},
        {MismatchedCharException(), L"Mismatched char"},
    };
    // Traced from the table: found -1 prints EOF and found 7 prints 0x07, while printable
    // characters appear wrapped in a second pair of quotes around the quoted form. The case built
    // with no arguments has only the fixed text Mismatched char.
    for (const auto& c : cases)
        EXPECT_EQ(c.e.getMessage(), c.text) << c.e.mismatchKind;
    // Indices 3, 5 and 7 are the inverted char, range and set cases of the table, so each negated
    // kind is checked along with the plain char kind.
    EXPECT_EQ(cases[0].e.mismatchKind, MismatchedCharException::ExpectChar);
    EXPECT_EQ(cases[3].e.mismatchKind, MismatchedCharException::ExpectNotChar);
    EXPECT_EQ(cases[5].e.mismatchKind, MismatchedCharException::ExpectNotRange);
    EXPECT_EQ(cases[7].e.mismatchKind, MismatchedCharException::ExpectNotSet);
}

// The position comes from the scanner passed in, so f, 3 and 7 set on PlacedScanner reappear as
// the f:3:7: prefix.
TEST(MismatchedCharException, TakesThePositionFromTheScanner)
{
    TextInput in(L"");
    PlacedScanner scanner(in, L"f", 3, 7);
    const MismatchedCharException e('b', 'a', false, &scanner);
    EXPECT_EQ(e.toString(), L"f:3:7: expecting ''a'', found ''b''");
    // With no scanner, the default exception has no file or line and gets the single-space prefix.
    EXPECT_EQ(MismatchedCharException().toString(), L" Mismatched char");
}

// Token form of the mismatch messages: expected types are looked up in NAMES, while the found
// token is shown by its text, 'foo'.
TEST(MismatchedTokenException, MessagesOfEveryKind)
{
    const TokenRefCount<Token> foo = tokenAt(4, L"foo", 2, 1);
    // Types 5 and 6, which the set cases print as NUM PLUS in ascending order.
    const BitSet set = setOf({5, 6});
    const struct {
        MismatchedTokenException e;
        const wchar_t* text;
    } cases[] = {
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 5, false, L""), L"expecting NUM, found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 4, true, L""),
         L"expecting anything but ID; got it anyway"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 5, 6, false, L""),
         L"expecting token in range: NUM..PLUS, found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 4, 6, true, L""),
         L"expecting token NOT in range: ID..PLUS, found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, set, false, L""),
         L"expecting one of ( NUM PLUS), found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, set, true, L""),
         L"expecting NOT one of ( NUM PLUS), found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 0, false, L""),
         L"expecting <Set of tokens>, found 'foo'"},
        {MismatchedTokenException(NAMES, NUM_NAMES, foo, 9, false, L""), L"expecting <9>, found 'foo'"},
        {MismatchedTokenException(), L"Mismatched Token: expecting any AST node"},
    };
    // Traced: expected type 0 prints <Set of tokens>, and type 9, past the 7-entry table, prints
    // <9>; the default-built exception says any AST node was expected.
    for (const auto& c : cases)
        EXPECT_EQ(c.e.getMessage(), c.text) << c.e.mismatchKind;
}

// tokenName falls back to <n> for negative types and for types at or past the table size, and it
// shows type 0 as <Set of tokens> instead of NAMES[0].
TEST(MismatchedTokenException, TokenNamesAreGuardedByTheTableSize)
{
    const MismatchedTokenException e(NAMES, NUM_NAMES, tokenAt(4, L"x", 1, 1), 5, false, L"");
    EXPECT_EQ(e.tokenName(0), L"<Set of tokens>");
    EXPECT_EQ(e.tokenName(-3), L"<-3>");
    EXPECT_EQ(e.tokenName(NUM_NAMES), L"<7>");
    EXPECT_EQ(e.tokenName(1), L"EOF");
    // An exception built without a table has no names at all, so even slot 1 prints as <1>.
    EXPECT_EQ(MismatchedTokenException().tokenName(1), L"<1>");
}

TEST(MismatchedTokenException, TokenAndTreeFormsArePlacedDifferently)
{
    const MismatchedTokenException fromToken(NAMES, NUM_NAMES, tokenAt(4, L"foo", 2, 1), 5, false,
                                             L"");
    EXPECT_EQ(fromToken.toString(), L"line 2:1: expecting NUM, found 'foo'");
    const MismatchedTokenException inFile(NAMES, NUM_NAMES, tokenAt(4, L"foo", 2, 1), 5, false,
                                          L"f");
    EXPECT_EQ(inFile.toString(), L"f:2:1: expecting NUM, found 'foo'");

    const MismatchedTokenException fromNode(NAMES, NUM_NAMES, node(4, L"n"), 5, false);
    EXPECT_EQ(fromNode.toString(), L"<AST>: expecting NUM, found 'n'");
    // A null tree is shown as <empty tree> in place of the found text.
    const MismatchedTokenException fromEmpty(NAMES, NUM_NAMES, nullAST, 5, 6, true);
    EXPECT_EQ(fromEmpty.toString(), L"<AST>: expecting token NOT in range: NUM..PLUS, found '<empty tree>'");
    EXPECT_EQ(MismatchedTokenException().toString(), L"<AST>: Mismatched Token: expecting any AST node");
}

// The message depends on what was seen: the EOF type, the NULL_TREE_LOOKAHEAD type, any other
// token by its text, a null tree, or a node by its text. Token cases take the token's position,
// and tree cases take the <AST> prefix.
TEST(NoViableAltException, MessagesForTokensAndNodes)
{
    const struct {
        NoViableAltException e;
        const wchar_t* text;
    } cases[] = {
        {NoViableAltException(tokenAt(Token::EOF_TYPE, L"", 1, 9), L""), L"line 1:9: unexpected end of file"},
        {NoViableAltException(tokenAt(Token::NULL_TREE_LOOKAHEAD, L"", 1, 2), L""),
         L"line 1:2: unexpected end of tree"},
        {NoViableAltException(tokenAt(4, L"foo", 2, 3), L"f"), L"f:2:3: unexpected token: foo"},
        {NoViableAltException(nullAST), L"<AST>: unexpected end of subtree"},
        {NoViableAltException(node(4, L"n")), L"<AST>: unexpected AST node: n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.e.toString(), c.text);
}

// A printable character is quoted and others are shown in hex, as 10 gives 0x0A; the position
// comes either from explicit arguments or from a scanner.
TEST(NoViableAltForCharException, MessageAndPosition)
{
    const NoViableAltForCharException e('#', L"", 1, 5);
    EXPECT_EQ(e.toString(), L"line 1:5: unexpected char: '#'");
    TextInput in(L"");
    PlacedScanner scanner(in, L"f", 4, 2);
    EXPECT_EQ(NoViableAltForCharException(10, &scanner).toString(), L"f:4:2: unexpected char: 0x0A");
}

// The wrapper is expected to copy message, line, column and filename from the wrapped exception,
// so toString matches whether the position came from arguments or from a scanner.
TEST(TokenStreamRecognitionException, ReadsLikeTheWrappedError)
{
    NoViableAltForCharException inner('#', L"", 1, 5);
    const TokenStreamRecognitionException wrapped(inner);
    EXPECT_EQ(wrapped.toString(), inner.toString());
    EXPECT_EQ(wrapped.getMessage(), L"unexpected char: '#'");
    EXPECT_EQ(wrapped.getLine(), 1);
    EXPECT_EQ(wrapped.getColumn(), 5);
    EXPECT_TRUE(wrapped.getFilename().empty());

    TextInput in(L"");
    PlacedScanner scanner(in, L"f", 3, 7);
    MismatchedCharException mismatch('b', 'a', false, &scanner);
    const TokenStreamRecognitionException fromMismatch(mismatch);
    EXPECT_EQ(fromMismatch.toString(), L"f:3:7: expecting ''a'', found ''b''");
    EXPECT_EQ(fromMismatch.getFilename(), L"f");
}

} // namespace
} // namespace llk

/*
 * Exercises LLkParser through TestParser, a subclass that supplies the token-name and AST hooks
 * and exposes the trace depth. Each test feeds a ListStream, whose tokens carry their pull number
 * as column, and checks how match, matchNot, consumeUntil and recover move the lookahead. Other
 * checks cover what mismatch exceptions say, who frees buffered tokens, shared input state,
 * tracing, and the stored AST factory pointer.
 */
#include "engine/parser/llk_parser.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"
#include "engine/parser/tests/fakes.h"
#include "engine/parser/token_stream_exception.h"

namespace llk {
namespace {

using testing::CountedToken;
using testing::DeleteCounter;
using testing::ListStream;

// Indexed by token type; getNumTokens reports 7, the entries before the trailing null.
const char* const NAMES[] = {"<0>", "EOF", "<2>", "NULL_TREE_LOOKAHEAD", "A", "B", "C", nullptr};

class TestParser : public LLkParser {
public:
    // k is the lookahead depth, 2 unless given; the trace test counts pulls on that basis.
    TestParser(TokenStream& s, int k = 2) : LLkParser(s, k) {}
    TestParser(TokenBuffer& b, int k = 2) : LLkParser(b, k) {}
    TestParser(const RefCount<ParserInputState>& state) : LLkParser(state, 2) {}

    ASTRefCount<AST> getAST() override { return nullAST; }
    // Looks types up in NAMES directly, so types 4, 5 and 6 appear as A, B and C in messages.
    const char* getTokenName(int t) const override { return NAMES[t]; }
    const char* const* getTokenNames() const override { return NAMES; }
    int getNumTokens() const override { return 7; }
    // Exposes the protected counter that traceIn raises and traceOut lowers.
    int depth() const { return traceDepth; }
};

// Tokens A, B and C with texts a, b and c; because ListStream sets the column to the pull number,
// b sits at column 2.
ListStream abc()
{
    return ListStream({{4, L"a"}, {5, L"b"}, {6, L"c"}});
}

TEST(LLkParser, MatchConsumesOnlyWhatItExpects)
{
    ListStream stream = abc();
    TestParser parser(stream);
    parser.match(4);
    const auto e = testing::raisedBy<MismatchedTokenException>([&] { parser.match(6); });
    EXPECT_EQ(e.mismatchKind, MismatchedTokenException::ExpectToken);
    EXPECT_EQ(e.toString(), L"line 1:2: expecting C, found 'b'");
    EXPECT_EQ(parser.LA(1), 5);
    parser.matchNot(6);
    EXPECT_EQ(parser.LA(1), 6);
}

// Each match form is run against a lone c token with filename f. c is the first pull, so it reads
// f:1:1; the kind records which form failed, and LA(1) is still C afterwards.
TEST(LLkParser, MismatchesOfEveryMatchOperation)
{
    BitSet ab;
    ab.add(4);
    ab.add(5);
    const struct {
        // Captureless lambdas convert to this plain function pointer, so each case can carry its
        // own match call.
        void (*match)(Parser&, const BitSet&);
        int kind;
        const wchar_t* text;
    } cases[] = {
        {[](Parser& p, const BitSet&) { p.match(5); }, MismatchedTokenException::ExpectToken,
         L"f:1:1: expecting B, found 'c'"},
        {[](Parser& p, const BitSet&) { p.matchNot(6); }, MismatchedTokenException::ExpectNotToken,
         L"f:1:1: expecting anything but C; got it anyway"},
        {[](Parser& p, const BitSet& s) { p.match(s); }, MismatchedTokenException::ExpectSet,
         L"f:1:1: expecting one of ( A B), found 'c'"},
    };
    for (const auto& c : cases) {
        ListStream stream({{6, L"c"}});
        TestParser parser(stream);
        parser.setFilename(L"f");
        const auto e = testing::raisedBy<MismatchedTokenException>([&] { c.match(parser, ab); });
        EXPECT_EQ(e.mismatchKind, c.kind);
        EXPECT_EQ(e.toString(), c.text);
        EXPECT_EQ(parser.LA(1), 6);
    }
}

// An empty list makes the first token EOF, whose text is empty, so the found part reads '';
// matching EOF itself then succeeds.
TEST(LLkParser, MatchAtEndOfInput)
{
    ListStream stream({});
    TestParser parser(stream);
    const auto e = testing::raisedBy<MismatchedTokenException>([&] { parser.match(4); });
    EXPECT_EQ(e.token->getType(), Token::EOF_TYPE);
    EXPECT_EQ(e.getMessage(), L"expecting A, found ''");
    parser.match(Token::EOF_TYPE);
}

// consumeUntil stops with the target as LA(1) without consuming it, so a second call with 5 moves
// nothing; the absent type 99 runs on to EOF.
TEST(LLkParser, ConsumeUntilStopsBeforeTheTargetOrAtEndOfInput)
{
    ListStream stream = abc();
    TestParser parser(stream);
    parser.consumeUntil(5);
    EXPECT_EQ(parser.LA(1), 5);
    parser.consumeUntil(5);
    EXPECT_EQ(parser.LA(1), 5);
    parser.consumeUntil(99);
    EXPECT_EQ(parser.LA(1), Token::EOF_TYPE);
}

// recover consumes A before testing against the set, so although A is in {A, C} the parser stops
// at C; an empty set then consumes up to EOF.
TEST(LLkParser, RecoverAlwaysConsumesOneTokenFirst)
{
    ListStream stream = abc();
    TestParser parser(stream);
    BitSet set;
    set.add(4);
    set.add(6);
    EXPECT_EQ(parser.LA(1), 4);
    parser.recover(RecognitionException(), set);
    EXPECT_EQ(parser.LA(1), 6);
    parser.consumeUntil(BitSet());
    EXPECT_EQ(parser.LA(1), Token::EOF_TYPE);
}

// LA(2) reads two counted tokens. A parser built on a stream frees both when destroyed, while one
// built on a caller's TokenBuffer leaves them in the buffer, whose entries count stays 2.
TEST(LLkParser, ParserOverAStreamOwnsItsBufferAndOneOverABufferDoesNot)
{
    DeleteCounter counter;
    struct Counted : TokenStream {
        explicit Counted(DeleteCounter& c) : counter(c) {}
        TokenRefCount<Token> nextToken() override { return TokenRefCount<Token>(new CountedToken(counter)); }
        DeleteCounter& counter;
    } stream(counter);

    {
        TestParser parser(stream);
        parser.LA(2);
    }
    EXPECT_EQ(counter.deleted, 2);

    TokenBuffer buffer(stream);
    {
        TestParser parser(buffer);
        parser.LA(2);
    }
    EXPECT_EQ(counter.deleted, 2);
    EXPECT_EQ(buffer.entries(), 2u);
}

// second is built from first's input state, so a match through second moves first's lookahead, and
// the filename set on first is read back through second; destroying second leaves first usable.
TEST(LLkParser, ParsersSharingAStateSeeEachOthersConsumption)
{
    ListStream stream = abc();
    TestParser first(stream);
    auto second = std::make_unique<TestParser>(first.getInputState());
    second->match(4);
    EXPECT_EQ(first.LA(1), 5);
    first.setFilename(L"shared");
    EXPECT_EQ(second->getFilename(), L"shared");
    second.reset();
    first.match(5);
    EXPECT_EQ(first.LA(1), 6);
}

// The wide traceIn fills the lookahead to k = 2, pulling a and the EOF after it, and changes
// nothing but the depth. The narrow pair pulls nothing more, as the unchanged count of 2 shows.
TEST(LLkParser, WideTraceFillsTheBufferKDeepAndChangesOnlyTheDepth)
{
    ListStream stream({{4, L"a"}});
    TestParser parser(stream);
    parser.traceIn(L"rule");
    EXPECT_EQ(parser.depth(), 1);
    EXPECT_EQ(stream.pulls(), 2u);
    parser.traceOut(L"rule");
    EXPECT_EQ(parser.depth(), 0);
    EXPECT_EQ(parser.LA(1), 4);
    parser.traceIn("narrow");
    EXPECT_EQ(parser.depth(), 1);
    parser.traceOut("narrow");
    EXPECT_EQ(parser.depth(), 0);
    EXPECT_EQ(stream.pulls(), 2u);
}

// A lexical error raised while traceIn fills the lookahead is not passed on; the same stream
// raises it again when LA(1) asks for a token.
TEST(LLkParser, WideTraceSwallowsLexicalErrors)
{
    struct Failing : TokenStream {
        TokenRefCount<Token> nextToken() override
        {
            NoViableAltForCharException e('#', L"", 1, 1);
            throw TokenStreamRecognitionException(e);
        }
    } stream;
    TestParser parser(stream);
    EXPECT_NO_THROW(parser.traceIn(L"rule"));
    EXPECT_THROW(parser.LA(1), TokenStreamRecognitionException);
}

// The parser only stores the factory pointer: it starts null, returns what it was given, and
// setASTNodeFactory with null clears it.
TEST(LLkParser, FactoryIsStoredNotOwned)
{
    ListStream stream = abc();
    TestParser parser(stream);
    EXPECT_EQ(parser.getASTFactory(), nullptr);
    ASTFactory factory;
    parser.setASTFactory(&factory);
    EXPECT_EQ(parser.getASTFactory(), &factory);
    parser.setASTNodeFactory(nullptr);
    EXPECT_EQ(parser.getASTFactory(), nullptr);
}

} // namespace
} // namespace llk

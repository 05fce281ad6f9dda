/*
 * Tests TokenBuffer against a ListStream that counts its pulls. The cases check filling only on
 * demand, consumes settled at the next look-ahead, mark and rewind that reread without pulling
 * again, EOF repeating, and consumed tokens released in one batch. It also checks the string form
 * and defaults of Token and CommonToken. abcd supplies the types 10 to 13.
 */
#include "engine/parser/token_buffer.h"

#include <gtest/gtest.h>

#include "engine/parser/common_token.h"
#include "engine/parser/tests/fakes.h"

namespace llk {
namespace {

using testing::CountedToken;
using testing::DeleteCounter;
using testing::ListStream;

ListStream abcd()
{
    return ListStream({{10, L"a"}, {11, L"b"}, {12, L"c"}, {13, L"d"}});
}

TEST(Tokens, ToStringOfPlainAndCommonTokens)
{
    const Token plain(5);
    // A plain Token has no text, so getText gives "<no text>" and toString shows no position.
    EXPECT_EQ(plain.toString(), L"[\"<no text>\",<5>]");
    CommonToken common(7, L"x");
    common.setLine(2);
    common.setColumn(9);
    EXPECT_EQ(common.toString(), L"[\"x\",<7>,line=2,column=9]");
}

TEST(Tokens, FactoryMakesAnEmptyTokenAtLineOneColumnOne)
{
    TokenRefCount<Token> t = CommonToken::factory();
    EXPECT_EQ(t->getType(), Token::INVALID_TYPE);
    EXPECT_EQ(t->getLine(), 1);
    EXPECT_EQ(t->getColumn(), 1);
    EXPECT_TRUE(t->getText().empty());
    // The factory's token ignores setFilename, so its file name stays empty.
    t->setFilename(llk_string(L"f"));
    EXPECT_TRUE(t->getFilename().empty());
    const Token plain;
    EXPECT_EQ(plain.getLine(), 0);
    EXPECT_EQ(plain.getText(), L"<no text>");
}

TEST(TokenBuffer, PullsOnlyAsDeepAsTheLookaheadAsks)
{
    ListStream stream = abcd();
    TokenBuffer buffer(stream);
    EXPECT_EQ(stream.pulls(), 0u);
    EXPECT_EQ(buffer.LA(1), 10);
    EXPECT_EQ(stream.pulls(), 1u);
    EXPECT_EQ(buffer.LA(2), 11);
    EXPECT_EQ(stream.pulls(), 2u);
    // Looking again at a depth already filled pulls nothing, so the count stays 2.
    EXPECT_EQ(buffer.LA(1), 10);
    EXPECT_EQ(buffer.LT(2)->getText(), L"b");
    EXPECT_EQ(stream.pulls(), 2u);
}

TEST(TokenBuffer, ConsumeIsSettledOnlyAtTheNextLookahead)
{
    ListStream stream = abcd();
    TokenBuffer buffer(stream);
    buffer.LA(2);
    // consume only counts: entries stays 2 until the next LA settles it down to 1.
    buffer.consume();
    EXPECT_EQ(buffer.entries(), 2u);
    EXPECT_EQ(buffer.LA(1), 11);
    EXPECT_EQ(buffer.entries(), 1u);
    EXPECT_EQ(stream.pulls(), 2u);
}

TEST(TokenBuffer, RewindReadsAgainWithoutPullingTwice)
{
    ListStream stream = abcd();
    TokenBuffer buffer(stream);
    // While the mark is active, consumed tokens stay queued. After the rewind LA(4) reads d from
    // the queue, and the pull count stays 4.
    const unsigned m = buffer.mark();
    for (int i = 0; i < 3; ++i) {
        buffer.LA(1);
        buffer.consume();
    }
    EXPECT_EQ(buffer.LA(1), 13);
    buffer.rewind(m);
    EXPECT_EQ(buffer.LA(1), 10);
    EXPECT_EQ(buffer.LA(4), 13);
    EXPECT_EQ(stream.pulls(), 4u);
}

TEST(TokenBuffer, NestedMarksRewindInReverseOrder)
{
    ListStream stream = abcd();
    TokenBuffer buffer(stream);
    const unsigned outer = buffer.mark();
    buffer.consume();
    const unsigned inner = buffer.mark();
    buffer.consume();
    EXPECT_EQ(buffer.LA(1), 12);
    buffer.rewind(inner);
    EXPECT_EQ(buffer.LA(1), 11);
    buffer.rewind(outer);
    EXPECT_EQ(buffer.LA(1), 10);
    // No mark is active any more: consumed tokens leave the queue again.
    buffer.consume();
    EXPECT_EQ(buffer.LA(1), 11);
    // Only a, b and c were ever pulled; rereading b after the rewind comes from the queue.
    EXPECT_EQ(stream.pulls(), 3u);
}

TEST(TokenBuffer, EndOfInputRepeats)
{
    ListStream stream({{10, L"a"}});
    TokenBuffer buffer(stream);
    // LA(3) on a one-token stream reads EOF, and consuming past the end keeps reading EOF.
    EXPECT_EQ(buffer.LA(3), Token::EOF_TYPE);
    buffer.consume();
    buffer.consume();
    EXPECT_EQ(buffer.LA(1), Token::EOF_TYPE);
}

// Consumed tokens stay in memory until 5000 have piled up at the head; the removal after that
// drops them all at once, and the read position is unchanged by it.
TEST(TokenBuffer, ConsumedTokensAreDroppedTogetherPastFiveThousand)
{
    DeleteCounter counter;
    struct CountingStream : TokenStream {
        explicit CountingStream(DeleteCounter& c) : counter(c) {}
        TokenRefCount<Token> nextToken() override
        {
            // Token i gets type 100 + i, so after 5000 consumes LA(1) is 5100.
            return TokenRefCount<Token>(new CountedToken(counter, 100 + n++));
        }
        DeleteCounter& counter;
        int n = 0;
    } stream(counter);

    TokenBuffer buffer(stream);
    for (int i = 0; i < 5000; ++i) {
        buffer.LA(1);
        buffer.consume();
    }
    EXPECT_EQ(buffer.LA(1), 5100);
    EXPECT_EQ(counter.deleted, 0);
    // LT(2) pulls one more token. The 5001st consume then drops all 5001 consumed tokens at once,
    // and the token that was LT(2) becomes LT(1).
    const TokenRefCount<Token> before = buffer.LT(2);
    buffer.consume();
    EXPECT_EQ(buffer.LT(1).get(), before.get());
    EXPECT_EQ(counter.deleted, 5001);
    EXPECT_EQ(buffer.entries(), 1u);
}

} // namespace
} // namespace llk

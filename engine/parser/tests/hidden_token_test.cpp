/*
 * Tests the filter that sits between a token stream and a parser. ListStream feeds typed tokens;
 * the filter passes visible ones on, keeps hidden ones in a two-way chain reached from the visible
 * tokens and from getInitialHiddenToken, and drops discarded types. Links are held only by tokens
 * made by CommonHiddenStreamToken's factory, so each test chooses the factory per stream. The
 * basic filter is checked for dropping alone, and the last tests check that nodes from the
 * hidden-token AST factory take the links of a token or node.
 */
#include "engine/parser/token_stream_hidden_token_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/parser/ast_factory.h"
#include "engine/parser/common_ast_with_hidden_tokens.h"
#include "engine/parser/common_hidden_stream_token.h"
#include "engine/parser/tests/fakes.h"

namespace llk {
namespace {

using testing::ListStream;

// Arbitrary token types that get their roles from hide and discard calls; VISIBLE is left out of
// every mask.
constexpr int VISIBLE = 4;
constexpr int COMMENT = 5;
constexpr int SPACE = 6;

// Shorthand for CommonHiddenStreamToken::from, used to reach the link setters through a token
// handle.
CommonHiddenStreamToken* hiddenOf(const TokenRefCount<Token>& t)
{
    return CommonHiddenStreamToken::from(t);
}

// Hidden tokens link each other both ways through counted handles, so a run of two or more
// keeps itself alive; the tests cut the back links of the runs they made when they are done.
void cutBackLinks(std::initializer_list<TokenRefCount<Token>> hidden)
{
    // Only the last token of each run is passed. For c1 and c2, dropping c2's back link leaves c1
    // pointing forward to c2 with nothing pointing back, so both can be freed.
    for (const TokenRefCount<Token>& t : hidden)
        if (CommonHiddenStreamToken* h = hiddenOf(t))
            h->setHiddenBefore(nullToken);
}

// Pulls tokens up to and including the EOF one, so n visible tokens give n + 1 entries; the loop
// ends only if the stream produces EOF.
std::vector<TokenRefCount<Token>> drain(TokenStream& stream)
{
    std::vector<TokenRefCount<Token>> out;
    do
        out.push_back(stream.nextToken());
    while (out.back()->getType() != Token::EOF_TYPE);
    return out;
}

// Traced: a, c1, c2, b with COMMENT hidden gives a, b and EOF. c1 and c2 hang between a and b,
// reached forward from a and backward from b, and the chain has nothing before c1 and nothing
// after b.
TEST(TokenStreamHiddenTokenFilter, LinksHiddenTokensBetweenVisibleOnes)
{
    ListStream up({{VISIBLE, L"a"}, {COMMENT, L"c1"}, {COMMENT, L"c2"}, {VISIBLE, L"b"}},
                  &CommonHiddenStreamToken::factory);
    TokenStreamHiddenTokenFilter filter(up);
    filter.hide(COMMENT);
    const auto seen = drain(filter);
    ASSERT_EQ(seen.size(), 3u);
    const TokenRefCount<Token> a = seen[0];
    const TokenRefCount<Token> b = seen[1];
    EXPECT_EQ(a->getText(), L"a");
    EXPECT_EQ(b->getText(), L"b");

    const TokenRefCount<Token> c1 = filter.getHiddenAfter(a);
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->getText(), L"c1");
    const TokenRefCount<Token> c2 = filter.getHiddenAfter(c1);
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->getText(), L"c2");
    EXPECT_EQ(filter.getHiddenBefore(c2).get(), c1.get());
    EXPECT_FALSE(filter.getHiddenBefore(c1));
    EXPECT_EQ(filter.getHiddenBefore(b).get(), c2.get());
    EXPECT_FALSE(filter.getHiddenBefore(a));
    EXPECT_FALSE(filter.getHiddenAfter(b));
    // The first token was visible, so there is no initial hidden token.
    EXPECT_FALSE(filter.getInitialHiddenToken());
    cutBackLinks({c2});
}

// Hidden tokens ahead of the first visible one start from getInitialHiddenToken instead of a back
// link, while the last of them is still linked before a.
TEST(TokenStreamHiddenTokenFilter, HiddenTokensBeforeTheFirstVisibleOne)
{
    ListStream up({{COMMENT, L"c1"}, {COMMENT, L"c2"}, {VISIBLE, L"a"}},
                  &CommonHiddenStreamToken::factory);
    TokenStreamHiddenTokenFilter filter(up);
    filter.hide(COMMENT);
    const TokenRefCount<Token> a = filter.nextToken();
    EXPECT_EQ(a->getText(), L"a");
    const TokenRefCount<Token> c1 = filter.getInitialHiddenToken();
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->getText(), L"c1");
    const TokenRefCount<Token> c2 = filter.getHiddenBefore(a);
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->getText(), L"c2");
    EXPECT_EQ(filter.getHiddenAfter(c1).get(), c2.get());
    EXPECT_EQ(filter.getHiddenBefore(c2).get(), c1.get());
    cutBackLinks({c2});
}

// Traced: a, space, c, space, b with SPACE discarded and COMMENT hidden. The spaces vanish
// entirely, so c is the only hidden token between a and b, with no forward link. A single hidden
// token forms no cycle, so no back link is cut here.
TEST(TokenStreamHiddenTokenFilter, DiscardedTokensAreDroppedAndLinkedNowhere)
{
    ListStream up({{VISIBLE, L"a"}, {SPACE, L" "}, {COMMENT, L"c"}, {SPACE, L" "}, {VISIBLE, L"b"}},
                  &CommonHiddenStreamToken::factory);
    TokenStreamHiddenTokenFilter filter(up);
    filter.hide(COMMENT);
    filter.discard(SPACE);
    const auto seen = drain(filter);
    ASSERT_EQ(seen.size(), 3u);
    const TokenRefCount<Token> c = filter.getHiddenAfter(seen[0]);
    EXPECT_EQ(c->getText(), L"c");
    EXPECT_FALSE(filter.getHiddenAfter(c));
    EXPECT_EQ(filter.getHiddenBefore(seen[1]).get(), c.get());
    EXPECT_TRUE(filter.getDiscardMask().member(SPACE));
    EXPECT_TRUE(filter.getHideMask().member(COMMENT));
}

// A type that is both hidden and discarded is kept as hidden: c is still linked after a.
TEST(TokenStreamHiddenTokenFilter, ATypeInBothSetsIsHidden)
{
    ListStream up({{VISIBLE, L"a"}, {COMMENT, L"c"}}, &CommonHiddenStreamToken::factory);
    TokenStreamHiddenTokenFilter filter(up);
    filter.hide(COMMENT);
    filter.discard(COMMENT);
    const TokenRefCount<Token> a = filter.nextToken();
    EXPECT_EQ(filter.getHiddenAfter(a)->getText(), L"c");
}

// With the default CommonToken factory the tokens cannot hold links. Hidden ones are still dropped
// from the output and a and b get no links, yet c0 is still kept as the initial hidden token.
TEST(TokenStreamHiddenTokenFilter, TokensThatCannotHoldLinksPassWithoutThem)
{
    ListStream up({{COMMENT, L"c0"}, {VISIBLE, L"a"}, {COMMENT, L"c1"}, {COMMENT, L"c2"}, {VISIBLE, L"b"}});
    TokenStreamHiddenTokenFilter filter(up);
    filter.hide(COMMENT);
    const auto seen = drain(filter);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]->getText(), L"a");
    EXPECT_EQ(seen[1]->getText(), L"b");
    EXPECT_FALSE(filter.getHiddenAfter(seen[0]));
    EXPECT_FALSE(filter.getHiddenBefore(seen[1]));
    EXPECT_EQ(filter.getInitialHiddenToken()->getText(), L"c0");
}

// With no discard mask, the basic filter passes every token, ending with the EOF token whose text
// is empty; discarding SPACE and COMMENT leaves a, b and EOF.
TEST(TokenStreamBasicFilter, DropsOnlyTheDiscardedTypes)
{
    ListStream up({{VISIBLE, L"a"}, {SPACE, L" "}, {COMMENT, L"c"}, {VISIBLE, L"b"}});
    TokenStreamBasicFilter all(up);
    std::vector<std::wstring> texts;
    for (const auto& t : drain(all))
        texts.push_back(t->getText());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L" ", L"c", L"b", L""}));

    ListStream up2({{VISIBLE, L"a"}, {SPACE, L" "}, {COMMENT, L"c"}, {VISIBLE, L"b"}});
    TokenStreamBasicFilter some(up2);
    BitSet mask;
    mask.add(SPACE);
    mask.add(COMMENT);
    some.discard(mask);
    texts.clear();
    for (const auto& t : drain(some))
        texts.push_back(t->getText());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"b", L""}));
}

// Nodes from a factory built with this type take the type, text and both hidden links of a linking
// token. Clones and nodes created from such a node point at the same link tokens, as the pointer
// comparisons show.
TEST(CommonASTWithHiddenTokens, TakesOverAndSharesTheLinks)
{
    const TokenRefCount<Token> before(new CommonHiddenStreamToken(COMMENT, L"before"));
    const TokenRefCount<Token> after(new CommonHiddenStreamToken(COMMENT, L"after"));
    const TokenRefCount<Token> word(new CommonHiddenStreamToken(VISIBLE, L"word"));
    hiddenOf(word)->setHiddenBefore(before);
    hiddenOf(word)->setHiddenAfter(after);

    ASTFactory factory(CommonASTWithHiddenTokens::TYPE_NAME, &CommonASTWithHiddenTokens::factory);
    const ASTRefCount<CommonASTWithHiddenTokens> n(factory.create(word));
    EXPECT_STREQ(n->typeName(), L"CommonASTWithHiddenTokens");
    EXPECT_EQ(n->getText(), L"word");
    EXPECT_EQ(n->getHiddenBefore().get(), before.get());
    EXPECT_EQ(n->getHiddenAfter().get(), after.get());

    const ASTRefCount<CommonASTWithHiddenTokens> copy(n->clone());
    EXPECT_EQ(copy->getHiddenBefore().get(), before.get());
    EXPECT_EQ(copy->getHiddenAfter().get(), after.get());

    const ASTRefCount<CommonASTWithHiddenTokens> fromNode(factory.create(ASTRefCount<AST>(n)));
    EXPECT_EQ(fromNode->getHiddenAfter().get(), after.get());
    EXPECT_EQ(fromNode->getType(), VISIBLE);
}

// Sources that cannot hold links, a plain CommonToken or a CommonAST node, give nodes with text
// but no links.
TEST(CommonASTWithHiddenTokens, SourcesWithoutLinksGiveNone)
{
    ASTFactory factory(CommonASTWithHiddenTokens::TYPE_NAME, &CommonASTWithHiddenTokens::factory);
    const ASTRefCount<CommonASTWithHiddenTokens> fromToken(
        factory.create(TokenRefCount<Token>(new CommonToken(VISIBLE, L"plain"))));
    EXPECT_EQ(fromToken->getText(), L"plain");
    EXPECT_FALSE(fromToken->getHiddenBefore());
    EXPECT_FALSE(fromToken->getHiddenAfter());

    const ASTRefCount<CommonASTWithHiddenTokens> fromNode(factory.create(testing::node(VISIBLE, L"n")));
    EXPECT_EQ(fromNode->getText(), L"n");
    EXPECT_FALSE(fromNode->getHiddenAfter());
}

} // namespace
} // namespace llk

/*
 * Tests TreeParser's single-node matching: match by type, matchNot and match against a set,
 * together with the kind and message of each MismatchedTokenException. It also tests the balance
 * of traceIn and traceOut and how two walkers share one input state. Walker exposes the protected
 * traceDepth and inputState; NAMES maps type 4 to A and 5 to B.
 */
#include "engine/parser/tree_parser.h"

#include <gtest/gtest.h>

#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/tests/fakes.h"

namespace llk {
namespace {

using testing::node;

const char* const NAMES[] = {"<0>", "EOF", "<2>", "NULL_TREE_LOOKAHEAD", "A", "B"};

class Walker : public TreeParser {
public:
    Walker() = default;
    explicit Walker(const RefCount<TreeParserInputState>& state) : TreeParser(state) {}

    ASTRefCount<AST> getAST() override { return nullAST; }
    const char* getTokenName(int t) const override { return NAMES[t]; }
    int getNumTokens() const override { return 6; }
    const char* const* getTokenNames() const override { return NAMES; }
    int depth() const { return traceDepth; }
    RefCount<TreeParserInputState> state() const { return inputState; }
};

TEST(TreeParser, MatchesThePresentNodeOnly)
{
    Walker w;
    const ASTRefCount<AST> a = node(4, L"a");
    BitSet set;
    set.add(4);
    EXPECT_NO_THROW(w.match(a, 4));
    EXPECT_NO_THROW(w.matchNot(a, 5));
    // Matching looks only at the node passed in, never at its children or siblings.
    EXPECT_NO_THROW(w.match(a, set));

    // Each case gives the match to run, the node, the expected kind and the message. ASTNULL is
    // reported as '<ASTNULL>' and fails even a match on NULL_TREE_LOOKAHEAD and a matchNot.
    // nullAST shows as '<empty tree>'. The empty set BitSet(2) prints as "()".
    const struct {
        void (*match)(Walker&, const ASTRefCount<AST>&);
        ASTRefCount<AST> t;
        int kind;
        const wchar_t* text;
    } cases[] = {
        {[](Walker& w, const ASTRefCount<AST>& t) { w.match(t, 5); }, a,
         MismatchedTokenException::ExpectToken, L"<AST>: expecting B, found 'a'"},
        {[](Walker& w, const ASTRefCount<AST>& t) { w.match(t, 3); }, TreeParser::ASTNULL,
         MismatchedTokenException::ExpectToken, L"<AST>: expecting NULL_TREE_LOOKAHEAD, found '<ASTNULL>'"},
        {[](Walker& w, const ASTRefCount<AST>& t) { w.match(t, 4); }, nullAST,
         MismatchedTokenException::ExpectToken, L"<AST>: expecting A, found '<empty tree>'"},
        {[](Walker& w, const ASTRefCount<AST>& t) { w.matchNot(t, 4); }, a,
         MismatchedTokenException::ExpectNotToken, L"<AST>: expecting anything but A; got it anyway"},
        {[](Walker& w, const ASTRefCount<AST>& t) { w.matchNot(t, 5); }, TreeParser::ASTNULL,
         MismatchedTokenException::ExpectNotToken, L"<AST>: expecting anything but B; got it anyway"},
        {[](Walker& w, const ASTRefCount<AST>& t) { w.match(t, BitSet(2)); }, a,
         MismatchedTokenException::ExpectSet, L"<AST>: expecting one of (), found 'a'"},
        {[](Walker& w, const ASTRefCount<AST>& t) {
             BitSet s;
             s.add(4);
             w.match(t, s);
         },
         nullAST, MismatchedTokenException::ExpectSet, L"<AST>: expecting one of ( A), found '<empty tree>'"},
    };
    for (const auto& c : cases) {
        // raisedBy hands back the thrown exception so that its kind and text can be checked.
        const auto e = testing::raisedBy<MismatchedTokenException>([&] { c.match(w, c.t); });
        EXPECT_EQ(e.mismatchKind, c.kind) << c.text;
        EXPECT_EQ(e.toString(), c.text);
    }
}

TEST(TreeParser, TracingBalancesAndWalkersShareAState)
{
    Walker first;
    // traceIn raises the depth by one and traceOut lowers it again.
    first.traceIn(L"rule", nullAST);
    EXPECT_EQ(first.depth(), 1);
    first.traceOut(L"rule", nullAST);
    EXPECT_EQ(first.depth(), 0);

    // second shares first's input state object, so guessing set through one is seen through the
    // other; the AST factory is not part of that state.
    Walker second(first.state());
    second.state()->guessing = 2;
    EXPECT_EQ(first.state()->guessing, 2);

    ASTFactory factory;
    first.setASTFactory(&factory);
    EXPECT_EQ(first.getASTFactory(), &factory);
    EXPECT_EQ(second.getASTFactory(), nullptr);
}

} // namespace
} // namespace llk

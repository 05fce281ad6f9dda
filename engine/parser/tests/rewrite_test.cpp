/*
 * Tests TokenStreamSelector, which switches among named token streams and keeps a stack of them,
 * and TokenStreamRewriteEngine, which numbers each token it passes on and renders a program's
 * sorted list of rewrite operations. Mark is an operation that writes its name and returns the
 * index where rendering goes on, so the rendered text shows which operations ran and in what
 * order. render collects the toStream output of one program over an index range.
 */
#include "engine/parser/token_stream_rewrite_engine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/parser/tests/fakes.h"
#include "engine/parser/token_stream_exception.h"
#include "engine/parser/token_stream_selector.h"

namespace llk {
namespace {

using testing::ListStream;
using Op = TokenStreamRewriteEngine::RewriteOperation;

// Writes its name and continues at a chosen index.
class Mark : public Op {
public:
    Mark(std::size_t index, const wchar_t* name, std::size_t next)
        : index_(index), name_(name), next_(next)
    {
    }
    Mark(std::size_t index, const wchar_t* name) : Mark(index, name, index + 1) {}

    // The returned index tells toStream where to continue; the two-argument constructor makes it
    // index + 1.
    std::size_t execute(std::basic_ostream<wchar_t>& out) override
    {
        out << name_ << L";";
        return next_;
    }
    std::size_t getIndex() const override { return index_; }

private:
    std::size_t index_;
    const wchar_t* name_;
    std::size_t next_;
};

std::wstring render(const TokenStreamRewriteEngine& engine, std::size_t first, std::size_t last,
                    const wchar_t* program = L"default")
{
    std::wostringstream out;
    engine.toStream(out, program, first, last);
    return out.str();
}

TEST(TokenStreamSelector, SwitchesAndNestsStreams)
{
    ListStream a({{4, L"a1"}, {4, L"a2"}});
    ListStream b({{5, L"b1"}});
    TokenStreamSelector selector;
    selector.addInputStream(&a, L"a");
    selector.addInputStream(&b, L"b");
    // No stream is current until one is selected or pushed.
    EXPECT_EQ(selector.getCurrentStream(), nullptr);
    selector.select(L"a");
    EXPECT_EQ(selector.nextToken()->getText(), L"a1");
    // push saves the current stream a and makes b current; pop hands back the restored stream a.
    selector.push(&b);
    EXPECT_EQ(selector.nextToken()->getText(), L"b1");
    EXPECT_EQ(selector.pop(), &a);
    EXPECT_EQ(selector.getCurrentStream(), &a);
    EXPECT_EQ(selector.nextToken()->getText(), L"a2");
    selector.push(L"b");
    EXPECT_EQ(selector.getCurrentStream(), &b);
    EXPECT_EQ(selector.pop(), &a);
    EXPECT_EQ(selector.getStream(L"b"), &b);
    // Adding a stream under a name already in use replaces the earlier entry.
    selector.addInputStream(&a, L"b");
    EXPECT_EQ(selector.getStream(L"b"), &a);
}

TEST(TokenStreamSelector, UnknownNamesThrowTheirTextAndChangeNothing)
{
    ListStream a({});
    TokenStreamSelector selector;
    selector.addInputStream(&a, L"a");
    selector.select(&a);
    try {
        // An unknown name is thrown as a plain llk_string "TokenStream x not found", and the
        // current stream stays a.
        selector.select(L"x");
        ADD_FAILURE() << "selected an unknown stream";
    } catch (const llk_string& text) {
        EXPECT_EQ(text, L"TokenStream x not found");
    }
    EXPECT_EQ(selector.getCurrentStream(), &a);
    EXPECT_THROW(selector.getStream(L"y"), llk_string);
    EXPECT_THROW(selector.retry(), TokenStreamRetryException);
}

TEST(TokenStreamRewriteEngine, RecordsTokensWithTheirPositions)
{
    // TokenWithIndex::factory gives upstream tokens an index field, which the engine needs, as the
    // test at 310 shows.
    ListStream up({{4, L"a"}, {5, L"b"}}, &TokenWithIndex::factory);
    TokenStreamRewriteEngine engine(up);
    const TokenRefCount<TokenWithIndex> a(engine.nextToken());
    const TokenRefCount<TokenWithIndex> b(engine.nextToken());
    // After the two listed tokens the upstream yields EOF. Every token pulled gets the next index,
    // repeated EOFs included, so the indexes run 2 and then 3.
    const TokenRefCount<TokenWithIndex> eof(engine.nextToken());
    EXPECT_EQ(a->getIndex(), 0u);
    EXPECT_EQ(b->getIndex(), 1u);
    EXPECT_EQ(eof->getType(), Token::EOF_TYPE);
    EXPECT_EQ(eof->getIndex(), 2u);
    EXPECT_EQ(TokenRefCount<TokenWithIndex>(engine.nextToken())->getIndex(), 3u);
    // Only a and b are recorded: rendering stops at the last of them.
    Mark late(5, L"late");
    engine.addToSortedRewriteList(L"p", &late);
    // Operations past the last recorded token still run after the tokens, so "late" at index 5 is
    // written.
    EXPECT_EQ(render(engine, 0, 10, L"p"), L"late;");
}

TEST(TokenStreamRewriteEngine, PreallocatedEntriesShiftTheRecordedTokens)
{
    ListStream up({{4, L"a"}}, &TokenWithIndex::factory);
    // With 3 passed to the constructor, an operation at index 3 is reached when only a has been
    // pulled.
    TokenStreamRewriteEngine engine(up, 3);
    engine.nextToken();
    Mark at3(3, L"at3");
    engine.addToSortedRewriteList(L"default", &at3);
    EXPECT_EQ(render(engine, 0, 100), L"at3;");
}

TEST(TokenStreamRewriteEngine, UpstreamTokensWithoutAnIndexAreRejected)
{
    ListStream up({{4, L"a"}});
    TokenStreamRewriteEngine engine(up);
    // Plain tokens carry no index, so nextToken throws TokenStreamException.
    EXPECT_THROW(engine.nextToken(), TokenStreamException);
}

TEST(TokenStreamRewriteEngine, OperationsStayOrderedByIndexThenByArrival)
{
    ListStream up({{4, L"a"}, {4, L"b"}, {4, L"c"}, {4, L"d"}}, &TokenWithIndex::factory);
    TokenStreamRewriteEngine engine(up);
    for (int i = 0; i < 5; ++i)
        engine.nextToken();
    Mark first(2, L"first"), second(2, L"second"), early(1, L"early"), last(3, L"last");
    engine.addToSortedRewriteList(L"default", &first);
    engine.addToSortedRewriteList(L"default", &second);
    engine.addToSortedRewriteList(L"default", &early);
    engine.addToSortedRewriteList(L"default", &last);
    // Operations sort by index, and at equal index they keep arrival order: first before second,
    // and early before both although added after them.
    EXPECT_EQ(render(engine, 0, 3), L"early;first;second;last;");
    // An operation that jumps ahead skips operations between; they run at the end.
    Mark jump(0, L"jump", 3);
    engine.addToSortedRewriteList(L"jumping", &jump);
    engine.addToSortedRewriteList(L"jumping", &early);
    // jump at 0 returns 3, so rendering goes on from index 3 and early, at 1, is only written at
    // the end.
    EXPECT_EQ(render(engine, 0, 3, L"jumping"), L"jump;early;");
}

TEST(TokenStreamRewriteEngine, RenderingHandlesEmptyAndMissingPrograms)
{
    ListStream up({{4, L"a"}, {4, L"b"}}, &TokenWithIndex::factory);
    TokenStreamRewriteEngine engine(up);
    Mark op(0, L"op");
    engine.addToSortedRewriteList(L"default", &op);
    // With no token recorded the output is empty, even though an operation sits at index 0.
    EXPECT_EQ(render(engine, 0, 5), L"") << "no token recorded yet";
    engine.nextToken();
    engine.nextToken();
    EXPECT_EQ(render(engine, 0, 5, L"missing"), L"");
    // Rolling back to 0 removes every operation of "default".
    engine.rollback(L"default", 0);
    EXPECT_EQ(render(engine, 0, 5), L"");
    std::wostringstream out;
    engine.originalToStream(out, 0, 2);
    engine.toDebugStream(out, 0, 99);
    EXPECT_EQ(out.str(), L"");
}

TEST(TokenStreamRewriteEngine, RollbackDropsOperationsFromAnIndexOn)
{
    ListStream up({{4, L"a"}, {4, L"b"}, {4, L"c"}}, &TokenWithIndex::factory);
    TokenStreamRewriteEngine engine(up);
    for (int i = 0; i < 3; ++i)
        engine.nextToken();
    Mark a(0, L"a"), b(1, L"b"), c(2, L"c");
    for (Op* op : {static_cast<Op*>(&a), static_cast<Op*>(&b), static_cast<Op*>(&c)})
        engine.addToSortedRewriteList(L"default", op);
    // rollback drops operations from the given point on. 3 and 7 both lie past c, so all three
    // stay; 1 leaves only a.
    engine.rollback(L"default", 3);
    EXPECT_EQ(render(engine, 0, 2), L"a;b;c;");
    engine.rollback(L"default", 7);
    EXPECT_EQ(render(engine, 0, 2), L"a;b;c;");
    engine.rollback(L"default", 1);
    EXPECT_EQ(render(engine, 0, 2), L"a;");
    // Rolling back an unknown program must not throw.
    engine.rollback(L"unknown", 0);
}

} // namespace
} // namespace llk

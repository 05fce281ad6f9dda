/*
 * Tests tree nodes and the tree factory: lisp-style printing, child counting, cloning, the
 * equality and search family, the self-referencing null node, and how the factory builds lists and
 * rooted trees from pairs and arrays, picks a node class per type and duplicates nodes. Trees are
 * built by hand with the tree, leaf and list helpers, so each expectation can be read off the
 * literal shapes. InspectableFactory exposes the protected class table so tests can check its size
 * and whether any entry has left the default descriptor.
 */
#include "engine/parser/ast_factory.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/parser/ast_null_type.h"
#include "engine/parser/common_ast.h"
#include "engine/parser/common_ast_with_hidden_tokens.h"
#include "engine/parser/llk_exception.h"
#include "engine/parser/tests/fakes.h"
#include "engine/parser/tree_parser.h"

namespace llk {
namespace {

using testing::node;

// A node with the given children, each of which may bring siblings of its own.
ASTRefCount<AST> tree(ASTRefCount<AST> root, std::initializer_list<ASTRefCount<AST>> children)
{
    // A child that already has siblings brings them along, so tree(r, {list(a, b, c)}) gives r
    // three children.
    for (const ASTRefCount<AST>& c : children)
        root->addChild(c);
    return root;
}

// Every leaf has the same type, so equality between leaves depends only on their text.
ASTRefCount<AST> leaf(const wchar_t* text)
{
    return node(4, text);
}

// The node followed by the given siblings.
ASTRefCount<AST> list(std::initializer_list<ASTRefCount<AST>> nodes)
{
    // first keeps the head and last the tail to which the next node is linked; an empty list
    // returns an empty handle.
    ASTRefCount<AST> first;
    ASTRefCount<AST> last;
    for (const ASTRefCount<AST>& n : nodes) {
        if (last)
            last->setNextSibling(n);
        else
            first = n;
        last = n;
    }
    return first;
}

llk_string lisp(const ASTRefCount<AST>& t)
{
    // An empty result prints as <null> so that table cases can expect it as plain text.
    return t ? t->toStringList() : llk_string(L"<null>");
}

class InspectableFactory : public ASTFactory {
public:
    using ASTFactory::ASTFactory;
    std::size_t entries() const { return nodeFactories.size(); }
    // True only while every slot still points at the shared default descriptor, that is, while
    // nothing has been registered.
    bool allDefault() const
    {
        for (const NodeDescriptor* d : nodeFactories)
            if (d != &defaultDescriptor)
                return false;
        return true;
    }
};

TEST(AST, LispFormTexts)
{
    // Each node prints with a leading space, and a node with children is wrapped in parentheses
    // with its children after it.
    EXPECT_EQ(leaf(L"x")->toStringTree(), L" x");
    EXPECT_EQ(list({leaf(L"x"), leaf(L"y")})->toStringList(), L" x y");
    const ASTRefCount<AST> plus = tree(node(52, L"+"), {leaf(L"a"), leaf(L"b")});
    EXPECT_EQ(plus->toStringTree(), L" ( + a b )");
    const ASTRefCount<AST> nested = tree(node(8, L"FNC"), {leaf(L"max"), plus});
    EXPECT_EQ(nested->toStringTree(), L" ( FNC max ( + a b ) )");
    // toStringTree stays within the node's own subtree, toStringList also follows next siblings,
    // and toString is the text alone.
    nested->setNextSibling(leaf(L"z"));
    EXPECT_EQ(nested->toStringTree(), L" ( FNC max ( + a b ) )");
    EXPECT_EQ(nested->toStringList(), L" ( FNC max ( + a b ) ) z");
    EXPECT_EQ(nested->toString(), L"FNC");
}

TEST(AST, ChildrenAreCountedAlongTheSiblingList)
{
    const ASTRefCount<AST> r = tree(leaf(L"r"), {list({leaf(L"a"), leaf(L"b"), leaf(L"c")})});
    EXPECT_EQ(r->getNumberOfChildren(), 3u);
    EXPECT_EQ(leaf(L"x")->getNumberOfChildren(), 0u);
    // Adding a null child is ignored, so the count stays at 3.
    r->addChild(nullAST);
    EXPECT_EQ(r->getNumberOfChildren(), 3u);
    auto* base = static_cast<BaseAST*>(r.get());
    base->removeChildren();
    EXPECT_EQ(r->getNumberOfChildren(), 0u);
}

TEST(AST, CloneCopiesOneNodeWithoutLinks)
{
    const ASTRefCount<AST> r = tree(node(52, L"+"), {leaf(L"a")});
    r->setNextSibling(leaf(L"s"));
    // clone copies type and text only: neither the child a nor the sibling s comes along.
    const ASTRefCount<AST> copy = r->clone();
    EXPECT_NE(copy.get(), r.get());
    EXPECT_EQ(copy->getType(), 52);
    EXPECT_EQ(copy->getText(), L"+");
    EXPECT_FALSE(copy->getFirstChild());
    EXPECT_FALSE(copy->getNextSibling());
    EXPECT_STREQ(copy->typeName(), L"CommonAST");
}

TEST(AST, EqualityOfNodesListsAndTrees)
{
    // These lambdas build fresh trees for each case, so a sibling link that list() sets on one
    // case's tree cannot leak into another.
    const auto ab = [] { return tree(leaf(L"r"), {leaf(L"a"), leaf(L"b")}); };
    const auto a = [] { return tree(leaf(L"r"), {leaf(L"a")}); };
    // Each result is computed while the array is built, and the loop below only reports the names
    // of failing rows. With a null argument the strict forms fail while the partial forms succeed.
    // A partial list match lets the subject run longer than the pattern, never shorter.
    const struct {
        const char* what;
        bool result;
    } cases[] = {
        {"equals by type and text", leaf(L"x")->equals(leaf(L"x"))},
        {"equals differs in type", !node(5, L"x")->equals(leaf(L"x"))},
        {"equals differs in text", !leaf(L"x")->equals(leaf(L"xy"))},
        {"equals null", !leaf(L"x")->equals(nullAST)},
        {"equalsList null", !leaf(L"x")->equalsList(nullAST)},
        {"equalsListPartial null", leaf(L"x")->equalsListPartial(nullAST)},
        {"equalsTreePartial null", leaf(L"x")->equalsTreePartial(nullAST)},
        {"equalsTree same shape", ab()->equalsTree(ab())},
        {"equalsTree missing child", !ab()->equalsTree(a())},
        {"equalsTree extra child", !a()->equalsTree(ab())},
        {"equalsTree ignores siblings", list({ab(), leaf(L"s")})->equalsTree(ab())},
        {"equalsList sees siblings", !list({ab(), leaf(L"s")})->equalsList(ab())},
        {"equalsList longer other", !ab()->equalsList(list({ab(), leaf(L"s")}))},
        {"equalsList same lists", list({ab(), leaf(L"s")})->equalsList(list({ab(), leaf(L"s")}))},
        {"longer list is a partial match", list({leaf(L"x"), leaf(L"y")})->equalsListPartial(leaf(L"x"))},
        {"shorter list is not", !leaf(L"x")->equalsListPartial(list({leaf(L"x"), leaf(L"y")}))},
        {"childless node accepts any children", leaf(L"r")->equalsTreePartial(ab())},
        {"tree partial on front children", ab()->equalsTreePartial(a())},
        {"tree partial needs the children", !a()->equalsTreePartial(ab())},
    };
    // For equalsTreePartial, a childless subject accepts any pattern children, but a subject with
    // children must cover all of the pattern's: (r a b) matches (r a), while (r a) does not match
    // (r a b).
    for (const auto& c : cases)
        EXPECT_TRUE(c.result) << c.what;
}

TEST(AST, FindAllSearchesSiblingsAndTheirSubtreesInPreOrder)
{
    // target is the pattern (p x). first and inner match it exactly, while partialOnly has an
    // extra child y, so only the partial search finds it.
    const ASTRefCount<AST> target = tree(leaf(L"p"), {leaf(L"x")});
    const ASTRefCount<AST> first = tree(leaf(L"p"), {leaf(L"x")});
    const ASTRefCount<AST> inner = tree(leaf(L"p"), {leaf(L"x")});
    const ASTRefCount<AST> second = tree(leaf(L"q"), {inner});
    const ASTRefCount<AST> partialOnly = tree(leaf(L"p"), {leaf(L"x"), leaf(L"y")});
    const ASTRefCount<AST> start = list({first, second, partialOnly});

    // findAll walks start, its siblings and their subtrees in pre-order, so first comes before
    // inner, which is nested under second.
    const auto found = start->findAll(target);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].get(), first.get());
    EXPECT_EQ(found[1].get(), inner.get());

    const auto partial = start->findAllPartial(target);
    ASSERT_EQ(partial.size(), 3u);
    EXPECT_EQ(partial[2].get(), partialOnly.get());

    // A null pattern finds nothing in either search.
    EXPECT_TRUE(start->findAll(nullAST).empty());
    EXPECT_TRUE(start->findAllPartial(nullAST).empty());
}

TEST(ASTNULLType, IsItsOwnChildSiblingAndClone)
{
    // ASTNULL is its own first child, next sibling and clone, so following its links never reaches
    // an empty handle.
    const ASTRefCount<AST>& n = TreeParser::ASTNULL;
    EXPECT_EQ(n->getType(), Token::NULL_TREE_LOOKAHEAD);
    EXPECT_EQ(n->getText(), L"<ASTNULL>");
    EXPECT_EQ(n->toStringTree(), L"<ASTNULL>");
    EXPECT_STREQ(n->typeName(), L"ASTNULLType");
    EXPECT_EQ(n->getFirstChild().get(), n.get());
    EXPECT_EQ(n->getFirstChild()->getFirstChild().get(), n.get());
    EXPECT_EQ(n->getNextSibling().get(), n.get());
    EXPECT_EQ(n->clone().get(), n.get());
    EXPECT_EQ(n->getNumberOfChildren(), 0u);
    // equals is false even when it is compared with itself.
    EXPECT_FALSE(n->equals(n));
    // Mutators have no effect: after adding a child and setting a type, the type, child count and
    // line are unchanged.
    n->addChild(leaf(L"x"));
    n->setType(9);
    EXPECT_EQ(n->getType(), Token::NULL_TREE_LOOKAHEAD);
    EXPECT_EQ(n->getNumberOfChildren(), 0u);
    EXPECT_EQ(n->getLine(), 0);
}

TEST(ASTFactory, MakeBuildsTheShapesOfTheList)
{
    ASTFactory f;
    // Each root starts with an old child that make discards, so the root's children are exactly
    // the later entries.
    const auto withOldChild = [] { return tree(leaf(L"r"), {leaf(L"old")}); };
    // Null entries are skipped. When the first entry is null, the rest become a flat sibling list
    // with no root. An entry that has siblings brings them in as further children, and an entry
    // that has its own subtree keeps it.
    const struct {
        std::vector<ASTRefCount<AST>> nodes;
        const wchar_t* shape;
    } cases[] = {
        {{}, L"<null>"},
        {{withOldChild()}, L" r"},
        {{withOldChild(), leaf(L"a"), nullAST, leaf(L"b")}, L" ( r a b )"},
        {{nullAST, leaf(L"a"), leaf(L"b")}, L" a b"},
        {{nullAST, nullAST}, L"<null>"},
        {{leaf(L"r"), list({leaf(L"a"), leaf(L"x")}), leaf(L"b")}, L" ( r a x b )"},
        {{leaf(L"r"), tree(leaf(L"a"), {leaf(L"c")}), leaf(L"b")}, L" ( r ( a c ) b )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lisp(f.make(c.nodes)), c.shape);

    // add returns the array so that calls can chain, and the array form gives the same shape as
    // the vector form.
    auto* array = new ASTArray(3);
    array->add(leaf(L"r"))->add(leaf(L"a"));
    EXPECT_EQ(lisp(f.make(array)), L" ( r a )");
}

TEST(ASTFactory, AddingChildrenToAnEmptyPairMakesAFlatList)
{
    ASTFactory f;
    ASTPair pair;
    const ASTRefCount<AST> a = leaf(L"a");
    const ASTRefCount<AST> b = leaf(L"b");
    const ASTRefCount<AST> c = leaf(L"c");
    // With no root, each child is appended as a sibling: the first becomes the root, the null is
    // skipped, and pair.child tracks the last one added.
    f.addASTChild(pair, a);
    f.addASTChild(pair, nullAST);
    f.addASTChild(pair, b);
    f.addASTChild(pair, c);
    EXPECT_EQ(pair.root.get(), a.get());
    EXPECT_EQ(lisp(pair.root), L" a b c");
    EXPECT_FALSE(a->getFirstChild());
    EXPECT_EQ(pair.child.get(), c.get());
}

TEST(ASTFactory, MakingARootHangsTheTreeSoFarBelowIt)
{
    ASTFactory f;
    ASTPair empty;
    const ASTRefCount<AST> r = leaf(L"r");
    // A root on an empty pair is simply set; there is no earlier tree to hang below it.
    f.makeASTRoot(empty, r);
    EXPECT_EQ(empty.root.get(), r.get());
    EXPECT_FALSE(r->getFirstChild());
    EXPECT_FALSE(empty.child);

    ASTPair pair;
    const ASTRefCount<AST> a = tree(leaf(L"a"), {leaf(L"b")});
    f.addASTChild(pair, a);
    const ASTRefCount<AST> top = leaf(L"+");
    // The old root a becomes the first child of +, and child points at a, so c is appended after
    // it.
    f.makeASTRoot(pair, top);
    EXPECT_EQ(pair.root.get(), top.get());
    EXPECT_EQ(pair.child.get(), a.get());
    f.addASTChild(pair, leaf(L"c"));
    EXPECT_EQ(lisp(pair.root), L" ( + ( a b ) c )");
    // A null root leaves the pair unchanged.
    f.makeASTRoot(pair, nullAST);
    EXPECT_EQ(pair.root.get(), top.get());
}

TEST(ASTFactory, OperatorRootsBuildLeftAssociativeTrees)
{
    // a - b - c as a rule builds it: operand, operator root, operand, operator root, operand.
    ASTFactory f;
    ASTPair pair;
    f.addASTChild(pair, leaf(L"a"));
    // Trace: this root takes a as its child; b follows a; the next root takes the whole (- a b) as
    // its child; c follows that.
    f.makeASTRoot(pair, node(53, L"-"));
    f.addASTChild(pair, leaf(L"b"));
    f.makeASTRoot(pair, node(53, L"-"));
    f.addASTChild(pair, leaf(L"c"));
    EXPECT_EQ(lisp(pair.root), L" ( - ( - a b ) c )");
}

TEST(ASTFactory, TableGrowsAndEveryUnregisteredEntryIsTheDefault)
{
    InspectableFactory f;
    // The table starts with 4 entries. setMaxNodeType grows it to type + 1 slots, 81 for 80, and
    // never shrinks it. Registering type 90 grows it to 91.
    EXPECT_EQ(f.entries(), 4u);
    f.setMaxNodeType(80);
    EXPECT_EQ(f.entries(), 81u);
    f.setMaxNodeType(2);
    EXPECT_EQ(f.entries(), 81u);
    EXPECT_TRUE(f.allDefault());
    f.registerFactory(90, "CommonASTWithHiddenTokens", &CommonASTWithHiddenTokens::factory);
    EXPECT_EQ(f.entries(), 91u);
    EXPECT_FALSE(f.allDefault());
}

TEST(ASTFactory, RegistrationRejectsReservedTypesAndMissingFunctions)
{
    // Types 3, 0 and -1 are rejected before the function is checked, which is why type 0 with a
    // null function reports the type. At 4 and 50, the null function is the error. A rejected call
    // leaves every entry at the default.
    const struct {
        int type;
        ASTFactory::factory_type factory;
        const wchar_t* message;
    } cases[] = {
        {3, &CommonAST::factory, L"Internal parser error invalid type passed to RegisterFactory"},
        {-1, &CommonAST::factory, L"Internal parser error invalid type passed to RegisterFactory"},
        {0, nullptr, L"Internal parser error invalid type passed to RegisterFactory"},
        {4, nullptr, L"Internal parser error 0 factory passed to RegisterFactory"},
        {50, nullptr, L"Internal parser error 0 factory passed to RegisterFactory"},
    };
    for (const auto& c : cases) {
        InspectableFactory f;
        try {
            f.registerFactory(c.type, "X", c.factory);
            // Reached only if registration did not throw.
            ADD_FAILURE() << "accepted type " << c.type;
        } catch (const LLkException& e) {
            EXPECT_EQ(e.getMessage(), c.message) << c.type;
        }
        EXPECT_TRUE(f.allDefault());
    }
}

TEST(ASTFactory, CreatesNodesByTypeWithTheRegisteredOrDefaultClass)
{
    InspectableFactory f;
    f.setMaxNodeType(10);
    f.registerFactory(7, "CommonASTWithHiddenTokens", &CommonASTWithHiddenTokens::factory);
    // Types 11 and 5000 lie past the 11-slot table and -1 lies below it, yet each gets the default
    // class rather than an error.
    const struct {
        int type;
        const wchar_t* typeName;
    } cases[] = {
        {7, L"CommonASTWithHiddenTokens"},
        {5, L"CommonAST"},
        {10, L"CommonAST"},
        {11, L"CommonAST"},   // beyond the table: the default class
        {5000, L"CommonAST"},
        {-1, L"CommonAST"},   // a skip type: the default class
    };
    for (const auto& c : cases) {
        const ASTRefCount<AST> n = f.create(c.type, L"t");
        EXPECT_STREQ(n->typeName(), c.typeName) << c.type;
        EXPECT_EQ(n->getType(), c.type);
        EXPECT_EQ(n->getText(), L"t");
        // The token and node overloads of create pick the class from the type they carry, just as
        // the int overload does.
        const TokenRefCount<Token> tok(new CommonToken(c.type, L"k"));
        EXPECT_STREQ(f.create(tok)->typeName(), c.typeName) << c.type;
        EXPECT_STREQ(f.create(n)->typeName(), c.typeName) << c.type;
    }
    // The argumentless create gives type 0, a null node gives a null result, and a type without
    // text gives empty text.
    const ASTRefCount<AST> plain = f.create();
    EXPECT_EQ(plain->getType(), 0);
    EXPECT_TRUE(f.create(nullAST) == nullptr);
    EXPECT_EQ(f.create(12)->getText(), L"");
}

TEST(ASTFactory, ReplacingTheDefaultChangesEveryUnregisteredType)
{
    ASTFactory f;
    f.setMaxNodeType(20);
    // Replacing the default descriptor changes type 15 and the argumentless create, since neither
    // has a registered class.
    f.setASTNodeFactory(CommonASTWithHiddenTokens::TYPE_NAME, &CommonASTWithHiddenTokens::factory);
    EXPECT_STREQ(f.create(15)->typeName(), L"CommonASTWithHiddenTokens");
    EXPECT_STREQ(f.create()->typeName(), L"CommonASTWithHiddenTokens");

    // The class that is reported comes from the node that the function creates, not from the name
    // passed to the constructor.
    ASTFactory named(L"Hidden", &CommonASTWithHiddenTokens::factory);
    EXPECT_STREQ(named.create(2)->typeName(), L"CommonASTWithHiddenTokens");
}

TEST(ASTFactory, NodesFromTokensTakeTypeAndText)
{
    ASTFactory f;
    const TokenRefCount<Token> tok(new CommonToken(9, L"word"));
    const ASTRefCount<AST> n = f.create(tok);
    EXPECT_EQ(n->getType(), 9);
    EXPECT_EQ(n->getText(), L"word");
    const ASTRefCount<AST> copy = f.create(n);
    EXPECT_EQ(copy->getType(), 9);
    EXPECT_EQ(copy->getText(), L"word");
}

TEST(ASTFactory, DuplicatesNodesTreesAndLists)
{
    ASTFactory f;
    EXPECT_FALSE(f.dup(nullAST));
    EXPECT_FALSE(f.dupTree(nullAST));
    EXPECT_FALSE(f.dupList(nullAST));

    // A list a, b, c in which a has children x and (y z).
    const ASTRefCount<AST> original =
        list({tree(leaf(L"a"), {leaf(L"x"), tree(leaf(L"y"), {leaf(L"z")})}), leaf(L"b"), leaf(L"c")});
    // dup copies one node, dupTree copies the node with its subtree but no siblings, and dupList
    // copies the siblings as well.
    const ASTRefCount<AST> one = f.dup(original);
    EXPECT_EQ(lisp(one), L" a");
    const ASTRefCount<AST> subtree = f.dupTree(original);
    EXPECT_EQ(lisp(subtree), L" ( a x ( y z ) )");
    const ASTRefCount<AST> all = f.dupList(original);
    EXPECT_EQ(lisp(all), L" ( a x ( y z ) ) b c");
    EXPECT_TRUE(all->equalsList(original));
    // Each top-level node of the copy is a distinct object from its original.
    for (ASTRefCount<AST> o = original, d = all; o; o = o->getNextSibling(), d = d->getNextSibling())
        EXPECT_NE(o.get(), d.get());
}

TEST(ASTFactory, ArrayGrowsPastItsCapacity)
{
    ASTFactory f;
    auto* array = new ASTArray(1);
    // Three adds into a capacity of 1: size reaches 3, and make still sees all three nodes.
    array->add(leaf(L"r"))->add(leaf(L"a"))->add(leaf(L"b"));
    EXPECT_EQ(array->size, 3);
    EXPECT_EQ(lisp(f.make(array)), L" ( r a b )");
}

} // namespace
} // namespace llk

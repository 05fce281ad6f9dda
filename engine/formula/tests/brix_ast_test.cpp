/*
 * Tests BRIXAST nodes: what the factory, the token constructor and each initialize set, that
 * initialize leaves the cached object id alone, and that clone and copy take a node's type, text
 * and position but neither its links nor its cache.
 */
#include <gtest/gtest.h>

#include "engine/formula/brix_ast.h"
#include "engine/parser/ast_factory.h"
#include "engine/parser/common_token.h"

namespace {

// The static cast relies on every node here being made by BRIXAST's factory or constructor.
BRIXAST* asNode(const llk::ASTRefCount<llk::AST>& node)
{
    return static_cast<BRIXAST*>(node.get());
}

// A node counts as resolved when any part of its cached oid differs from the all -1 value of a
// fresh node.
bool resolved(const BRIXAST* node)
{
    const COID& oid = node->cachedOid;
    return oid.type != EItemType(-1) || oid.id != -1 || oid.id2 != -1;
}

llk::TokenRefCount<llk::Token> token(int type, const wchar_t* text, int line, int column)
{
    llk::TokenRefCount<llk::Token> t(new llk::CommonToken(type, text));
    t->setLine(line);
    t->setColumn(column);
    return t;
}

TEST(BRIXAST, FactoryMakesAnEmptyUnresolvedNode)
{
    llk::ASTRefCount<llk::AST> node = BRIXAST::factory();
    EXPECT_EQ(node->getType(), 0);
    EXPECT_EQ(node->getText(), L"");
    EXPECT_FALSE(node->getFirstChild());
    EXPECT_EQ(node->getLine(), 0);
    EXPECT_EQ(node->getColumn(), 0);
    EXPECT_EQ(asNode(node)->cachedOid.type, -1);
    EXPECT_EQ(asNode(node)->cachedOid.id, -1);
    EXPECT_EQ(asNode(node)->cachedOid.id2, -1);
    // typeName reports the base name CommonAST, not BRIXAST.
    EXPECT_STREQ(node->typeName(), L"CommonAST");
}

TEST(BRIXAST, TokenNodesTakeThePositionOtherNodesDoNot)
{
    llk::ASTFactory factory(L"BRIXAST", &BRIXAST::factory);
    llk::ASTRefCount<llk::AST> fromToken = factory.create(token(79, L"Cost", 1, 5));
    EXPECT_EQ(fromToken->getType(), 79);
    EXPECT_EQ(fromToken->getText(), L"Cost");
    EXPECT_EQ(fromToken->getLine(), 1);
    EXPECT_EQ(fromToken->getColumn(), 5);

    // A node made from a type and text gets no position: line and column both stay 0.
    llk::ASTRefCount<llk::AST> made = factory.create(8, L"FNC");
    EXPECT_EQ(made->getLine(), 0);
    EXPECT_EQ(made->getColumn(), 0);

    BRIXAST direct(token(7, L"12", 3, 7));
    EXPECT_EQ(direct.getType(), 7);
    EXPECT_EQ(direct.getText(), L"12");
    EXPECT_EQ(direct.getLine(), 3);
    EXPECT_EQ(direct.getColumn(), 7);
    EXPECT_FALSE(resolved(&direct));

    // Initializing from another node takes its type and text but not its position.
    llk::ASTRefCount<llk::AST> node = BRIXAST::factory();
    // The node initialization replaces what the token initialization set, so the final type and
    // text are those of fromToken.
    node->initialize(token(6, L"1.5", 3, 7));
    node->initialize(fromToken);
    EXPECT_EQ(node->getType(), 79);
    EXPECT_EQ(node->getText(), L"Cost");
    EXPECT_EQ(node->getLine(), 0);
    EXPECT_EQ(node->getColumn(), 0);
}

TEST(BRIXAST, InitializingKeepsAResolvedCache)
{
    llk::ASTRefCount<llk::AST> node = BRIXAST::factory();
    // The cache is set by hand before all three kinds of initialize: from a token, from a type and
    // text, and from a node.
    asNode(node)->cachedOid = COID(EItemType(38), 1042, -1);
    node->initialize(token(79, L"a", 1, 2));
    node->initialize(10, L"SIMPLE_IDENT");
    node->initialize(BRIXAST::factory());
    EXPECT_EQ(asNode(node)->cachedOid.type, 38);
    EXPECT_EQ(asNode(node)->cachedOid.id, 1042);
    EXPECT_EQ(asNode(node)->cachedOid.id2, -1);
}

TEST(BRIXAST, ClonesAndCopiesStartUnresolvedWithoutLinks)
{
    llk::ASTFactory factory(L"BRIXAST", &BRIXAST::factory);
    llk::ASTRefCount<llk::AST> node = factory.create(token(52, L"+", 2, 4));
    node->addChild(factory.create(7, L"1"));
    node->setNextSibling(factory.create(7, L"2"));
    // The cache and both links are set on the original so that the checks below show none of them
    // is carried over.
    asNode(node)->cachedOid = COID(EItemType(3), 17, -1);

    llk::ASTRefCount<llk::AST> clone = node->clone();
    BRIXAST copy(*asNode(node));
    for (const BRIXAST* c : {asNode(clone), &copy}) {
        EXPECT_EQ(c->getType(), 52);
        EXPECT_EQ(c->getText(), L"+");
        EXPECT_EQ(c->getLine(), 2);
        EXPECT_EQ(c->getColumn(), 4);
        EXPECT_FALSE(c->getFirstChild());
        EXPECT_FALSE(c->getNextSibling());
        EXPECT_FALSE(resolved(c));
    }
    // The clone is a BRIXAST, not just a node of the base type.
    EXPECT_NE(dynamic_cast<BRIXAST*>(clone.get()), nullptr);
}

} // namespace

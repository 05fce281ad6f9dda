/*
 * Builds and copies formula-tree nodes that also keep the line and column of their source token.
 * Building from a token takes the position from it. Initializing from another node sets the
 * position to 0.
 */
#include "engine/formula/brix_ast.h"

BRIXAST::BRIXAST() = default;

BRIXAST::BRIXAST(llk::TokenRefCount<llk::Token> token)
{
    BRIXAST::initialize(token);
}

// Copies the position only; cachedOid and learnt are not in the list, so they start with their
// defaults.
BRIXAST::BRIXAST(const BRIXAST& other)
    : CommonAST(other), column(other.column), line(other.line)
{
}

BRIXAST::~BRIXAST() = default;

llk::ASTRefCount<llk::AST> BRIXAST::clone() const
{
    return llk::ASTRefCount<llk::AST>(new BRIXAST(*this));
}

void BRIXAST::initialize(int t, const llk::llk_string& txt)
{
    CommonAST::initialize(t, txt);
}

void BRIXAST::initialize(llk::ASTRefCount<llk::AST> t)
{
    CommonAST::initialize(t);
    column = 0;
    line = 0;
}

void BRIXAST::initialize(llk::TokenRefCount<llk::Token> t)
{
    CommonAST::initialize(t);
    column = t->getColumn();
    line = t->getLine();
}

int BRIXAST::getColumn() const
{
    return column;
}

int BRIXAST::getLine() const
{
    return line;
}

llk::ASTRefCount<llk::AST> BRIXAST::factory()
{
    return llk::ASTRefCount<llk::AST>(new BRIXAST());
}

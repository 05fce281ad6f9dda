#include "engine/formula/brix_ast.h"

BRIXAST::BRIXAST() = default;

BRIXAST::BRIXAST(llk::TokenRefCount<llk::Token> token)
    : column(token->getColumn()), line(token->getLine())
{
    type = token->getType();
    text = token->getText();
}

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
    setType(t);
    setText(txt);
}

void BRIXAST::initialize(llk::ASTRefCount<llk::AST> t)
{
    setType(t->getType());
    setText(t->getText());
    column = 0;
    line = 0;
}

void BRIXAST::initialize(llk::TokenRefCount<llk::Token> t)
{
    setType(t->getType());
    setText(t->getText());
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

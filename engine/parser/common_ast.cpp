/*
 * Stores a node's type and text in fields, giving the BaseAST getters and setters state. The
 * initialize forms and clone all pass through these fields.
 */
#include "engine/parser/common_ast.h"

namespace llk {

const wchar_t* const CommonAST::TYPE_NAME = L"CommonAST";

CommonAST::CommonAST() = default;

// The BaseAST copy leaves the links out.
CommonAST::CommonAST(const CommonAST& other) : BaseAST(other), type(other.type), text(other.text)
{
}

CommonAST::~CommonAST() = default;

const wchar_t* CommonAST::typeName() const
{
    return TYPE_NAME;
}

ASTRefCount<AST> CommonAST::clone() const
{
    return ASTRefCount<AST>(new CommonAST(*this));
}

llk_string CommonAST::getText() const
{
    return text;
}

int CommonAST::getType() const
{
    return type;
}

void CommonAST::initialize(int t, const llk_string& txt)
{
    setType(t);
    setText(txt);
}

void CommonAST::initialize(ASTRefCount<AST> t)
{
    // t must not be empty. It is read only through getType and getText, so any node kind will do.
    setType(t->getType());
    setText(t->getText());
}

void CommonAST::initialize(TokenRefCount<Token> t)
{
    setType(t->getType());
    setText(t->getText());
}

void CommonAST::setText(const llk_string& txt)
{
    text = txt;
}

void CommonAST::setType(int t)
{
    type = t;
}

ASTRefCount<AST> CommonAST::factory()
{
    return ASTRefCount<AST>(new CommonAST());
}

} // namespace llk

/*
 * A placeholder node for an absent tree: every comparison answers false, searches return empty
 * lists, the child count is 0, and all setters and initializers are ignored. Its text and string
 * forms are one fixed marker. clone, getFirstChild and getNextSibling return a handle to this same
 * node rather than a null handle, so a walk that follows them keeps landing here.
 */
#include "engine/parser/ast_null_type.h"

namespace llk {

namespace {

const wchar_t* const NULL_TEXT = L"<ASTNULL>";

} // namespace

const wchar_t* ASTNULLType::typeName() const
{
    return L"ASTNULLType";
}

ASTRefCount<AST> ASTNULLType::clone() const
{
    // Hands out this node itself instead of a copy, so every duplicate made through dup is the
    // same object.
    return ASTRefCount<AST>(this);
}

bool ASTNULLType::equals(ASTRefCount<AST>) const
{
    return false;
}

bool ASTNULLType::equalsList(ASTRefCount<AST>) const
{
    return false;
}

bool ASTNULLType::equalsListPartial(ASTRefCount<AST>) const
{
    return false;
}

bool ASTNULLType::equalsTree(ASTRefCount<AST>) const
{
    return false;
}

bool ASTNULLType::equalsTreePartial(ASTRefCount<AST>) const
{
    return false;
}

std::vector<ASTRefCount<AST>> ASTNULLType::findAll(ASTRefCount<AST>)
{
    return {};
}

std::vector<ASTRefCount<AST>> ASTNULLType::findAllPartial(ASTRefCount<AST>)
{
    return {};
}

void ASTNULLType::addChild(ASTRefCount<AST>) {}

std::size_t ASTNULLType::getNumberOfChildren() const
{
    return 0;
}

ASTRefCount<AST> ASTNULLType::getFirstChild() const
{
    return ASTRefCount<AST>(this);
}

ASTRefCount<AST> ASTNULLType::getNextSibling() const
{
    return ASTRefCount<AST>(this);
}

llk_string ASTNULLType::getText() const
{
    return NULL_TEXT;
}

int ASTNULLType::getType() const
{
    // Its type is Token::NULL_TREE_LOOKAHEAD whatever setType was asked, since setType does
    // nothing.
    return Token::NULL_TREE_LOOKAHEAD;
}

void ASTNULLType::initialize(int, const llk_string&) {}

void ASTNULLType::initialize(ASTRefCount<AST>) {}

void ASTNULLType::initialize(TokenRefCount<Token>) {}

void ASTNULLType::setFirstChild(ASTRefCount<AST>) {}

void ASTNULLType::setNextSibling(ASTRefCount<AST>) {}

void ASTNULLType::setText(const llk_string&) {}

void ASTNULLType::setType(int) {}

llk_string ASTNULLType::toString() const
{
    return NULL_TEXT;
}

llk_string ASTNULLType::toStringList() const
{
    return NULL_TEXT;
}

llk_string ASTNULLType::toStringTree() const
{
    return NULL_TEXT;
}

} // namespace llk

/*
 * Base node members kept out of line; a copy starts without a reference record, and line and
 * column default to 0.
 */
#include "engine/parser/ast.h"

namespace llk {

template struct CountRecord<AST>;

constinit const ASTRefCount<AST> nullAST;

AST::AST() = default;

AST::AST(const AST&) {}

AST::~AST() = default;

int AST::getColumn() const
{
    return 0;
}

int AST::getLine() const
{
    return 0;
}

} // namespace llk

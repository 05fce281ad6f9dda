// The work pair of a rule that builds a tree: the tree so far and the last node appended at
// its top level.
#pragma once

#include "engine/parser/ast.h"

namespace llk {

struct ASTPair {
    ASTRefCount<AST> root;
    ASTRefCount<AST> child;

    // Moves child along its next-sibling links to the last sibling.
    void advanceChildToEnd();
};

} // namespace llk

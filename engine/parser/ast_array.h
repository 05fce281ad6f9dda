// A fixed list of nodes that a parser fills and hands to ASTFactory::make.
#pragma once

#include <vector>

#include "engine/parser/ast.h"

namespace llk {

struct ASTArray {
    int size = 0;
    std::vector<ASTRefCount<AST>> nodes;

    explicit ASTArray(int capacity);
    // Stores node at index size and raises size; returns this array for chaining.
    ASTArray* add(ASTRefCount<AST> node);
};

} // namespace llk

// The null object of tree walking: type 3, text "<ASTNULL>", and its own first child, next
// sibling and clone, so that a walk that descends from it stays on it.
#pragma once

#include "engine/parser/ast.h"

namespace llk {

class ASTNULLType : public AST {
public:
    const wchar_t* typeName() const override;
    ASTRefCount<AST> clone() const override;
    bool equals(ASTRefCount<AST> t) const override;
    bool equalsList(ASTRefCount<AST> t) const override;
    bool equalsListPartial(ASTRefCount<AST> sub) const override;
    bool equalsTree(ASTRefCount<AST> t) const override;
    bool equalsTreePartial(ASTRefCount<AST> sub) const override;
    std::vector<ASTRefCount<AST>> findAll(ASTRefCount<AST> target) override;
    std::vector<ASTRefCount<AST>> findAllPartial(ASTRefCount<AST> sub) override;
    void addChild(ASTRefCount<AST> c) override;
    std::size_t getNumberOfChildren() const override;
    ASTRefCount<AST> getFirstChild() const override;
    ASTRefCount<AST> getNextSibling() const override;
    llk_string getText() const override;
    int getType() const override;
    void initialize(int t, const llk_string& txt) override;
    void initialize(ASTRefCount<AST> t) override;
    void initialize(TokenRefCount<Token> t) override;
    void setFirstChild(ASTRefCount<AST> c) override;
    void setNextSibling(ASTRefCount<AST> n) override;
    void setText(const llk_string& txt) override;
    void setType(int type) override;
    llk_string toString() const override;
    llk_string toStringList() const override;
    llk_string toStringTree() const override;
};

} // namespace llk

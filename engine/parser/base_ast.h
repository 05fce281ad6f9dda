// The linked tree node: first child and next sibling, with comparisons, searches and the
// LISP-form texts.
#pragma once

#include "engine/parser/ast.h"

namespace llk {

class BaseAST : public AST {
public:
    BaseAST();
    // Copies nothing of the links: the copy has no children and no siblings.
    BaseAST(const BaseAST& other);
    ~BaseAST() override;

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
    void setFirstChild(ASTRefCount<AST> c) override;
    void setNextSibling(ASTRefCount<AST> n) override;
    void setText(const llk_string& txt) override;
    void setType(int type) override;
    llk_string toString() const override;
    llk_string toStringList() const override;
    llk_string toStringTree() const override;
    virtual void removeChildren();

protected:
    ASTRefCount<AST> down;
    ASTRefCount<AST> right;

private:
    void collect(std::vector<ASTRefCount<AST>>& found, const ASTRefCount<AST>& target,
                 bool partial);
};

} // namespace llk

// The tree-node interface. Nodes are kept in first-child/next-sibling form and are owned only
// through counted tree handles; a node carries the pointer to its reference record.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/parser/counted_handle.h"
#include "engine/parser/llk_string.h"
#include "engine/parser/token.h"

namespace llk {

class AST;

using ASTRef = CountRecord<AST>;
extern template struct CountRecord<AST>;

template <class T>
using ASTRefCount = CountedHandle<AST, T>;

class AST {
public:
    AST();
    // A copy is a new node with a record of its own.
    AST(const AST& other);
    AST& operator=(const AST&) = delete;
    virtual ~AST();

    virtual const wchar_t* typeName() const = 0;
    virtual ASTRefCount<AST> clone() const = 0;
    virtual bool equals(ASTRefCount<AST> t) const = 0;
    virtual bool equalsList(ASTRefCount<AST> t) const = 0;
    virtual bool equalsListPartial(ASTRefCount<AST> sub) const = 0;
    virtual bool equalsTree(ASTRefCount<AST> t) const = 0;
    virtual bool equalsTreePartial(ASTRefCount<AST> sub) const = 0;
    virtual std::vector<ASTRefCount<AST>> findAll(ASTRefCount<AST> target) = 0;
    virtual std::vector<ASTRefCount<AST>> findAllPartial(ASTRefCount<AST> sub) = 0;
    virtual void addChild(ASTRefCount<AST> c) = 0;
    virtual std::size_t getNumberOfChildren() const = 0;
    virtual ASTRefCount<AST> getFirstChild() const = 0;
    virtual ASTRefCount<AST> getNextSibling() const = 0;
    virtual llk_string getText() const = 0;
    virtual int getType() const = 0;
    virtual void initialize(int t, const llk_string& txt) = 0;
    virtual void initialize(ASTRefCount<AST> t) = 0;
    virtual void initialize(TokenRefCount<Token> t) = 0;
    virtual void setFirstChild(ASTRefCount<AST> c) = 0;
    virtual void setNextSibling(ASTRefCount<AST> n) = 0;
    virtual void setText(const llk_string& txt) = 0;
    virtual void setType(int type) = 0;
    virtual llk_string toString() const = 0;
    virtual llk_string toStringList() const = 0;
    virtual llk_string toStringTree() const = 0;
    virtual int getColumn() const;
    virtual int getLine() const;

private:
    template <class>
    friend struct CountRecord;
    ASTRef* countRecord = nullptr;
};

// A tree handle that holds no node.
extern const ASTRefCount<AST> nullAST;
inline constexpr AST* nullASTptr = nullptr;

} // namespace llk

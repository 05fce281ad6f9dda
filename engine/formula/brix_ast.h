// The node of formula trees: an ordinary tree node that also knows where in the formula text
// its token stood, and caches the model item that its name resolves to, so that a prepared
// tree looks each name up once however often it is evaluated.
#pragma once

#include "engine/foundation/item_types.h"
#include "engine/parser/common_ast.h"

class BRIXAST : public llk::CommonAST {
public:
    // Type 0, empty text, line and column 0, cache unresolved.
    BRIXAST();
    // Type, text, line and column of the token; cache unresolved.
    explicit BRIXAST(llk::TokenRefCount<llk::Token> token);
    // Type, text, line and column; no links, and the cache is not copied.
    BRIXAST(const BRIXAST& other);
    ~BRIXAST() override;

    // A new node like this one: no children, no siblings, cache unresolved.
    llk::ASTRefCount<llk::AST> clone() const override;
    // Type and text; position and cache stay.
    void initialize(int t, const llk::llk_string& txt) override;
    // Type and text of the other node; line and column become 0, the cache stays.
    void initialize(llk::ASTRefCount<llk::AST> t) override;
    // Type, text, line and column of the token; the cache stays.
    void initialize(llk::TokenRefCount<llk::Token> t) override;
    int getColumn() const override;
    int getLine() const override;
    // The node's text without a copy; valid until the text is set again.
    const llk::llk_string& textView() const { return text; }

    // A new default node: the creation function of the formula parser's tree factory.
    static llk::ASTRefCount<llk::AST> factory();
    // A node of a formula tree, every one of which the factory made.
    static BRIXAST& of(const llk::ASTRefCount<llk::AST>& node)
    {
        return *static_cast<BRIXAST*>(node.get());
    }
    // Its text without a copy.
    static const llk::llk_string& textOf(const llk::ASTRefCount<llk::AST>& node)
    {
        return of(node).textView();
    }

protected:
    int column = 0;
    int line = 0;

public:
    // The item the node's name resolves to; all fields -1 while unresolved. The evaluation
    // contexts fill and read it.
    COID cachedOid;

    static constexpr COID UNRESOLVED{};
};

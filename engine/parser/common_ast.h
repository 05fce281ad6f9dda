// The ordinary tree node: a token type and a text.
#pragma once

#include "engine/parser/base_ast.h"

namespace llk {

class CommonAST : public BaseAST {
public:
    static const wchar_t* const TYPE_NAME;

    CommonAST();
    // Copies type and text; the copy has no links.
    CommonAST(const CommonAST& other);
    ~CommonAST() override;

    const wchar_t* typeName() const override;
    // A new node with the same type and text and no links.
    ASTRefCount<AST> clone() const override;
    llk_string getText() const override;
    int getType() const override;
    void initialize(int t, const llk_string& txt) override;
    void initialize(ASTRefCount<AST> t) override;
    void initialize(TokenRefCount<Token> t) override;
    void setText(const llk_string& txt) override;
    void setType(int t) override;

    // A new, empty node.
    static ASTRefCount<AST> factory();

protected:
    int type = 0;
    llk_string text;
};

} // namespace llk

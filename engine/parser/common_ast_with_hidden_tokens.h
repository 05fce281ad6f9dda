// A tree node that takes over the hidden-token links of the token it is made from.
#pragma once

#include "engine/parser/common_ast.h"

namespace llk {

class CommonASTWithHiddenTokens : public CommonAST {
public:
    static const wchar_t* const TYPE_NAME;

    CommonASTWithHiddenTokens();
    // Copies type, text and both links; the copy has no children or siblings.
    CommonASTWithHiddenTokens(const CommonASTWithHiddenTokens& other);
    ~CommonASTWithHiddenTokens() override;

    const wchar_t* typeName() const override;
    ASTRefCount<AST> clone() const override;
    void initialize(int t, const llk_string& txt) override;
    // Type and text, and the links when t is a CommonASTWithHiddenTokens (else none).
    void initialize(ASTRefCount<AST> t) override;
    // Type and text, and the links when t is a CommonHiddenStreamToken (else none).
    void initialize(TokenRefCount<Token> t) override;
    virtual TokenRefCount<Token> getHiddenAfter() const;
    virtual TokenRefCount<Token> getHiddenBefore() const;

    // A new, empty node.
    static ASTRefCount<AST> factory();

protected:
    TokenRefCount<Token> hiddenBefore;
    TokenRefCount<Token> hiddenAfter;
};

} // namespace llk

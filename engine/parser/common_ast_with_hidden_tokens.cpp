/*
 * Extends CommonAST with the hidden tokens before and after a node. Each initialize form sets type
 * and text through CommonAST. The AST and token forms also take the links over from a source of
 * the matching kind.
 */
#include "engine/parser/common_ast_with_hidden_tokens.h"

#include "engine/parser/common_hidden_stream_token.h"

namespace llk {

const wchar_t* const CommonASTWithHiddenTokens::TYPE_NAME = L"CommonASTWithHiddenTokens";

CommonASTWithHiddenTokens::CommonASTWithHiddenTokens() = default;

CommonASTWithHiddenTokens::CommonASTWithHiddenTokens(const CommonASTWithHiddenTokens& other)
    : CommonAST(other), hiddenBefore(other.hiddenBefore), hiddenAfter(other.hiddenAfter)
{
}

CommonASTWithHiddenTokens::~CommonASTWithHiddenTokens() = default;

const wchar_t* CommonASTWithHiddenTokens::typeName() const
{
    return TYPE_NAME;
}

ASTRefCount<AST> CommonASTWithHiddenTokens::clone() const
{
    // The copy keeps both links.
    return ASTRefCount<AST>(new CommonASTWithHiddenTokens(*this));
}

void CommonASTWithHiddenTokens::initialize(int t, const llk_string& txt)
{
    CommonAST::initialize(t, txt);
}

void CommonASTWithHiddenTokens::initialize(ASTRefCount<AST> t)
{
    CommonAST::initialize(t);
    const auto* other = dynamic_cast<const CommonASTWithHiddenTokens*>(t.get());
    // A source of another kind sets both links to nullToken, so a reused node keeps none of its
    // former links.
    hiddenBefore = other ? other->getHiddenBefore() : nullToken;
    hiddenAfter = other ? other->getHiddenAfter() : nullToken;
}

void CommonASTWithHiddenTokens::initialize(TokenRefCount<Token> t)
{
    CommonAST::initialize(t);
    // from yields null for any token that is not a CommonHiddenStreamToken, and the tests below
    // turn that into empty links.
    const CommonHiddenStreamToken* token = CommonHiddenStreamToken::from(t);
    hiddenBefore = token ? token->getHiddenBefore() : nullToken;
    hiddenAfter = token ? token->getHiddenAfter() : nullToken;
}

TokenRefCount<Token> CommonASTWithHiddenTokens::getHiddenAfter() const
{
    return hiddenAfter;
}

TokenRefCount<Token> CommonASTWithHiddenTokens::getHiddenBefore() const
{
    return hiddenBefore;
}

ASTRefCount<AST> CommonASTWithHiddenTokens::factory()
{
    return ASTRefCount<AST>(new CommonASTWithHiddenTokens());
}

} // namespace llk

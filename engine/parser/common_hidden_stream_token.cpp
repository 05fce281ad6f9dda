/*
 * Adds two token links to CommonToken that the setters fill and the getters return. from lets
 * callers reach them through a plain token handle.
 */
#include "engine/parser/common_hidden_stream_token.h"

namespace llk {

CommonHiddenStreamToken::CommonHiddenStreamToken() = default;

CommonHiddenStreamToken::CommonHiddenStreamToken(int t, const llk_string& txt)
    : CommonToken(t, txt)
{
}

CommonHiddenStreamToken::CommonHiddenStreamToken(const llk_string& s) : CommonToken(s) {}

CommonHiddenStreamToken::~CommonHiddenStreamToken()
{
    // Drops both links in the destructor body, before the CommonToken part is destroyed.
    hiddenBefore = nullToken;
    hiddenAfter = nullToken;
}

TokenRefCount<Token> CommonHiddenStreamToken::getHiddenBefore() const
{
    return hiddenBefore;
}

TokenRefCount<Token> CommonHiddenStreamToken::getHiddenAfter() const
{
    return hiddenAfter;
}

void CommonHiddenStreamToken::setHiddenBefore(TokenRefCount<Token> t)
{
    hiddenBefore = std::move(t);
}

void CommonHiddenStreamToken::setHiddenAfter(TokenRefCount<Token> t)
{
    hiddenAfter = std::move(t);
}

TokenRefCount<Token> CommonHiddenStreamToken::factory()
{
    return TokenRefCount<Token>(new CommonHiddenStreamToken());
}

CommonHiddenStreamToken* CommonHiddenStreamToken::from(const TokenRefCount<Token>& t)
{
    // dynamic_cast gives null for an empty handle or for another token kind.
    return dynamic_cast<CommonHiddenStreamToken*>(t.get());
}

} // namespace llk

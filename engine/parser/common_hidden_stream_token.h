// A token that links to the hidden tokens around it, for the hidden-token filter.
#pragma once

#include "engine/parser/common_token.h"

namespace llk {

class CommonHiddenStreamToken : public CommonToken {
public:
    CommonHiddenStreamToken();
    CommonHiddenStreamToken(int t, const llk_string& txt);
    explicit CommonHiddenStreamToken(const llk_string& s);
    ~CommonHiddenStreamToken() override;

    TokenRefCount<Token> getHiddenBefore() const;
    TokenRefCount<Token> getHiddenAfter() const;
    void setHiddenBefore(TokenRefCount<Token> t);
    void setHiddenAfter(TokenRefCount<Token> t);

    // A new CommonHiddenStreamToken in a new handle.
    static TokenRefCount<Token> factory();

    // The token as a CommonHiddenStreamToken, or null when it is none (or empty).
    static CommonHiddenStreamToken* from(const TokenRefCount<Token>& t);

protected:
    TokenRefCount<Token> hiddenBefore;
    TokenRefCount<Token> hiddenAfter;
};

} // namespace llk

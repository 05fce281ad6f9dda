// A token stream that drops some token types and hides others: hidden tokens do not reach the
// parser but stay linked to the visible tokens around them and to each other.
#pragma once

#include "engine/parser/token_stream_basic_filter.h"

namespace llk {

class TokenStreamHiddenTokenFilter : public TokenStreamBasicFilter {
public:
    explicit TokenStreamHiddenTokenFilter(TokenStream& upstream);
    ~TokenStreamHiddenTokenFilter() override;

    void hide(int ttype);
    void hide(const BitSet& mask);
    BitSet getDiscardMask() const;
    BitSet getHideMask() const;
    // t's links; empty when t is not a CommonHiddenStreamToken.
    TokenRefCount<Token> getHiddenAfter(TokenRefCount<Token> t) const;
    TokenRefCount<Token> getHiddenBefore(TokenRefCount<Token> t) const;
    // The first hidden token before the first visible one.
    TokenRefCount<Token> getInitialHiddenToken() const;
    TokenRefCount<Token> nextToken() override;

protected:
    TokenRefCount<Token> LA(int i) const;
    void consume();
    void consumeFirst();

    BitSet hideMask;
    TokenRefCount<Token> lookahead;
    TokenRefCount<Token> pendingHidden;
    TokenRefCount<Token> initialHiddenToken;

private:
    bool filtered() const;
    bool hidden() const;
};

} // namespace llk

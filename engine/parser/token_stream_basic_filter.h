// A token stream that drops the tokens of chosen types from its upstream.
#pragma once

#include "engine/parser/bit_set.h"
#include "engine/parser/token_stream.h"

namespace llk {

class TokenStreamBasicFilter : public TokenStream {
public:
    explicit TokenStreamBasicFilter(TokenStream& upstream);
    ~TokenStreamBasicFilter() override;

    void discard(int ttype);
    void discard(const BitSet& mask);
    // The next upstream token whose type is not discarded; an empty handle passes unchanged.
    TokenRefCount<Token> nextToken() override;

protected:
    BitSet discardMask;
    TokenStream& upstream;
};

} // namespace llk

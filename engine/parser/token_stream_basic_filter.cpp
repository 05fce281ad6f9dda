/*
 * nextToken pulls from upstream until it gets a token whose type is not in discardMask. The mask
 * starts with room for 64 types; discard(int) adds one type, while discard(BitSet) replaces the
 * whole mask.
 */
#include "engine/parser/token_stream_basic_filter.h"

namespace llk {

TokenStreamBasicFilter::TokenStreamBasicFilter(TokenStream& up) : discardMask(64), upstream(up) {}

TokenStreamBasicFilter::~TokenStreamBasicFilter() = default;

void TokenStreamBasicFilter::discard(int ttype)
{
    discardMask.add(static_cast<unsigned int>(ttype));
}

void TokenStreamBasicFilter::discard(const BitSet& mask)
{
    discardMask = mask;
}

TokenRefCount<Token> TokenStreamBasicFilter::nextToken()
{
    TokenRefCount<Token> tok = upstream.nextToken();
    // An empty handle ends the loop and is returned as it is.
    while (tok && discardMask.member(static_cast<unsigned int>(tok->getType())))
        tok = upstream.nextToken();
    return tok;
}

} // namespace llk

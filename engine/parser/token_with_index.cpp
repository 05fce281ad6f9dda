/*
 * A CommonToken that also holds a position, 0 until setIndex; factory makes the default instances
 * that the rewrite engine's type check accepts.
 */
#include "engine/parser/token_with_index.h"

namespace llk {

TokenWithIndex::TokenWithIndex() = default;

TokenWithIndex::TokenWithIndex(int t, const llk_string& s) : CommonToken(t, s) {}

TokenWithIndex::~TokenWithIndex() = default;

void TokenWithIndex::setIndex(std::size_t i)
{
    index = i;
}

std::size_t TokenWithIndex::getIndex() const
{
    return index;
}

TokenRefCount<Token> TokenWithIndex::factory()
{
    return TokenRefCount<Token>(new TokenWithIndex());
}

} // namespace llk

/*
 * TokenBuffer forwards to a LookaheadQueue of token handles, which keeps the pending consumes and
 * marks. Its own work is filling that queue from the input stream on demand, so LA and LT pull
 * only as many tokens as depth i needs.
 */
#include "engine/parser/token_buffer.h"

namespace llk {

TokenBuffer::TokenBuffer(TokenStream& in) : input(in) {}

TokenBuffer::~TokenBuffer() = default;

void TokenBuffer::consume()
{
    tokens.consume();
}

void TokenBuffer::fill(unsigned int amount)
{
    tokens.fill(amount, [this] { return input.nextToken(); });
}

int TokenBuffer::LA(unsigned int i)
{
    fill(i);
    return tokens.at(i)->getType();
}

TokenRefCount<Token> TokenBuffer::LT(unsigned int i)
{
    fill(i);
    return tokens.at(i);
}

unsigned int TokenBuffer::mark()
{
    return tokens.mark();
}

void TokenBuffer::rewind(unsigned int m)
{
    tokens.rewind(m);
}

unsigned int TokenBuffer::entries() const
{
    return tokens.entries();
}

} // namespace llk

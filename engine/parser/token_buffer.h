// The look-ahead buffer through which an LL(k) parser reads a token stream. Tokens are pulled
// from the stream only as deep as a look-ahead asks; consumes are only counted and settled at
// the next look-ahead, mark or rewind; while marks are active consumed tokens stay queued so
// that a rewind can return to them.
#pragma once

#include "engine/parser/lookahead_queue.h"
#include "engine/parser/token_stream.h"

namespace llk {

class TokenBuffer {
public:
    explicit TokenBuffer(TokenStream& input);
    TokenBuffer(const TokenBuffer&) = delete;
    TokenBuffer& operator=(const TokenBuffer&) = delete;
    virtual ~TokenBuffer();

    void consume();
    // Type of the i-th look-ahead token (i from 1).
    int LA(unsigned int i);
    // The i-th look-ahead token (i from 1).
    TokenRefCount<Token> LT(unsigned int i);
    unsigned int mark();
    void rewind(unsigned int m);
    // Live tokens beyond the current position; consumes still pending are not subtracted.
    virtual unsigned int entries() const;

protected:
    TokenStream& input;

private:
    void fill(unsigned int amount);

    LookaheadQueue<TokenRefCount<Token>> tokens;
};

} // namespace llk

// A parser with a fixed look-ahead depth k that reads its tokens through a token buffer.
#pragma once

#include "engine/parser/parser.h"
#include "engine/parser/token_stream.h"

namespace llk {

class LLkParser : public Parser {
public:
    // Shares the given input state.
    LLkParser(const RefCount<ParserInputState>& state, int k);
    // A new input state over the buffer, not owning it.
    LLkParser(TokenBuffer& buffer, int k);
    // A new token buffer over the stream, owned by a new input state.
    LLkParser(TokenStream& stream, int k);
    ~LLkParser() override;

    int LA(unsigned int i) override;
    TokenRefCount<Token> LT(unsigned int i) override;
    void consume() override;

    using Parser::traceIn;
    using Parser::traceOut;
    // Raise or lower the depth and fill the buffer k tokens deep; nothing is written.
    virtual void traceIn(const wchar_t* rname);
    virtual void traceOut(const wchar_t* rname);

protected:
    void trace(const wchar_t* prefix, const wchar_t* rname);

    int k;
};

} // namespace llk

/*
 * Answers look-ahead and consume calls by forwarding them to the token buffer held in the input
 * state. Rule tracing only keeps the depth and fills that buffer k tokens deep.
 */
#include "engine/parser/llk_parser.h"

namespace llk {

LLkParser::LLkParser(const RefCount<ParserInputState>& state, int k_) : Parser(state), k(k_) {}

LLkParser::LLkParser(TokenBuffer& buffer, int k_)
    : Parser(RefCount<ParserInputState>(new ParserInputState(buffer))), k(k_)
{
}

// The new TokenBuffer is handed over by pointer. The TokenBuffer& constructor, by contrast, passes
// its buffer by reference.
LLkParser::LLkParser(TokenStream& stream, int k_)
    : Parser(RefCount<ParserInputState>(new ParserInputState(new TokenBuffer(stream)))), k(k_)
{
}

LLkParser::~LLkParser() = default;

int LLkParser::LA(unsigned int i)
{
    return inputState->input->LA(i);
}

TokenRefCount<Token> LLkParser::LT(unsigned int i)
{
    return inputState->input->LT(i);
}

void LLkParser::consume()
{
    inputState->input->consume();
}

void LLkParser::trace(const wchar_t*, const wchar_t*)
{
    traceIndent();
    // Nothing is written: what stays is the buffer filled k tokens deep, as far as it can be.
    for (int i = 1; i <= k; ++i) {
        // Any LLkException from LT, such as one raised while reading past the input, is caught
        // here, so tracing does not raise it.
        try {
            LT(static_cast<unsigned int>(i));
        } catch (const LLkException&) {
        }
    }
}

void LLkParser::traceIn(const wchar_t* rname)
{
    // The depth is raised before trace runs and lowered after it, so a matching traceIn and
    // traceOut see the same depth.
    ++traceDepth;
    trace(L"> ", rname);
}

void LLkParser::traceOut(const wchar_t* rname)
{
    trace(L"< ", rname);
    --traceDepth;
}

} // namespace llk

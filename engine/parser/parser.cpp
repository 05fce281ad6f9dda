/*
 * Supplies a token parser's shared behaviour over an input state held by counted handle. File
 * name, mark and rewind forward to that state and its token buffer, while match, matchNot and the
 * consumeUntil loops drive the subclass's LA, LT and consume. A failed match throws
 * MismatchedTokenException before consuming, so the offending token is still next. Error reports
 * print nothing, and tracing only keeps a depth count.
 */
#include "engine/parser/parser.h"

#include "engine/parser/mismatched_token_exception.h"

namespace llk {

bool DEBUG_PARSER = false;

Parser::Parser(const RefCount<ParserInputState>& state) : inputState(state) {}

Parser::~Parser() = default;

// Both setters store the same raw pointer, which the parser never deletes.
void Parser::setASTNodeFactory(ASTFactory* factory)
{
    astFactory = factory;
}

void Parser::setASTFactory(ASTFactory* factory)
{
    astFactory = factory;
}

ASTFactory* Parser::getASTFactory()
{
    return astFactory;
}

llk_string Parser::getFilename() const
{
    return inputState->filename;
}

void Parser::setFilename(const llk_string& f)
{
    inputState->filename = f;
}

void Parser::setInputState(RefCount<ParserInputState> state)
{
    inputState = state;
}

RefCount<ParserInputState> Parser::getInputState() const
{
    return inputState;
}

void Parser::consumeUntil(int tokenType)
{
    // End of input always stops the loop, so a type that never appears cannot run past the end; LA
    // is re-read after each consume.
    for (int la = LA(1); la != Token::EOF_TYPE && la != tokenType; la = LA(1))
        consume();
}

void Parser::consumeUntil(const BitSet& set)
{
    // End of input is tested before the set, so the end type is never cast and looked up in it.
    for (int la = LA(1); la != Token::EOF_TYPE && !set.member(static_cast<unsigned int>(la));
         la = LA(1))
        consume();
}

void Parser::match(int t)
{
    if (DEBUG_PARSER)
        traceIndent();
    // The false argument marks an ordinary match; matchNot passes true for the inverted case.
    if (LA(1) != t)
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), LT(1), t, false,
                                       getFilename());
    consume();
}

void Parser::matchNot(int t)
{
    if (LA(1) == t)
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), LT(1), t, true,
                                       getFilename());
    consume();
}

void Parser::match(const BitSet& b)
{
    if (DEBUG_PARSER)
        traceIndent();
    if (!b.member(static_cast<unsigned int>(LA(1))))
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), LT(1), b, false,
                                       getFilename());
    consume();
}

unsigned int Parser::mark()
{
    return inputState->input->mark();
}

void Parser::rewind(unsigned int pos)
{
    inputState->input->rewind(pos);
}

void Parser::recover(const RecognitionException&, const BitSet& tokenSet)
{
    // The first consume is unconditional so recovery always makes progress, even when the failing
    // token is already in the set.
    consume();
    consumeUntil(tokenSet);
}

void Parser::reportError(const RecognitionException&) {}

void Parser::reportError(const llk_string&) {}

void Parser::reportWarning(const llk_string&) {}

void Parser::traceIndent() {}

void Parser::traceIn(const char*)
{
    ++traceDepth;
}

void Parser::traceOut(const char*)
{
    --traceDepth;
}

} // namespace llk

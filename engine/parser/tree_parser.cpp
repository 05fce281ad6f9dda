/*
 * Checks the node in hand against an expected type, a type set or an excluded type, and throws
 * MismatchedTokenException with the walker's token names on failure. Each walker either owns a new
 * input state or shares another's.
 */
#include "engine/parser/tree_parser.h"

#include "engine/parser/ast_null_type.h"
#include "engine/parser/mismatched_token_exception.h"

namespace llk {

namespace {

bool present(const ASTRefCount<AST>& t)
{
    // An empty handle and the shared ASTNULL node both count as absent, so every match form throws
    // on either.
    return t && t.get() != TreeParser::ASTNULL.get();
}

} // namespace

const ASTRefCount<AST> TreeParser::ASTNULL(new ASTNULLType);

TreeParser::TreeParser() : inputState(new TreeParserInputState) {}

TreeParser::TreeParser(const RefCount<TreeParserInputState>& state) : inputState(state) {}

TreeParser::~TreeParser() = default;

void TreeParser::match(ASTRefCount<AST> t, const BitSet& b)
{
    if (!present(t) || !b.member(static_cast<unsigned int>(t->getType())))
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), t, b, false);
}

void TreeParser::setASTFactory(ASTFactory* factory)
{
    astFactory = factory;
}

ASTFactory* TreeParser::getASTFactory() const
{
    return astFactory;
}

void TreeParser::reportError(const RecognitionException&) {}

void TreeParser::reportError(const llk_string&) {}

void TreeParser::reportWarning(const llk_string&) {}

void TreeParser::traceIndent() {}

void TreeParser::traceIn(const wchar_t*, ASTRefCount<AST>)
{
    // Depth rises before the entry indent and falls after the exit indent, so both lines of one
    // rule share a depth.
    ++traceDepth;
    traceIndent();
}

void TreeParser::traceOut(const wchar_t*, ASTRefCount<AST>)
{
    traceIndent();
    --traceDepth;
}

void TreeParser::match(ASTRefCount<AST> t, int ttype)
{
    if (!present(t) || t->getType() != ttype)
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), t, ttype, false);
}

void TreeParser::matchNot(ASTRefCount<AST> t, int ttype)
{
    // matchNot passes true here, where the two match forms pass false.
    if (!present(t) || t->getType() == ttype)
        throw MismatchedTokenException(getTokenNames(), getNumTokens(), t, ttype, true);
}

} // namespace llk

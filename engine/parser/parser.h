// The parser base: the shared input state, token matching with mismatch exceptions, skipping
// for error recovery, and the tree factory with which a parser builds its tree. Reporting and
// tracing print nothing.
#pragma once

#include "engine/parser/ast.h"
#include "engine/parser/ast_factory.h"
#include "engine/parser/bit_set.h"
#include "engine/parser/llk_exception.h"
#include "engine/parser/parser_input_state.h"
#include "engine/parser/ref_count.h"

namespace llk {

// When set, the match operations call traceIndent. Nothing sets it.
extern bool DEBUG_PARSER;

class Parser {
public:
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    virtual int LA(unsigned int i) = 0;
    virtual TokenRefCount<Token> LT(unsigned int i) = 0;
    virtual void setASTNodeFactory(ASTFactory* factory);
    virtual void setASTFactory(ASTFactory* factory);
    virtual ASTFactory* getASTFactory();
    virtual ASTRefCount<AST> getAST() = 0;
    virtual llk_string getFilename() const;
    virtual void setFilename(const llk_string& f);
    virtual void setInputState(RefCount<ParserInputState> state);
    virtual RefCount<ParserInputState> getInputState() const;
    virtual void consume() = 0;
    // Consumes until the type or end of input is next.
    virtual void consumeUntil(int tokenType);
    virtual void consumeUntil(const BitSet& set);
    virtual void match(int t);
    virtual void matchNot(int t);
    virtual void match(const BitSet& b);
    virtual unsigned int mark();
    virtual void rewind(unsigned int pos);
    // Consumes one token, then until a member of the set or end of input is next.
    virtual void recover(const RecognitionException& ex, const BitSet& tokenSet);
    virtual void reportError(const RecognitionException& ex);
    virtual void reportError(const llk_string& s);
    virtual void reportWarning(const llk_string& s);
    virtual const char* getTokenName(int num) const = 0;
    virtual const char* const* getTokenNames() const = 0;
    virtual int getNumTokens() const = 0;
    virtual void traceIndent();
    virtual void traceIn(const char* rname);
    virtual void traceOut(const char* rname);

protected:
    explicit Parser(const RefCount<ParserInputState>& state);

    RefCount<ParserInputState> inputState;
    ASTFactory* astFactory = nullptr;
    int traceDepth = 0;
};

} // namespace llk

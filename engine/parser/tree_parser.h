// The base of recognizers that walk a tree: matching on the node in hand, the tree factory,
// and the shared null node ASTNULL that stands for a missing node. Reporting and tracing
// print nothing.
#pragma once

#include "engine/parser/ast.h"
#include "engine/parser/ast_factory.h"
#include "engine/parser/bit_set.h"
#include "engine/parser/llk_exception.h"
#include "engine/parser/ref_count.h"

namespace llk {

// The state that the tree walkers of one walk share.
class TreeParserInputState {
public:
    virtual ~TreeParserInputState() = default;

    int guessing = 0;
};

class TreeParser {
public:
    // The one null node of tree walks.
    static const ASTRefCount<AST> ASTNULL;

    TreeParser(const TreeParser&) = delete;
    TreeParser& operator=(const TreeParser&) = delete;
    virtual ~TreeParser();

    // The tree that the walker built.
    virtual ASTRefCount<AST> getAST() = 0;
    // Returns when t holds a present node (not ASTNULL) whose type is in the set; otherwise
    // throws the set form of MismatchedTokenException.
    virtual void match(ASTRefCount<AST> t, const BitSet& b);
    virtual void setASTFactory(ASTFactory* factory);
    virtual ASTFactory* getASTFactory() const;
    // The name of a token type of the walker's vocabulary.
    virtual const char* getTokenName(int num) const = 0;
    virtual int getNumTokens() const = 0;
    virtual const char* const* getTokenNames() const = 0;
    virtual void reportError(const RecognitionException& ex);
    virtual void reportError(const llk_string& s);
    virtual void reportWarning(const llk_string& s);
    virtual void traceIndent();
    virtual void traceIn(const wchar_t* rname, ASTRefCount<AST> t);
    virtual void traceOut(const wchar_t* rname, ASTRefCount<AST> t);
    // Returns when t holds a present node of the type; otherwise throws.
    virtual void match(ASTRefCount<AST> t, int ttype);
    // Returns when t holds a present node of another type; otherwise throws.
    virtual void matchNot(ASTRefCount<AST> t, int ttype);

protected:
    // A new state of its own.
    TreeParser();
    // Shares the state of another walker.
    explicit TreeParser(const RefCount<TreeParserInputState>& state);

    ASTFactory* astFactory = nullptr;
    RefCount<TreeParserInputState> inputState;
    int traceDepth = 0;
};

} // namespace llk

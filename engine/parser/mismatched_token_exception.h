// A parser's or tree parser's match operation met a token or node it did not expect. The
// token forms carry the token's position; the tree forms are placed at "<AST>".
#pragma once

#include "engine/parser/ast.h"
#include "engine/parser/bit_set.h"
#include "engine/parser/llk_exception.h"

namespace llk {

class MismatchedTokenException : public RecognitionException {
public:
    enum MismatchKind {
        ExpectToken = 1,
        ExpectNotToken = 2,
        ExpectRange = 3,
        ExpectNotRange = 4,
        ExpectSet = 5,
        ExpectNotSet = 6,
    };

    // "Mismatched Token: expecting any AST node" at "<AST>", without a kind.
    MismatchedTokenException();
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             ASTRefCount<AST> node, int expecting, bool matchNot);
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             ASTRefCount<AST> node, int lower, int upper, bool matchNot);
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             ASTRefCount<AST> node, BitSet set, bool matchNot);
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             TokenRefCount<Token> token, int expecting, bool matchNot,
                             const llk_string& fileName);
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             TokenRefCount<Token> token, int lower, int upper, bool matchNot,
                             const llk_string& fileName);
    MismatchedTokenException(const char* const* tokenNames, const int numTokens,
                             TokenRefCount<Token> token, BitSet set, bool matchNot,
                             const llk_string& fileName);
    ~MismatchedTokenException() override;

    llk_string getMessage() const override;
    // "<Set of tokens>" for 0, "<type>" outside the name table, else the type's name.
    llk_string tokenName(int type) const;

    TokenRefCount<Token> token;
    ASTRefCount<AST> node;
    llk_string tokenText;
    int mismatchKind = 0;
    int expected = 0;
    int upper = 0;
    BitSet expectedSet;
    const char* const* tokenNames = nullptr;
    int numTokens = 0;

private:
    MismatchedTokenException(const char* const* names, int count, ASTRefCount<AST> node, int kind);
    MismatchedTokenException(const char* const* names, int count, TokenRefCount<Token> token,
                             const llk_string& fileName, int kind);
};

} // namespace llk

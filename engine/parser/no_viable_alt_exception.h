// No alternative of a decision fits the token, node or character at hand.
#pragma once

#include "engine/parser/ast.h"
#include "engine/parser/llk_exception.h"

namespace llk {

class CharScanner;

class NoViableAltException : public RecognitionException {
public:
    // A tree error, placed at "<AST>".
    explicit NoViableAltException(ASTRefCount<AST> node);
    // A token error at the token's position; the token must not be empty.
    NoViableAltException(TokenRefCount<Token> token, const llk_string& fileName);
    ~NoViableAltException() override;

    llk_string getMessage() const override;

    TokenRefCount<Token> token;
    ASTRefCount<AST> node;
};

class NoViableAltForCharException : public RecognitionException {
public:
    // At the scanner's file name, line and column.
    NoViableAltForCharException(int c, CharScanner* scanner);
    NoViableAltForCharException(int c, const llk_string& fileName, int line, int column);
    ~NoViableAltForCharException() override;

    // "unexpected char: " and the character's display form.
    llk_string getMessage() const override;

    int foundChar;
};

} // namespace llk

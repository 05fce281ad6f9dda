// The lexer of the formula language. It reads the formula's characters folded to lower case,
// so keywords and the exponent letter are found in either case, while token texts keep the
// letters as written. White space and comments are dropped. Lexical errors leave nextToken
// as llk::TokenStreamRecognitionException holding the scanner's exception.
#pragma once

#include "engine/formula/brix_expr_token_types.h"
#include "engine/parser/bit_set.h"
#include "engine/parser/char_scanner.h"

class BrixExprLexer : public llk::CharScanner, public BrixExprTokenTypes {
public:
    // Reads the buffer (not owned) through a new input state.
    explicit BrixExprLexer(llk::InputBuffer& in);
    // Reads through a shared input state.
    explicit BrixExprLexer(const llk::RefCount<llk::LexerInputState>& state);
    ~BrixExprLexer() override;

    // The next token; an EOF token at the end of input and on every call after it.
    llk::TokenRefCount<llk::Token> nextToken() override;
    // Keywords are found without regard to case.
    bool getCaseSensitiveLiterals() const override;

    // One operation per lexical rule. Each matches one lexeme at the current position. With
    // createToken true a rule that is not skipped leaves its token in returnToken, the text
    // being what the rule added to text; otherwise returnToken is left null.
    void mLPAREN(bool createToken);
    void mRPAREN(bool createToken);
    void mMULT(bool createToken);
    void mDIV(bool createToken);
    void mMOD(bool createToken);
    void mPLUS(bool createToken);
    void mMINUS(bool createToken);
    void mPOWER2(bool createToken);
    void mCONCAT(bool createToken);
    void mEQ(bool createToken);
    void mNE(bool createToken);
    void mLE(bool createToken);
    void mLESS(bool createToken);
    void mGE(bool createToken);
    void mGT(bool createToken);
    void mDQUOTE(bool createToken);
    void mSQUOTE(bool createToken);
    void mCOLON(bool createToken);
    void mCOMMA(bool createToken);
    // One white-space character or one line end; skipped.
    void mWS(bool createToken);
    // Carriage return and line feed, a carriage return, or a line feed.
    void mEOL(bool createToken);
    // "//" up to and including the line end; skipped.
    void mSL_COMMENT(bool createToken);
    // "/*" up to "*/"; line ends inside start new lines; skipped.
    void mML_COMMENT(bool createToken);
    // A number (INTEGER_LITERAL or FLOAT_LITERAL), or a dot not followed by a digit (DOT).
    void mINTEGER_LITERAL(bool createToken);
    void mDIGIT(bool createToken);
    void mExponent(bool createToken);
    // An identifier, or the keyword that equals it without regard to case.
    void mUNQUOTED_IDENTIFIER(bool createToken);
    void mID_START(bool createToken);
    void mID_PART(bool createToken);
    // An identifier between double quotes; the text is without the quotes.
    void mQUOTED_IDENTIFIER(bool createToken);
    void mID_CHAR(bool createToken);
    // Rules that no other rule reaches.
    void mLETTER(bool createToken);
    void mESCAPE_SEQUENCE(bool createToken);
    void mHEX_DIGIT(bool createToken);

    // Character classes, tested with characters folded to lower case.
    // After a double quote: the characters that make it open a quoted identifier.
    static const llk::BitSet _tokenSet_0;
    // The first character of an unquoted identifier.
    static const llk::BitSet _tokenSet_1;
    // The body of a line comment.
    static const llk::BitSet _tokenSet_2;
    // The plain characters of a block comment.
    static const llk::BitSet _tokenSet_3;
    // The characters inside a quoted identifier.
    static const llk::BitSet _tokenSet_4;
    // The further characters of an unquoted identifier.
    static const llk::BitSet _tokenSet_5;

private:
    // Enters the keywords into the literals map.
    void initLiterals();
    // Ends a rule: builds its token from the text added since textStart when asked to and
    // the rule is not skipped, and leaves it (or null) in returnToken.
    void finishRule(bool createToken, int ttype, std::size_t textStart);
    // Matches one character as the whole of a rule.
    void singleCharRule(bool createToken, int ttype, int c);
    // Matches a fixed text as the whole of a rule.
    void literalRule(bool createToken, int ttype, const wchar_t* s);
    // The scanner's exception for a character with which no alternative begins.
    [[noreturn]] void noViableAlt();
};

// The lexer base. A lexer derives from CharScanner, supplies nextToken and its token rules,
// and fills the literals map with its keywords. The scanner reads characters through the
// input buffer of a shared input state, keeps the text of the token being scanned and the
// position, and raises MismatchedCharException from its match operations.
#pragma once

#include <map>

#include "engine/parser/bit_set.h"
#include "engine/parser/input_buffer.h"
#include "engine/parser/lexer_input_state.h"
#include "engine/parser/llk_exception.h"
#include "engine/parser/ref_count.h"
#include "engine/parser/token_stream.h"

namespace llk {

class CharScanner;

// Compares two zero-terminated wide texts with each character through foldCase: -1, 0 or 1.
int strcasecmp(const wchar_t* a, const wchar_t* b);

// The ordering of a scanner's literals map: by character value, or without regard to case
// when the scanner's literals are case-insensitive (asked on every comparison).
struct CharScannerLiteralsLess {
    explicit CharScannerLiteralsLess(const CharScanner* s) : scanner(s) {}
    bool operator()(const llk_string& x, const llk_string& y) const;

    const CharScanner* scanner;
};

class CharScanner : public TokenStream {
public:
    using LiteralsMap = std::map<llk_string, int, CharScannerLiteralsLess>;

    // A new input state over the buffer, not owning it.
    CharScanner(InputBuffer& cb, bool caseSensitive);
    // A new input state that owns the buffer.
    CharScanner(InputBuffer* cb, bool caseSensitive);
    // Shares the given input state.
    CharScanner(const RefCount<LexerInputState>& state, bool caseSensitive);
    CharScanner(const CharScanner&) = delete;
    CharScanner& operator=(const CharScanner&) = delete;
    ~CharScanner() override;

    virtual void append(wchar_t c);
    virtual void append(const llk_string& s);
    virtual void commit();
    virtual void recover(const RecognitionException& ex, const BitSet& tokenSet);
    // The i-th look-ahead character (i from 1), lower-cased when not case-sensitive.
    virtual int LA(unsigned int i);
    virtual void consume();
    virtual void consumeUntil(int c);
    virtual void consumeUntil(const BitSet& set);
    virtual unsigned int mark();
    virtual void rewind(unsigned int pos);
    virtual void match(int c);
    virtual void match(const BitSet& b);
    virtual void match(const char* s);
    virtual void match(const wchar_t* s);
    virtual void match(const llk_string& s);
    virtual void matchNot(int c);
    virtual void matchRange(int c1, int c2);
    virtual bool getCaseSensitive() const;
    virtual void setCaseSensitive(bool t);
    virtual bool getCaseSensitiveLiterals() const = 0;
    virtual int getLine() const;
    virtual int getColumn() const;
    virtual void setLine(int l);
    virtual void setColumn(int c);
    virtual const llk_string& getFilename() const;
    virtual void setFilename(const llk_string& f);
    virtual bool getCommitToPath() const;
    virtual void setCommitToPath(bool commit);
    virtual const llk_string& getText() const;
    virtual void setText(const llk_string& s);
    // Empties the text and makes the current position the start of the next token.
    virtual void resetText();
    virtual TokenRefCount<Token> getTokenObject() const;
    virtual void newline();
    // Moves the column to the next tab stop.
    virtual void tab();
    virtual void reportError(const RecognitionException& e);
    virtual void reportError(const llk_string& s);
    virtual void reportWarning(const llk_string& s);
    virtual InputBuffer& getInputBuffer();
    virtual RefCount<LexerInputState> getInputState();
    virtual void setInputState(RefCount<LexerInputState> state);
    virtual void setTokenObjectFactory(TokenFactory factory);
    // The type mapped to the text in the literals map, or ttype.
    virtual int testLiteralsTable(int ttype) const;
    virtual int testLiteralsTable(const llk_string& text, int ttype) const;
    // Characters from 0 to 255 go through the C library's tolower; all others are unchanged.
    virtual int toLower(int c) const;
    virtual void uponEOF();
    virtual void traceIndent();
    virtual void traceIn(const wchar_t* rname);
    virtual void traceOut(const wchar_t* rname);

protected:
    // A new token from the token factory, stamped with the type and the token start.
    virtual TokenRefCount<Token> makeToken(int t);

    llk_string text;
    bool saveConsumedInput = true;
    TokenFactory tokenObjectFactory = nullptr;
    bool caseSensitive;
    LiteralsMap literals;
    TokenRefCount<Token> returnToken;
    RefCount<LexerInputState> inputState;
    bool commitToPath = false;
    int tabSize = 8;
    int traceDepth = 0;

private:
    template <class Char>
    void matchText(const Char* s);
};

} // namespace llk

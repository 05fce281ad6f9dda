// The token interface: a token type, a virtual table through which lexers, buffers, trees
// and messages read position and text, and the counted handle that owns tokens.
#pragma once

#include "engine/parser/counted_handle.h"
#include "engine/parser/llk_string.h"

namespace llk {

class Token;

using TokenRef = CountRecord<Token>;
extern template struct CountRecord<Token>;

template <class T>
using TokenRefCount = CountedHandle<Token, T>;

class Token {
public:
    static constexpr int INVALID_TYPE = 0;
    static constexpr int EOF_TYPE = 1;
    static constexpr int NULL_TREE_LOOKAHEAD = 3;
    static constexpr int MIN_USER_TYPE = 4;
    static constexpr int SKIP = -1;

    Token();
    explicit Token(int t);
    // A copy is a new object with a record of its own.
    Token(const Token& other);
    Token& operator=(const Token&) = delete;
    virtual ~Token();

    virtual int getColumn() const;
    virtual int getLine() const;
    virtual llk_string getText() const;
    virtual const llk_string& getFilename() const;
    virtual int getType() const;
    virtual void setColumn(int c);
    virtual void setLine(int l);
    virtual void setText(const std::wstring& t);
    virtual void setType(int t);
    virtual void setFilename(const llk_string& file);
    // ["text",<type>]
    virtual llk_string toString() const;

private:
    template <class>
    friend struct CountRecord;
    TokenRef* countRecord = nullptr;

protected:
    int type;
};

// The file name of every token.
extern const llk_string emptyString;
// A token handle that holds no token.
extern const TokenRefCount<Token> nullToken;

// Creates a new token for a lexer.
using TokenFactory = TokenRefCount<Token> (*)();

} // namespace llk

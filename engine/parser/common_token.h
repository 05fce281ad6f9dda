// The token that lexers make by default: a type, a text and the position of its first
// character.
#pragma once

#include "engine/parser/token.h"

namespace llk {

class CommonToken : public Token {
public:
    CommonToken();
    CommonToken(int t, const llk_string& s);
    explicit CommonToken(const llk_string& s);
    ~CommonToken() override;

    int getColumn() const override;
    int getLine() const override;
    llk_string getText() const override;
    void setColumn(int c) override;
    void setLine(int l) override;
    void setText(const std::wstring& s) override;
    // ["text",<type>,line=l,column=c]
    llk_string toString() const override;

    // A new CommonToken in a new handle.
    static TokenRefCount<Token> factory();

protected:
    int line = 1;
    int column = 1;
    llk_string text;
};

} // namespace llk

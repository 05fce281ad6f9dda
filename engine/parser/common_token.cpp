/*
 * Holds a token's text, line and column (both starting at 1) on top of Token's type, and prints
 * all four in one bracketed form for messages.
 */
#include "engine/parser/common_token.h"

namespace llk {

CommonToken::CommonToken() = default;

CommonToken::CommonToken(int t, const llk_string& s) : Token(t), text(s) {}

// The type is left to Token's default constructor; only the text is set.
CommonToken::CommonToken(const llk_string& s) : text(s) {}

CommonToken::~CommonToken() = default;

int CommonToken::getColumn() const
{
    return column;
}

int CommonToken::getLine() const
{
    return line;
}

llk_string CommonToken::getText() const
{
    return text;
}

void CommonToken::setColumn(int c)
{
    column = c;
}

void CommonToken::setLine(int l)
{
    line = l;
}

void CommonToken::setText(const std::wstring& s)
{
    text = s;
}

llk_string CommonToken::toString() const
{
    llk_string result = llk_string(L"[\"") + getText() + L"\",<";
    result = result + getType() + L">,line=";
    result = result + getLine() + L",column=";
    return result + getColumn() + L"]";
}

TokenRefCount<Token> CommonToken::factory()
{
    return TokenRefCount<Token>(new CommonToken());
}

} // namespace llk

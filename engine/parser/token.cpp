#include "engine/parser/token.h"

namespace llk {

template struct CountRecord<Token>;

// Not constinit: clang 14 cannot evaluate libstdc++ 12's string constructor at compile time.
// No initializer of another file reads it.
const llk_string emptyString;
constinit const TokenRefCount<Token> nullToken;

Token::Token() : type(INVALID_TYPE) {}

Token::Token(int t) : type(t) {}

Token::Token(const Token& other) : type(other.type) {}

Token::~Token() = default;

int Token::getColumn() const
{
    return 0;
}

int Token::getLine() const
{
    return 0;
}

llk_string Token::getText() const
{
    return llk_string(L"<no text>");
}

const llk_string& Token::getFilename() const
{
    return emptyString;
}

int Token::getType() const
{
    return type;
}

void Token::setColumn(int) {}

void Token::setLine(int) {}

void Token::setText(const std::wstring&) {}

void Token::setType(int t)
{
    type = t;
}

void Token::setFilename(const llk_string&) {}

llk_string Token::toString() const
{
    return llk_string(L"[\"") + getText() + L"\",<" + type + L">]";
}

} // namespace llk

// A source of tokens: a lexer, a filter or a selector.
#pragma once

#include "engine/parser/token.h"

namespace llk {

class TokenStream {
public:
    virtual TokenRefCount<Token> nextToken() = 0;
    virtual ~TokenStream() = default;
};

} // namespace llk

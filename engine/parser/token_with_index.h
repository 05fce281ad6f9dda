// A token that knows its position in the stream, as the rewrite engine records it.
#pragma once

#include <cstddef>

#include "engine/parser/common_token.h"

namespace llk {

class TokenWithIndex : public CommonToken {
public:
    TokenWithIndex();
    TokenWithIndex(int t, const llk_string& s);
    ~TokenWithIndex() override;

    void setIndex(std::size_t i);
    std::size_t getIndex() const;

    // A new TokenWithIndex in a new handle.
    static TokenRefCount<Token> factory();

protected:
    std::size_t index = 0;
};

} // namespace llk

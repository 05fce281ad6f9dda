// The token buffer, file name and guessing depth of a parse, which several parsers may share
// through a counted handle.
#pragma once

#include "engine/parser/llk_string.h"
#include "engine/parser/token_buffer.h"

namespace llk {

class ParserInputState {
public:
    // Owns the buffer: the state's destructor deletes it.
    explicit ParserInputState(TokenBuffer* inbuf);
    // Does not own the buffer.
    explicit ParserInputState(TokenBuffer& inbuf);
    ParserInputState(const ParserInputState&) = delete;
    ParserInputState& operator=(const ParserInputState&) = delete;
    virtual ~ParserInputState();

    int guessing = 0;
    llk_string filename;
    TokenBuffer* input;
    bool ownsInput;
};

} // namespace llk

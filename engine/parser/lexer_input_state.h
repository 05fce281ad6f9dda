// The position and input of a scan, which several scanners may share through a counted
// handle.
#pragma once

#include "engine/parser/input_buffer.h"
#include "engine/parser/llk_string.h"

namespace llk {

class LexerInputState {
public:
    // Owns the buffer: the state's destructor deletes it.
    explicit LexerInputState(InputBuffer* inbuf);
    // Does not own the buffer.
    explicit LexerInputState(InputBuffer& inbuf);
    LexerInputState(const LexerInputState&) = delete;
    LexerInputState& operator=(const LexerInputState&) = delete;

    // Back to line 1, column 1, not guessing, and an empty buffer; the file name stays.
    virtual void reset();
    virtual ~LexerInputState();

    int column = 1;
    int line = 1;
    int tokenStartColumn = 1;
    int tokenStartLine = 1;
    int guessing = 0;
    llk_string filename;
    InputBuffer* input;
    bool ownsInput;
};

} // namespace llk

/*
 * Builds a scan state over a character buffer, owning it or not as chosen at construction. It
 * returns the position to its start on reset.
 */
#include "engine/parser/lexer_input_state.h"

namespace llk {

LexerInputState::LexerInputState(InputBuffer* inbuf) : input(inbuf), ownsInput(true) {}

LexerInputState::LexerInputState(InputBuffer& inbuf) : input(&inbuf), ownsInput(false) {}

void LexerInputState::reset()
{
    column = 1;
    line = 1;
    tokenStartColumn = 1;
    tokenStartLine = 1;
    guessing = 0;
    // Resetting the buffer drops its queued characters and its marks.
    input->reset();
}

LexerInputState::~LexerInputState()
{
    if (ownsInput)
        delete input;
}

} // namespace llk

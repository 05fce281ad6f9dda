/*
 * Holds a token buffer and deletes it on destruction only when it was handed over by pointer.
 */
#include "engine/parser/parser_input_state.h"

namespace llk {

ParserInputState::ParserInputState(TokenBuffer* inbuf) : input(inbuf), ownsInput(true) {}

ParserInputState::ParserInputState(TokenBuffer& inbuf) : input(&inbuf), ownsInput(false) {}

ParserInputState::~ParserInputState()
{
    if (ownsInput)
        delete input;
}

} // namespace llk

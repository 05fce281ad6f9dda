/*
 * Builds the character-source errors. The I/O form takes its message from what() of the given
 * exception and stores that exception as cause.
 */
#include "engine/parser/char_stream_exception.h"

namespace llk {

CharStreamException::CharStreamException(const llk_string& s) : LLkException(s) {}

CharStreamException::~CharStreamException() = default;

CharStreamIOException::CharStreamIOException(const std::exception& e)
    : CharStreamException(llk_string(e.what())), cause(e)
{
}

CharStreamIOException::~CharStreamIOException() = default;

} // namespace llk

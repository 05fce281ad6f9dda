/*
 * Gives the lexer its own copy of the text, one wide character per call, then -1.
 */
#include "engine/formula/string_buffer.h"

#include <utility>

StringBuffer::StringBuffer(std::wstring t) : text(std::move(t)) {}

int StringBuffer::getChar()
{
    // The position starts at -1, so the first call reads index 0.
    ++position;
    if (static_cast<unsigned long>(position) < text.length())
        return static_cast<int>(text[static_cast<std::size_t>(position)]);
    return -1;
}

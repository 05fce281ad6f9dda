/*
 * Passes every buffer operation on to a LookaheadQueue of ints, with getChar as the source of new
 * characters. It also reads the queue's contents back as text, either ahead of the position or
 * behind it.
 */
#include "engine/parser/input_buffer.h"

namespace llk {

InputBuffer::InputBuffer() = default;

InputBuffer::~InputBuffer() = default;

void InputBuffer::reset()
{
    chars.reset();
}

void InputBuffer::consume()
{
    chars.consume();
}

void InputBuffer::fill(unsigned int amount)
{
    chars.fill(amount, [this] { return getChar(); });
}

int InputBuffer::LA(unsigned int i)
{
    // Fill runs first and settles any pending consumes. It then calls getChar until i characters
    // lie beyond the position; with i of 3 and one queued, getChar is called twice.
    fill(i);
    return chars.at(i);
}

unsigned int InputBuffer::mark()
{
    return chars.mark();
}

bool InputBuffer::isMarked() const
{
    return chars.isMarked();
}

void InputBuffer::rewind(unsigned int m)
{
    chars.rewind(m);
}

unsigned int InputBuffer::entries() const
{
    return chars.entries();
}

void InputBuffer::commit()
{
    chars.commit();
}

llk_string InputBuffer::getLAChars() const
{
    llk_string text;
    for (std::size_t i = chars.position(); i < chars.liveEntries(); ++i)
        text.push_back(static_cast<wchar_t>(chars.element(i)));
    return text;
}

// These are the characters kept behind the position, which are those consumed while a mark was
// active. Consumes not yet settled by a fill, mark or rewind are not counted.
llk_string InputBuffer::getMarkedChars() const
{
    llk_string text;
    for (std::size_t i = 0; i < chars.position() && i < chars.liveEntries(); ++i)
        text.push_back(static_cast<wchar_t>(chars.element(i)));
    return text;
}

} // namespace llk

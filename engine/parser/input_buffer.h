// The character look-ahead buffer of a scanner. A subclass supplies the characters through
// getChar (-1 at the end of input); they are fetched only as deep as a look-ahead asks,
// consumes are only counted until the next look-ahead, mark or rewind, and while marks are
// active consumed characters stay queued for a rewind.
#pragma once

#include "engine/parser/llk_string.h"
#include "engine/parser/lookahead_queue.h"

namespace llk {

class InputBuffer {
public:
    InputBuffer();
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;
    virtual ~InputBuffer();

    virtual void reset();
    virtual void consume();
    virtual void fill(unsigned int amount);
    // The next character of the source, -1 at the end and on every call after it.
    virtual int getChar() = 0;
    // The i-th look-ahead character (i from 1).
    virtual int LA(unsigned int i);
    virtual unsigned int mark();
    virtual bool isMarked() const;
    virtual void rewind(unsigned int mark);
    // Live characters beyond the current position.
    virtual unsigned int entries() const;

    // Ends the innermost mark and keeps what was read since it.
    void commit();
    llk_string getLAChars() const;
    llk_string getMarkedChars() const;

private:
    LookaheadQueue<int> chars;
};

} // namespace llk

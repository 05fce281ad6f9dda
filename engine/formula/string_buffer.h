// The input buffer over one formula text from which the formula lexer reads.
#pragma once

#include <string>

#include "engine/parser/input_buffer.h"

class StringBuffer : public llk::InputBuffer {
public:
    // Keeps its own copy of the text.
    explicit StringBuffer(std::wstring text);

    // The next character of the text; -1 at the end and on every call after it.
    int getChar() override;

private:
    std::wstring text;
    long position = -1;
};

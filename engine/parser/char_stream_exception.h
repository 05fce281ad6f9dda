// Errors of a character source: the classes a generated lexer names in its handlers for a
// source that fails while it is being read. The runtime's own scanners read from memory and
// raise neither.
#pragma once

#include <exception>

#include "engine/parser/llk_exception.h"

namespace llk {

class CharStreamException : public LLkException {
public:
    explicit CharStreamException(const llk_string& s);
    ~CharStreamException() override;
};

class CharStreamIOException : public CharStreamException {
public:
    // The message is what() of e, widened.
    explicit CharStreamIOException(const std::exception& e);
    ~CharStreamIOException() override;

    std::exception cause;
};

} // namespace llk

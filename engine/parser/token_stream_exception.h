// Errors that leave a token stream: a wrapped recognition error of a lexer, an input failure,
// or a selector's request to retry.
#pragma once

#include <exception>

#include "engine/parser/llk_exception.h"

namespace llk {

class TokenStreamException : public LLkException {
public:
    explicit TokenStreamException(const llk_string& s);
    ~TokenStreamException() override;
};

class TokenStreamIOException : public TokenStreamException {
public:
    // The message is what() of e, widened.
    explicit TokenStreamIOException(const std::exception& e);
    ~TokenStreamIOException() override;

    std::exception cause;
};

class TokenStreamRecognitionException : public TokenStreamException {
public:
    // Keeps the full message of re and a copy of its text and position.
    explicit TokenStreamRecognitionException(const RecognitionException& re);
    ~TokenStreamRecognitionException() override;

    // The wrapped error's position prefix followed by its message.
    llk_string toString() const override;
    virtual llk_string getFilename() const;
    virtual int getLine() const;
    virtual int getColumn() const;

    RecognitionException recognition;
};

class TokenStreamRetryException : public TokenStreamException {
public:
    TokenStreamRetryException();
    ~TokenStreamRetryException() override;
};

} // namespace llk

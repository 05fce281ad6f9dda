// The root of the runtime's exceptions and the recognition error with its position prefix.
#pragma once

#include "engine/parser/llk_string.h"

namespace llk {

class LLkException {
public:
    explicit LLkException(const llk_string& s);
    virtual ~LLkException();

    virtual llk_string toString() const;
    virtual llk_string getMessage() const;

    llk_string message;
};

class RecognitionException : public LLkException {
public:
    // "parsing error", no position.
    RecognitionException();
    explicit RecognitionException(const llk_string& s);
    RecognitionException(const llk_string& s, const llk_string& fileName, int line, int column);
    ~RecognitionException() override;

    // The position prefix followed by the message.
    llk_string toString() const override;
    virtual llk_string getFilename() const;
    virtual int getLine() const;
    virtual int getColumn() const;
    // "f:3:7: ", "line 3:7: ", "line 3: ", "f: " or " ".
    virtual llk_string getFileLineColumnString() const;

    llk_string filename;
    int line;
    int column;
};

} // namespace llk

/*
 * Builds token stream exceptions from other errors. An IO exception takes its message from what()
 * and also keeps the exception in cause. A recognition exception keeps the wrapped error's full
 * message and a new RecognitionException holding its message, file, line and column. The retry
 * exception has an empty message.
 */
#include "engine/parser/token_stream_exception.h"

namespace llk {

TokenStreamException::TokenStreamException(const llk_string& s) : LLkException(s) {}

TokenStreamException::~TokenStreamException() = default;

TokenStreamIOException::TokenStreamIOException(const std::exception& e)
    : TokenStreamException(llk_string(e.what())), cause(e)
{
}

TokenStreamIOException::~TokenStreamIOException() = default;

TokenStreamRecognitionException::TokenStreamRecognitionException(const RecognitionException& re)
    : TokenStreamException(re.getMessage()),
      recognition(re.message, re.filename, re.line, re.column)
{
}

TokenStreamRecognitionException::~TokenStreamRecognitionException() = default;

llk_string TokenStreamRecognitionException::toString() const
{
    return recognition.getFileLineColumnString() + getMessage();
}

llk_string TokenStreamRecognitionException::getFilename() const
{
    return recognition.getFilename();
}

int TokenStreamRecognitionException::getLine() const
{
    return recognition.getLine();
}

int TokenStreamRecognitionException::getColumn() const
{
    return recognition.getColumn();
}

TokenStreamRetryException::TokenStreamRetryException() : TokenStreamException(llk_string()) {}

TokenStreamRetryException::~TokenStreamRetryException() = default;

} // namespace llk

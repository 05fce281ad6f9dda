/*
 * Stores an error message and, for recognition errors, an optional file name, line and column,
 * where -1 means no line or column. The recognition error's toString puts a position prefix before
 * the message.
 */
#include "engine/parser/llk_exception.h"

namespace llk {

LLkException::LLkException(const llk_string& s) : message(s) {}

LLkException::~LLkException() = default;

llk_string LLkException::toString() const
{
    return message;
}

llk_string LLkException::getMessage() const
{
    return message;
}

// Delegates twice: the default message, then an empty file name and -1 for both line and column,
// which is the no-position case.
RecognitionException::RecognitionException()
    : RecognitionException(llk_string("parsing error"))
{
}

RecognitionException::RecognitionException(const llk_string& s)
    : RecognitionException(s, llk_string(), -1, -1)
{
}

RecognitionException::RecognitionException(const llk_string& s, const llk_string& fileName,
                                           int l, int c)
    : LLkException(s), filename(fileName), line(l), column(c)
{
}

RecognitionException::~RecognitionException() = default;

llk_string RecognitionException::toString() const
{
    return getFileLineColumnString() + getMessage();
}

llk_string RecognitionException::getFilename() const
{
    return filename;
}

int RecognitionException::getLine() const
{
    return line;
}

int RecognitionException::getColumn() const
{
    return column;
}

llk_string RecognitionException::getFileLineColumnString() const
{
    llk_string prefix;
    if (!filename.empty())
        prefix = filename + llk_string(":");
    if (line != -1) {
        if (filename.empty())
            prefix = prefix + llk_string("line ");
        prefix = prefix + line;
        if (column != -1)
            prefix = prefix + llk_string(":") + column;
        prefix = prefix + llk_string(":");
    }
    // The trailing space is appended in every case, so an error with no position yields just " ".
    return prefix + llk_string(" ");
}

} // namespace llk

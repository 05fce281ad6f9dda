// The host's statement parser: the scanner that splits a procedure step's statement into
// tokens, and the parse of one statement against a procedure's declarative grammar into the
// actions that fill its statement record, or a syntax error with its line and column.
#ifndef ORVIK_HOST_ORVIK_STATEMENT_PARSER_H
#define ORVIK_HOST_ORVIK_STATEMENT_PARSER_H

#include "abi/grammar.h"
#include "host/orvik/job_text.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orvik::host {

// Messages of catalogue 129 the parser posts.
enum ParserMessage : int {
    kMsgSyntax = 1,           // line, column, what was expected, what was found
    kMsgUnterminatedString = 2,
    kMsgUnterminatedComment = 3,
    kMsgItemTooLong = 4,      // line, column, item, limit
    kMsgUnknownStatement = 5, // line, column, word, procedure
    kMsgNumberRange = 6,      // line, column, number
    kMsgBadRange = 7,         // line, column, range, limit
    kMsgBadCharacter = 8,     // line, column, character
    kMsgTooManyItems = 23,    // line, column, limit
};

// The tokens of one statement; the token texts live in `texts`.
struct StatementTokens {
    std::vector<OrvikToken> tokens;
    std::deque<std::string> texts;
    SourcePos end;
};

// Splits a statement (from byte `from` of its text) into tokens: names, quoted strings as
// written, integers (signed when a sign stands before the digits), other numbers, the
// characters ( ) , / = . and, for anything else, an invalid token. The value after PASSWORD=
// or PW= is marked secret.
StatementTokens ScanStatement(const JobStatement& statement, size_t from = 0);

// One action on the statement record.
struct RecordAction {
    int kind = 0;           // ORVIK_ACTION_*
    int slot = 0;
    int valueType = 0;
    int switchNumber = 0;
    double number = 0.0;
    std::string text;
    std::vector<double> numbers;
    bool secret = false;    // the value of a PASSWORD= or PW= option
};

struct SyntaxError {
    SourcePos where;
    int message = kMsgSyntax;
    std::vector<std::string> args; // after line and column
};

struct StatementParse {
    bool known = false;     // the statement keyword was recognised
    std::string keyword;    // the statement's first word as written (upper case)
    std::vector<RecordAction> actions; // the code first; up to the error when there is one
    std::optional<SyntaxError> error;
};

// The most numbers a number list may expand to, and the most items a list of quoted items
// may hold.
inline constexpr size_t kMaxListNumbers = 100000;
inline constexpr size_t kMaxListItems = 200000;

// Parses one statement. The procedure statement (the grammar's procedure keyword) is the
// only statement allowed first in a step, and only there.
StatementParse ParseStatement(const OrvikGrammar& grammar, const std::vector<OrvikToken>& tokens,
                              SourcePos end, bool procedureStatement);

// How a token reads in a message: its text, "********" for a secret, or "the end of the
// statement".
std::string DescribeToken(const OrvikToken* token);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_STATEMENT_PARSER_H

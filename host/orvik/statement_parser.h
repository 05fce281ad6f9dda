// The host's statement parser: the scanner that splits a procedure step's statement into
// tokens, and the parse of one statement against a procedure's declarative grammar into the
// actions that fill its statement record, or a syntax error with its line and column.
#ifndef ORVIK_HOST_ORVIK_STATEMENT_PARSER_H
#define ORVIK_HOST_ORVIK_STATEMENT_PARSER_H

#include "abi/grammar.h"
#include "host/orvik/job_text.h"

#include <deque>
#include <functional>
#include <memory>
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

// Finds what no log line may show in a statement (its `secrets`), and where the first
// character that no statement takes stands (its `refused`), reading the whole text as the
// scanner does and on past a refused character. Secret are the value after PASSWORD= or PW=;
// in a quoted text after CONNECTION= or CON=, the value of each PWD= or PASSWORD= as the
// driver manager reads the text (abi/connection_text.h); and every token that holds a
// character of a macro reference whose value lies partly in a secret (a quote in the value can
// split it into several tokens).
void ReadSecrets(JobStatement& statement);

// Where the parser reads a statement's tokens from.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    // The token at index i; null past the last one.
    virtual const OrvikToken* At(size_t i) = 0;
    // Where the statement ends.
    virtual SourcePos End() = 0;
    // The first token of the statement that the scanner refused (a character no statement
    // takes, a quoted string without its end), wherever it stands; null when there is none.
    virtual const OrvikToken* Refused() = 0;
};

// The tokens of a statement (from byte `from` of its text), read as the parser asks for them:
// names, quoted strings as written, integers (signed when a sign stands before the digits),
// other numbers, the characters ( ) , / = . and, for anything else, an invalid token, after
// which nothing is read. A token is secret when it holds a secret character. The statement
// must outlive the scanner; its secrets are read when they were not.
class StatementScanner final : public TokenSource {
public:
    explicit StatementScanner(JobStatement& statement, size_t from = 0);

    const OrvikToken* At(size_t i) override;
    SourcePos End() override { return m_statement.end; }
    const OrvikToken* Refused() override;

    // Told each token when it is read.
    std::function<void(const OrvikToken&)> onToken;

private:
    bool ReadOne();
    OrvikToken Token(int kind, size_t begin, size_t end, const char* text = nullptr);
    const char* Keep(std::string_view text);

    const JobStatement& m_statement;
    size_t m_pos;
    JobStatement::Hint m_hint; // the tokens' positions are found in the order they are read
    bool m_stopped = false;
    std::deque<OrvikToken> m_tokens; // a token stays where it is while more are read
    std::optional<OrvikToken> m_refused;
    // The token texts, each ending in a NUL byte, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
};

// Tokens already read, with the end of their statement.
class TokenList final : public TokenSource {
public:
    TokenList(const std::vector<OrvikToken>& tokens, SourcePos end) : m_tokens(tokens), m_end(end) {}
    const OrvikToken* At(size_t i) override { return i < m_tokens.size() ? &m_tokens[i] : nullptr; }
    SourcePos End() override { return m_end; }
    const OrvikToken* Refused() override;

private:
    const std::vector<OrvikToken>& m_tokens;
    SourcePos m_end;
};

// One action on the statement record.
struct RecordAction {
    int kind = 0;           // ORVIK_ACTION_*
    int slot = 0;
    int valueType = 0;
    int switchNumber = 0;
    double number = 0.0;
    std::string text;
    std::vector<double> numbers;
    bool secret = false;    // the value came from a secret token
};

struct SyntaxError {
    SourcePos where;
    int message = kMsgSyntax;
    std::vector<std::string> args; // after line and column

    // The message's arguments: the line, the column, then `args`.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> all = {std::to_string(where.line), std::to_string(where.column)};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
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
// only statement allowed first in a step, and only there. Tokens are asked for only as far as
// the parse goes: it stops at the first error (a refused token anywhere in the statement is
// that error when the statement's keyword is known).
StatementParse ParseStatement(const OrvikGrammar& grammar, TokenSource& tokens, bool procedureStatement);

// How a token reads in a message: its text, "********" for a secret, or "the end of the
// statement".
std::string DescribeToken(const OrvikToken* token);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_STATEMENT_PARSER_H

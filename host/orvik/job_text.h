// The text of a job file: its lines, its statements (up to each ";" outside quotes, with
// "/* */" comments blanked and "* ...;" comment statements skipped), macro variables and their
// resolution, and the masking of secrets in the echo of the job's lines.
#ifndef ORVIK_HOST_ORVIK_JOB_TEXT_H
#define ORVIK_HOST_ORVIK_JOB_TEXT_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::host {

// A position in the job file (1-based).
struct SourcePos {
    int line = 0;
    int column = 0;
    int reference = 0; // the macro reference the character came from (1, 2, ... in its statement); 0: the job text

    bool operator==(const SourcePos&) const = default;
};

// A piece [begin, end) of a statement's text.
struct TextSpan {
    size_t begin = 0;
    size_t end = 0;
};

// One statement: its text without the ";", each character with its position in the file. The
// positions are kept as runs of the text whose characters come one after another from one
// place: a piece of one line of the job text, or the value of one macro reference (each of its
// characters at the reference).
struct JobStatement {
    std::string text;
    SourcePos end;          // where the statement ended: its ";" or the end of the file
    int firstLine = 0;
    int lastLine = 0;
    bool terminated = false; // ended by ";"

    // What the scanner finds in the text (ReadSecrets, statement_parser.h): the pieces whose
    // characters no log line may show, sorted and apart, and where the first character no
    // statement takes stands (npos: none).
    std::vector<TextSpan> secrets;
    size_t refused = std::string::npos;
    bool secretsRead = false;

    SourcePos PositionAt(size_t index) const;
    // The same, quick for an index at or after the one the hint was last used for.
    struct Hint {
        size_t run = 0;
        size_t index = 0;
        int column = 0;
        bool set = false;
    };
    SourcePos PositionAt(size_t index, Hint& hint) const;
    // Whether a secret character lies in [begin, end).
    bool Secret(size_t begin, size_t end) const;

    // Appends one character from `at`.
    void Push(char c, SourcePos at);
    // Appends the value of a macro reference, every character at the reference.
    void PushReference(std::string_view value, SourcePos at);
    // Appends the characters [begin, end) of another statement with their positions.
    void Append(const JobStatement& from, size_t begin, size_t end);
    // Drops the characters before `from` (and what was found in them).
    void DropHead(size_t from);

    struct Run {
        uint32_t start = 0; // the first character of the run
        SourcePos at;       // its position
    };
    const std::vector<Run>& Runs() const { return m_runs; }
    // The first run that starts after the character at `index`: the run before it holds that
    // character.
    std::vector<Run>::const_iterator RunAfter(size_t index) const;

private:
    std::vector<Run> m_runs;
    SourcePos m_next; // where the next character of the last run would stand
};

// The longest statement (bytes), its macro references resolved, and the longest value of a
// macro variable (characters).
inline constexpr size_t kMaxStatementBytes = 16u << 20;
inline constexpr size_t kMaxMacroValue = 65534;

// A failure of reading the job text: an unterminated comment or quoted string, a NUL byte.
struct JobTextError {
    int message = 0; // catalogue 129
    SourcePos where;
};

class JobText {
public:
    explicit JobText(std::string text);

    enum class Read { Statement, End, Error };
    // The next statement; at the end of the text End; Error for an unterminated comment or
    // quoted string, or a NUL byte (the rest of the text is not read).
    // On Error `out` holds what was read of the statement.
    Read Next(JobStatement& out, JobTextError& error);

    // Where reading stands, to read ahead and come back.
    struct Cursor {
        size_t pos = 0;
        SourcePos at;
        bool failed = false;
    };
    Cursor Save() const { return {m_pos, m_at, m_failed}; }
    void Restore(const Cursor& cursor)
    {
        m_pos = cursor.pos;
        m_at = cursor.at;
        m_failed = cursor.failed;
    }

    int LineCount() const { return static_cast<int>(m_lines.size()); }
    // The whole text.
    std::string_view Text() const { return m_text; }
    // Line n (1-based) without its line end.
    std::string_view Line(int n) const;

private:
    void Advance();
    bool SkipComment(JobTextError& error);

    Read Failure(int message, SourcePos where, JobTextError& error);

    std::string m_text;
    std::vector<std::string_view> m_lines;
    size_t m_limit = 0; // the first NUL byte, or the end of the text
    size_t m_pos = 0;
    SourcePos m_at{1, 1};
    bool m_failed = false;
};

// The job's macro variables: names case-insensitive (kept in upper case), up to 32 letters,
// digits and underscores, not starting with a digit.
class Macros {
public:
    static bool ValidName(std::string_view name);
    static std::string Upper(std::string_view text);

    bool Set(std::string_view name, std::string value);
    const std::string* Get(std::string_view name) const;

    // A reference whose name is not found: it stays as it stands, its "&" at `at` of the text.
    struct Unresolved {
        std::string name;
        size_t at = 0;
    };
    // Resolves &NAME and &NAME. (the dot is consumed) once, outside single-quoted strings;
    // substituted text is not scanned again. The names not found are listed in `unresolved`
    // and their references stay as they stand. False when the statement would grow beyond
    // kMaxStatementBytes (`out` is then incomplete).
    bool Resolve(JobStatement in, JobStatement& out, std::vector<Unresolved>& unresolved) const;

private:
    std::map<std::string, std::string> m_values;
};

// The characters of the job's lines that the echo hides: those of statements' secrets, at
// their lines and columns. A secret character that came from a macro reference hides the
// reference as it is written.
class EchoMasks {
public:
    // Adds the secret characters of a statement of the job.
    void Add(const JobStatement& statement, const JobText& job);
    // Line n as the echo shows it: each run of hidden characters as "********".
    std::string Show(int n, std::string_view line) const;
    // Forgets the lines up to n.
    void Drop(int n);

private:
    void Hide(int line, int first, int last);
    std::map<int, std::vector<std::pair<int, int>>> m_lines; // columns, first to last
};

// Characters of names in job text.
bool IsNameStart(char c);
bool IsNameChar(char c);
// The index after the quote that closes the quoted string opening at `open` (a doubled quote
// inside stands for one quote); npos when it is not closed.
size_t QuotedEnd(std::string_view text, size_t open);
// A quoted string without its quotes, doubled quotes made single.
std::string Unquote(std::string_view quoted);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_JOB_TEXT_H

// The text of a job file: its lines, its statements (up to each ";" outside quotes, with
// "/* */" comments blanked and "* ...;" comment statements skipped), macro variables and their
// resolution, and the masking of password values in what the log shows.
#ifndef ORVIK_HOST_ORVIK_JOB_TEXT_H
#define ORVIK_HOST_ORVIK_JOB_TEXT_H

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
};

// One statement: its text without the ";", each character with its position in the file.
struct JobStatement {
    std::string text;
    std::vector<SourcePos> positions;
    SourcePos end;          // where the statement ended: its ";" or the end of the file
    int firstLine = 0;
    int lastLine = 0;
    bool terminated = false; // ended by ";"

    SourcePos PositionAt(size_t index) const
    {
        return index < positions.size() ? positions[index] : end;
    }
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
    Read Next(JobStatement& out, JobTextError& error);

    int LineCount() const { return static_cast<int>(m_lines.size()); }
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

    // Resolves &NAME and &NAME. (the dot is consumed) once, outside single-quoted strings;
    // substituted text is not scanned again. The names not found are listed in `unresolved`
    // and their references stay as they stand. False when the statement would grow beyond
    // kMaxStatementBytes (`out` is then incomplete).
    bool Resolve(JobStatement in, JobStatement& out, std::vector<std::string>& unresolved) const;

private:
    std::map<std::string, std::string> m_values;
};

// A line with the values of PASSWORD= and PW= options, and of PWD= attributes (of a
// connection text), replaced by asterisks.
std::string MaskSecrets(std::string_view line);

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

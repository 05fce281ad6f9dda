/*
 * Splits a job's text into statements and maps every byte of a statement back to its line and
 * column. JobText::Next scans from a cursor that stops at the first NUL byte and produces
 * JobStatement objects whose positions are kept as runs. Macros::Resolve rebuilds a statement with
 * its references replaced, tagging the substituted characters with their reference number.
 * EchoMasks turns a statement's secret spans, through those runs, into column ranges per line,
 * which Show replaces when a line is echoed. Columns count characters, not bytes: UTF-8
 * continuation bytes never advance them.
 */
#include "host/orvik/job_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvik::host {
namespace {

// Names longer than this fail ValidName, so Get finds nothing and Resolve leaves such a reference
// unresolved.
constexpr size_t kMaxMacroName = 32;
// Show writes this once for each unbroken group of hidden characters, whatever its length.
constexpr char kMask[] = "********";
// The most characters of the job text one run of positions covers: a position is found by
// counting the characters of its run before it.
constexpr size_t kRunBytes = 256;

// UTF-8 continuation bytes (10xxxxxx) never start a character, so every column count here skips
// them.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte of a line where the character at a column (1-based) begins; the line's length past
// its end.
size_t ByteOfColumn(std::string_view line, int column)
{
    // Counts only bytes that start a character: for "xéy" (x, two bytes for é, y), column 3 gives
    // byte 3.
    int at = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (!IsContinuation(line[i]) && ++at == column)
            return i;
    }
    return line.size();
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

} // namespace

// ---- JobStatement ----------------------------------------------------------------------------

SourcePos JobStatement::PositionAt(size_t index) const
{
    Hint hint;
    return PositionAt(index, hint);
}

SourcePos JobStatement::PositionAt(size_t index, Hint& hint) const
{
    // An index at or past the text, or a statement without runs, gives the statement's end
    // position.
    if (index >= text.size() || m_runs.empty())
        return end;
    // The hint is reused only when index is not before the byte its walk reached and still lies in
    // the same run, because the walk below only counts forward.
    const bool sameRun = hint.set && hint.index <= index &&
                         (hint.run + 1 == m_runs.size() || m_runs[hint.run + 1].start > index);
    if (!sameRun) {
        // The run before RunAfter(index) holds index; the walk restarts from that run's first byte
        // and column.
        hint.run = static_cast<size_t>(RunAfter(index) - m_runs.begin()) - 1;
        hint.index = m_runs[hint.run].start;
        hint.column = m_runs[hint.run].at.column;
        hint.set = true;
    }
    SourcePos at = m_runs[hint.run].at;
    // A macro value's characters all stand at the reference. Job-text characters count columns
    // from the run's start, a continuation byte adding none, so the second byte of an "é" at
    // column 5 stands at column 6.
    if (at.reference == 0) {
        for (; hint.index < index; ++hint.index)
            hint.column += IsContinuation(text[hint.index]) ? 0 : 1;
        at.column = hint.column;
    }
    return at;
}

std::vector<JobStatement::Run>::const_iterator JobStatement::RunAfter(size_t index) const
{
    return std::upper_bound(m_runs.begin(), m_runs.end(), index,
                            [](size_t i, const Run& run) { return i < run.start; });
}

bool JobStatement::Secret(size_t begin, size_t end) const
{
    // Spans are sorted and apart, so only two need checking: the first span starting after begin
    // and the one before it. With spans [2,5) and [8,10), the range [6,9) is secret and [5,8) is
    // not.
    const auto after = std::upper_bound(secrets.begin(), secrets.end(), begin,
                                        [](size_t i, const TextSpan& span) { return i < span.begin; });
    if (after != secrets.end() && after->begin < end)
        return true;
    return after != secrets.begin() && (after - 1)->end > begin;
}

void JobStatement::Push(char c, SourcePos at)
{
    // A new run starts at the first character, when the position does not follow on (after a line
    // end or a skipped comment), or when the run already holds 256 bytes, which bounds the walk
    // PositionAt makes.
    if (m_runs.empty() || at != m_next || text.size() - m_runs.back().start >= kRunBytes)
        m_runs.push_back(Run{static_cast<uint32_t>(text.size()), at});
    text.push_back(c);
    m_next = at;
    // This matches JobText::Advance, which moves the column past a lead byte only, so a
    // character's bytes and the next character stay in one run.
    m_next.column += IsContinuation(c) ? 0 : 1;
}

void JobStatement::PushReference(std::string_view value, SourcePos at)
{
    // An empty value adds no text and no run: the reference vanishes from the statement.
    if (value.empty())
        return;
    m_runs.push_back(Run{static_cast<uint32_t>(text.size()), at});
    text.append(value);
    m_next = SourcePos();
}

void JobStatement::Append(const JobStatement& from, size_t begin, size_t end)
{
    end = std::min(end, from.text.size());
    if (begin >= end)
        return;
    const auto after = from.RunAfter(begin);
    const size_t shift = text.size();
    // begin may fall inside a run, so the copy opens with a run at begin's own position. The later
    // runs of from that start before end follow, shifted by the text already here.
    m_runs.push_back(Run{static_cast<uint32_t>(shift), from.PositionAt(begin)});
    for (auto run = after; run != from.m_runs.end() && run->start < end; ++run)
        m_runs.push_back(Run{static_cast<uint32_t>(run->start - begin + shift), run->at});
    text.append(from.text, begin, end - begin);
    m_next = SourcePos();
}

void JobStatement::DropHead(size_t from)
{
    from = std::min(from, text.size());
    if (from == 0)
        return;
    std::vector<Run> runs;
    const auto after = RunAfter(from);
    // from may fall inside a run, so the first kept character gets a run at its own position; when
    // all text is dropped, no run is kept.
    if (from < text.size())
        runs.push_back(Run{0, PositionAt(from)});
    for (auto run = after; run != m_runs.end(); ++run)
        runs.push_back(Run{static_cast<uint32_t>(run->start - from), run->at});
    m_runs = std::move(runs);
    text.erase(0, from);
    std::vector<TextSpan> kept;
    for (const TextSpan& span : secrets) {
        // A secret straddling from is clipped to start at 0; those wholly before it are dropped.
        if (span.end > from)
            kept.push_back(TextSpan{std::max(span.begin, from) - from, span.end - from});
    }
    secrets = std::move(kept);
    // A refused position inside the dropped head becomes npos.
    refused = refused != std::string::npos && refused >= from ? refused - from : std::string::npos;
}

// ---- JobText ---------------------------------------------------------------------------------

JobText::JobText(std::string text) : m_text(std::move(text)), m_limit(std::min(m_text.find('\0'), m_text.size()))
{
    // Lines are split over the whole text, past any NUL. A final line end adds no empty line:
    // "a\r\nb\n" gives "a" and "b".
    std::string_view rest(m_text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.push_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

std::string_view JobText::Line(int n) const
{
    return n >= 1 && n <= LineCount() ? m_lines[static_cast<size_t>(n - 1)] : std::string_view();
}

void JobText::Advance()
{
    const char c = m_text[m_pos++];
    if (c == '\n') {
        ++m_at.line;
        m_at.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++m_at.column;
    }
}

JobText::Read JobText::Failure(int message, SourcePos where, JobTextError& error)
{
    // A NUL byte before the point of failure is the failure.
    if (m_pos >= m_limit && m_limit < m_text.size()) {
        message = 20;
        where = m_at;
    }
    error.message = message;
    error.where = where;
    // Once failed, every later Next returns End.
    m_failed = true;
    return Read::Error;
}

bool JobText::SkipComment(JobTextError& error)
{
    const SourcePos start = m_at;
    const size_t close = m_text.find("*/", m_pos + 2);
    if (close == std::string::npos || close + 2 > m_limit) {
        while (m_pos < m_limit)
            Advance();
        Failure(3, start, error);
        return false;
    }
    while (m_pos < close + 2)
        Advance();
    return true;
}

JobText::Read JobText::Next(JobStatement& out, JobTextError& error)
{
    out = JobStatement();
    if (m_failed)
        return Read::End;
    for (;;) {
        while (m_pos < m_limit && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            Advance();
        if (m_pos >= m_limit)
            return m_limit < m_text.size() ? Failure(20, m_at, error) : Read::End;
        if (m_text.compare(m_pos, 2, "/*") == 0) {
            if (!SkipComment(error))
                return Read::Error;
            continue;
        }
        // Such a statement ends at the first ";", even one inside quotes; without one it runs to
        // the limit.
        if (m_text[m_pos] == '*') {
            // A comment statement: up to its ";".
            while (m_pos < m_limit && m_text[m_pos] != ';')
                Advance();
            if (m_pos < m_limit)
                Advance();
            continue;
        }
        break;
    }

    out.firstLine = m_at.line;
    // Room up to the next ";" (a guess: a quoted one does not end the statement).
    out.text.reserve(std::min(m_text.find(';', m_pos), m_limit) - m_pos + 1);
    while (m_pos < m_limit) {
        const char c = m_text[m_pos];
        if (c == ';') {
            out.end = m_at;
            out.terminated = true;
            Advance();
            break;
        }
        if (m_text.compare(m_pos, 2, "/*") == 0) {
            const SourcePos at = m_at;
            if (!SkipComment(error))
                return Read::Error;
            out.Push(' ', at);
            continue;
        }
        // Inside quotes, a ";" does not end the statement and line ends become spaces. A doubled
        // quote closes and reopens the string, so its bytes come through unchanged.
        if (IsQuote(c)) {
            const SourcePos start = m_at;
            out.Push(c, m_at);
            Advance();
            while (m_pos < m_limit && m_text[m_pos] != c) {
                out.Push(m_text[m_pos] == '\n' ? ' ' : m_text[m_pos], m_at);
                Advance();
            }
            // An unclosed quote fails at its opening quote; out keeps what was read.
            if (m_pos >= m_limit)
                return Failure(2, start, error);
            out.Push(c, m_at);
            Advance();
            continue;
        }
        // Each whitespace byte outside quotes becomes one space; runs of them are not collapsed.
        out.Push(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c, m_at);
        Advance();
    }
    // A statement cut off by a NUL is a failure; one cut off by the end of the text is returned
    // unterminated.
    if (!out.terminated && m_pos >= m_limit && m_limit < m_text.size())
        return Failure(20, m_at, error);
    if (out.terminated)
        out.lastLine = out.end.line;
    else {
        if (out.text.empty()) {
            out.end = m_at;
        } else {
            // An unterminated statement ends one column after its last character.
            const SourcePos last = out.PositionAt(out.text.size() - 1);
            out.end = SourcePos{last.line, last.column + 1};
        }
        out.lastLine = out.end.line;
    }
    return Read::Statement;
}

// ---- Macros ----------------------------------------------------------------------------------

bool Macros::ValidName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxMacroName || !IsNameStart(name.front()))
        return false;
    for (const char c : name) {
        if (!IsNameChar(c))
            return false;
    }
    return true;
}

std::string Macros::Upper(std::string_view text)
{
    std::string upper(text);
    // The cast keeps std::toupper defined for bytes above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool Macros::Set(std::string_view name, std::string value)
{
    if (!ValidName(name))
        return false;
    m_values[Upper(name)] = std::move(value);
    return true;
}

const std::string* Macros::Get(std::string_view name) const
{
    if (!ValidName(name))
        return nullptr;
    const auto found = m_values.find(Upper(name));
    return found == m_values.end() ? nullptr : &found->second;
}

bool Macros::Resolve(JobStatement in, JobStatement& out, std::vector<Unresolved>& unresolved) const
{
    // Without "&" nothing can resolve, and the statement moves across whole, scanner results
    // included.
    if (in.text.find('&') == std::string::npos) {
        out = std::move(in);
        return true;
    }
    // The scanner's results (secrets, refused, secretsRead) start empty in the resolved statement.
    out = JobStatement();
    out.end = in.end;
    out.firstLine = in.firstLine;
    out.lastLine = in.lastLine;
    out.terminated = in.terminated;
    out.text.reserve(in.text.size());
    bool inSingle = false;
    bool inDouble = false;
    int references = 0;
    const std::string& text = in.text;
    size_t copied = 0; // the text before it is in `out`
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Only single quotes shield references: a double-quoted &NAME still resolves, and a quote
        // inside the other kind does not toggle it.
        if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (c == '"' && !inSingle)
            inDouble = !inDouble;
        if (c != '&' || inSingle || i + 1 >= text.size() || !IsNameStart(text[i + 1])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        const std::string_view name(text.data() + i + 1, end - i - 1);
        const std::string* value = Get(name);
        if (!value) {
            // at counts the pending text before the "&". With A set to "12" and B unset, "x=&A &B"
            // becomes "x=12 &B", and B's "&" stands at 5.
            unresolved.push_back(Unresolved{std::string(name), out.text.size() + (i - copied)});
            i = end;
            continue;
        }
        // The ending dot is consumed only for a resolved name; after an unresolved one it stays as
        // plain text.
        if (end < text.size() && text[end] == '.')
            ++end;
        // The check comes before copying and covers the text so far, the pending text, the value
        // and the rest of the statement together.
        if (out.text.size() + (i - copied) + value->size() + (text.size() - end) > kMaxStatementBytes)
            return false;
        SourcePos at = in.PositionAt(i);
        // References are numbered from 1 in each statement; the value's run stands at its "&".
        at.reference = ++references;
        out.Append(in, copied, i);
        out.PushReference(*value, at);
        // Scanning resumes after the name in the original text, so a value is never scanned for
        // references.
        i = copied = end;
    }
    out.Append(in, copied, text.size());
    return true;
}

// ---- Echo masks ------------------------------------------------------------------------------

void EchoMasks::Hide(int line, int first, int last)
{
    if (line > 0 && first <= last)
        m_lines[line].emplace_back(first, last);
}

void EchoMasks::Add(const JobStatement& statement, const JobText& job)
{
    const std::vector<JobStatement::Run>& runs = statement.Runs();
    for (const TextSpan& span : statement.secrets) {
        const size_t end = std::min(span.end, statement.text.size());
        auto run = statement.RunAfter(span.begin);
        // No run lies at or before the span's start, so there is nothing to place.
        if (run == runs.begin())
            continue;
        --run;
        for (; run != runs.end() && run->start < end; ++run) {
            const size_t from = std::max<size_t>(span.begin, run->start);
            const size_t runEnd = run + 1 != runs.end() ? (run + 1)->start : statement.text.size();
            const size_t to = std::min(end, runEnd);
            if (from >= to)
                continue;
            if (run->at.reference == 0) {
                // A continuation byte stands a column after its character's first byte.
                const int last = statement.PositionAt(to - 1).column - (IsContinuation(statement.text[to - 1]) ? 1 : 0);
                Hide(run->at.line, statement.PositionAt(from).column, last);
                continue;
            }
            // The reference as written: "&", its name and the dot that ends it, if any.
            const std::string_view line = job.Line(run->at.line);
            // A value's characters have no columns of their own, so any secret part of them hides
            // the whole reference: "&PW." at column 10 hides columns 10 to 13.
            const size_t byte = ByteOfColumn(line, run->at.column);
            size_t last = byte + 1;
            while (last < line.size() && IsNameChar(line[last]))
                ++last;
            if (last < line.size() && line[last] == '.')
                ++last;
            Hide(run->at.line, run->at.column, run->at.column + static_cast<int>(last - byte) - 1);
        }
    }
}

std::string EchoMasks::Show(int n, std::string_view line) const
{
    const auto found = m_lines.find(n);
    if (found == m_lines.end())
        return std::string(line);
    const auto hidden = [&](int column) {
        for (const auto& [first, last] : found->second) {
            if (column >= first && column <= last)
                return true;
        }
        return false;
    };
    std::string out;
    bool masking = false;
    int column = 0;
    // Each group of consecutive hidden columns becomes one mask, and a hidden character's
    // continuation bytes are skipped: hiding columns 4 to 6 of "pw=abc;" gives "pw=********;".
    for (const char c : line) {
        if (!IsContinuation(c))
            ++column;
        else if (masking)
            continue; // a continuation byte of a hidden character
        const bool hide = hidden(column);
        if (hide && !masking)
            out += kMask;
        if (!hide)
            out.push_back(c);
        masking = hide;
    }
    return out;
}

// upper_bound(n) makes line n itself go too.
void EchoMasks::Drop(int n) { m_lines.erase(m_lines.begin(), m_lines.upper_bound(n)); }

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

size_t QuotedEnd(std::string_view text, size_t open)
{
    const char quote = text[open];
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != quote)
            continue;
        // A doubled quote is skipped as one character: in "'it''s' x" with open 0, the string
        // closes at 6, giving 7.
        if (i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

std::string Unquote(std::string_view quoted)
{
    std::string out;
    if (quoted.size() < 2)
        return out;
    const char quote = quoted.front();
    // The first and last bytes are dropped as the quotes without being checked. A doubled quote
    // before the closing one keeps one copy: "'it''s'" gives "it's".
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        out.push_back(quoted[i]);
        if (quoted[i] == quote && i + 2 < quoted.size() && quoted[i + 1] == quote)
            ++i;
    }
    return out;
}

} // namespace orvik::host

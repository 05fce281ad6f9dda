#include "host/orvik/job_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvik::host {
namespace {

constexpr size_t kMaxMacroName = 32;
constexpr char kMask[] = "********";

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool EqualsUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i])
            return false;
    }
    return true;
}

} // namespace

// ---- JobText ---------------------------------------------------------------------------------

JobText::JobText(std::string text) : m_text(std::move(text)), m_limit(std::min(m_text.find('\0'), m_text.size()))
{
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
    const size_t guess = std::min(m_text.find(';', m_pos), m_limit) - m_pos + 1;
    out.text.reserve(guess);
    out.positions.reserve(guess);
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
            out.text.push_back(' ');
            out.positions.push_back(at);
            continue;
        }
        if (IsQuote(c)) {
            const SourcePos start = m_at;
            out.text.push_back(c);
            out.positions.push_back(m_at);
            Advance();
            while (m_pos < m_limit && m_text[m_pos] != c) {
                out.text.push_back(m_text[m_pos] == '\n' ? ' ' : m_text[m_pos]);
                out.positions.push_back(m_at);
                Advance();
            }
            if (m_pos >= m_limit)
                return Failure(2, start, error);
            out.text.push_back(c);
            out.positions.push_back(m_at);
            Advance();
            continue;
        }
        out.text.push_back(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c);
        out.positions.push_back(m_at);
        Advance();
    }
    if (!out.terminated && m_pos >= m_limit && m_limit < m_text.size())
        return Failure(20, m_at, error);
    if (out.terminated)
        out.lastLine = out.end.line;
    else {
        out.end = out.positions.empty() ? m_at
                                        : SourcePos{out.positions.back().line, out.positions.back().column + 1};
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

bool Macros::Resolve(JobStatement in, JobStatement& out, std::vector<std::string>& unresolved) const
{
    if (in.text.find('&') == std::string::npos) {
        out = std::move(in);
        return true;
    }
    out = JobStatement();
    out.end = in.end;
    out.firstLine = in.firstLine;
    out.lastLine = in.lastLine;
    out.terminated = in.terminated;
    out.text.reserve(in.text.size());
    out.positions.reserve(in.positions.size());
    bool inSingle = false;
    bool inDouble = false;
    int references = 0;
    const std::string& text = in.text;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (c == '"' && !inSingle)
            inDouble = !inDouble;
        if (c == '&' && !inSingle && i + 1 < text.size() && IsNameStart(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end]))
                ++end;
            const std::string_view name(text.data() + i + 1, end - i - 1);
            if (const std::string* value = Get(name)) {
                if (end < text.size() && text[end] == '.')
                    ++end;
                if (out.text.size() + value->size() + (text.size() - end) > kMaxStatementBytes)
                    return false;
                out.text += *value;
                SourcePos at = in.PositionAt(i);
                at.reference = ++references;
                out.positions.insert(out.positions.end(), value->size(), at);
                i = end;
                continue;
            }
            unresolved.emplace_back(name);
            out.text.append(text, i, end - i);
            for (size_t k = i; k < end; ++k)
                out.positions.push_back(in.PositionAt(k));
            i = end;
            continue;
        }
        out.text.push_back(c);
        out.positions.push_back(in.PositionAt(i));
        ++i;
    }
    return true;
}

// ---- Masking ---------------------------------------------------------------------------------

std::string MaskSecrets(std::string_view line)
{
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (!IsNameStart(line[i]) || (i > 0 && IsNameChar(line[i - 1]))) {
            out.push_back(line[i++]);
            continue;
        }
        size_t end = i;
        while (end < line.size() && IsNameChar(line[end]))
            ++end;
        const std::string_view word = line.substr(i, end - i);
        out.append(word);
        i = end;
        if (!EqualsUpper(word, "PASSWORD") && !EqualsUpper(word, "PW") && !EqualsUpper(word, "PWD"))
            continue;
        size_t eq = i;
        while (eq < line.size() && line[eq] == ' ')
            ++eq;
        if (eq >= line.size() || line[eq] != '=')
            continue;
        size_t value = eq + 1;
        while (value < line.size() && line[value] == ' ')
            ++value;
        size_t valueEnd = value;
        if (value < line.size() && IsQuote(line[value])) {
            valueEnd = QuotedEnd(line, value);
            if (valueEnd == std::string_view::npos)
                valueEnd = line.size();
        } else if (value < line.size() && line[value] == '{') {
            // A braced value of a connection text: up to the brace that closes it ("}}" is one).
            valueEnd = value + 1;
            while (valueEnd < line.size() && !(line[valueEnd] == '}' && (valueEnd + 1 == line.size() ||
                                                                         line[valueEnd + 1] != '}')))
                valueEnd += line[valueEnd] == '}' ? 2 : 1;
            valueEnd = std::min(valueEnd + 1, line.size());
        } else {
            while (valueEnd < line.size() && line[valueEnd] != ' ' && line[valueEnd] != ';' &&
                   line[valueEnd] != ')' && line[valueEnd] != ',' && !IsQuote(line[valueEnd]))
                ++valueEnd;
        }
        out.append(line.substr(i, value - i));
        if (valueEnd > value)
            out += kMask;
        i = valueEnd;
    }
    return out;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

size_t QuotedEnd(std::string_view text, size_t open)
{
    const char quote = text[open];
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != quote)
            continue;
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
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        out.push_back(quoted[i]);
        if (quoted[i] == quote && i + 2 < quoted.size() && quoted[i + 1] == quote)
            ++i;
    }
    return out;
}

} // namespace orvik::host

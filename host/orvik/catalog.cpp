/*
 * Loads numbered message texts for three catalogues into one map per catalogue, and turns a
 * message number plus arguments into a log line. Load reads each file whole and hands it to Parse,
 * which stops at the first malformed or repeated line; entries parsed before that point stay in
 * the map. Text and Render look messages up through Find. A number a catalogue lacks gets a
 * bracketed text cached in m_unknown, so a returned reference stays valid. Fill substitutes the
 * positional arguments.
 */
#include "host/orvik/catalog.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace orvik::host {
namespace {

// Load reads the catalogues in this order, and a missing or bad file stops loading at that
// catalogue.
constexpr int kCatalogues[] = {806, 807, 129};

// Only lines of catalogue 806 have no severity field.
bool HasSeverity(int catalogue) { return catalogue != 806; }

bool ValidSeverity(std::string_view s) { return s == "NOTE" || s == "WARNING" || s == "ERROR"; }

} // namespace

bool Catalogues::Load(const std::string& folder, std::string& error)
{
    for (const int catalogue : kCatalogues) {
        const std::string path = folder + "/" + std::to_string(catalogue) + ".txt";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "message catalogue " + path + " cannot be read";
            return false;
        }
        std::ostringstream content;
        content << in.rdbuf();
        if (!Parse(catalogue, content.str(), error)) {
            error = path + ": " + error;
            return false;
        }
    }
    return true;
}

bool Catalogues::Parse(int catalogue, std::string_view content, std::string& error)
{
    std::map<int, Entry>& entries = m_entries[catalogue];
    int lineNumber = 0;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // The last line may lack a newline, in which case the remaining content becomes empty and
        // the loop ends. Skipped lines still count, so an error names the file's own line number.
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++lineNumber;
        // Dropping a trailing carriage return lets files with CRLF endings parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const size_t tab = line.find('\t');
        int number = 0;
        // The number must fill everything before the first tab. "12\tx" parses, while "12a\tx"
        // stops at 'a' and is rejected because rest does not reach the tab.
        const auto [rest, ec] = std::from_chars(line.data(), line.data() + (tab == std::string_view::npos ? line.size() : tab), number);
        if (tab == std::string_view::npos || ec != std::errc() || rest != line.data() + tab) {
            error = where + "expected NUMBER<TAB>...";
            return false;
        }
        Entry entry;
        std::string_view text = line.substr(tab + 1);
        if (HasSeverity(catalogue)) {
            const size_t second = text.find('\t');
            if (second == std::string_view::npos || !ValidSeverity(text.substr(0, second))) {
                error = where + "expected NUMBER<TAB>NOTE|WARNING|ERROR<TAB>TEXT";
                return false;
            }
            entry.severity = std::string(text.substr(0, second));
            text = text.substr(second + 1);
        }
        entry.text = std::string(text);
        // emplace never overwrites: a second line with the same number fails, and the first entry
        // is kept.
        if (!entries.emplace(number, std::move(entry)).second) {
            error = where + "message " + std::to_string(number) + " is given twice";
            return false;
        }
    }
    return true;
}

const Catalogues::Entry* Catalogues::Find(int catalogue, int number) const
{
    const auto cat = m_entries.find(catalogue);
    if (cat == m_entries.end())
        return nullptr;
    const auto entry = cat->second.find(number);
    return entry == cat->second.end() ? nullptr : &entry->second;
}

const std::string& Catalogues::Text(int catalogue, int number)
{
    if (const Entry* entry = Find(catalogue, number))
        return entry->text;
    // The placeholder is built once per unknown pair; for example, Text(807, 5) with no entry
    // gives "[807:5]". Map nodes do not move, so earlier references survive later insertions.
    std::string& unknown = m_unknown[{catalogue, number}];
    if (unknown.empty())
        unknown = "[" + std::to_string(catalogue) + ":" + std::to_string(number) + "]";
    return unknown;
}

std::string Catalogues::Render(int catalogue, int number, const std::vector<std::string>& args)
{
    const std::string text = Fill(Text(catalogue, number), args);
    // Find runs again because only a real entry carries a severity. An unknown number or an 806
    // message yields just the filled text. For example, entry 807/12 with severity "ERROR" and
    // text "bad %1", given args {"x"}, gives "ERROR 807-12: bad x".
    const Entry* entry = Find(catalogue, number);
    if (!entry || entry->severity.empty())
        return text;
    return entry->severity + " " + std::to_string(catalogue) + "-" + std::to_string(number) +
           ": " + text;
}

std::string Catalogues::Fill(std::string_view text, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%%" is tested first, so "%%1" yields the literal "%1" rather than an argument.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Only one digit is read, so "%12" is argument 1 followed by "2". A placeholder with no
        // matching argument falls through and is copied as is; "%3" with two arguments stays "%3".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

const std::map<int, Catalogues::Entry>& Catalogues::Entries(int catalogue) const
{
    // A static empty map lets callers get a reference for an unknown catalogue without adding that
    // catalogue to m_entries.
    static const std::map<int, Entry> kNone;
    const auto cat = m_entries.find(catalogue);
    return cat == m_entries.end() ? kNone : cat->second;
}

} // namespace orvik::host

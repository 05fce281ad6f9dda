// The host's message catalogues: 806 (the engine's), 807 (the procedure's) and 129 (the
// statement parser's), read from "806.txt", "807.txt" and "129.txt" of a folder. A line is
// "NUMBER<TAB>TEXT" in 806 and "NUMBER<TAB>SEVERITY<TAB>TEXT" in 807 and 129 (severity NOTE,
// WARNING or ERROR); empty lines and lines starting with "#" are skipped.
#ifndef ORVIK_HOST_ORVIK_CATALOG_H
#define ORVIK_HOST_ORVIK_CATALOG_H

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::host {

class Catalogues {
public:
    struct Entry {
        std::string severity; // empty in 806
        std::string text;
    };

    // Reads the three catalogues; false with a reason when one is missing or malformed.
    bool Load(const std::string& folder, std::string& error);
    // Reads one catalogue from its text (for tests and the loader).
    bool Parse(int catalogue, std::string_view content, std::string& error);

    const Entry* Find(int catalogue, int number) const;
    // The message text; "[catalogue:number]" for a number the catalogue lacks. The text stays
    // at its address for the catalogues' life.
    const std::string& Text(int catalogue, int number);
    // The log line of a message, its %1 to %9 filled: "SEVERITY catalogue-number: text" when
    // the entry has a severity, else the text.
    std::string Render(int catalogue, int number, const std::vector<std::string>& args);

    // Replaces %1 to %9 by the arguments (a placeholder without an argument stays) and %% by
    // a percent sign.
    static std::string Fill(std::string_view text, const std::vector<std::string>& args);

    const std::map<int, Entry>& Entries(int catalogue) const;

private:
    std::map<int, std::map<int, Entry>> m_entries;
    std::map<std::pair<int, int>, std::string> m_unknown;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_CATALOG_H

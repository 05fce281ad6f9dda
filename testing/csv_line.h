// The fields of one CSV line: comma-separated, a field in double quotes may hold commas and
// a doubled quote stands for one.
#ifndef ORVIK_TESTING_CSV_LINE_H
#define ORVIK_TESTING_CSV_LINE_H

#include <string>
#include <vector>

namespace orvik::testing {

inline std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> values(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            values.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            values.emplace_back();
        } else {
            values.back() += c;
        }
    }
    return values;
}

} // namespace orvik::testing

#endif // ORVIK_TESTING_CSV_LINE_H

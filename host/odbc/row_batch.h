// Rows collected for one array-bound insert into a table.
#ifndef ORVIK_HOST_ODBC_ROW_BATCH_H
#define ORVIK_HOST_ODBC_ROW_BATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/odbc/row_record.h"

namespace orvik::odbc {

// Values kept column by column, as the array insert binds them. A new row starts with
// every column NULL; the setters fill the last row. A number equal to the null measure
// (1.618e300) is NULL.
class RowBatch {
public:
    RowBatch() = default;
    // `columns`: the target columns in insert order, usually Describe("SELECT * FROM t").
    explicit RowBatch(std::vector<ColumnInfo> columns);

    const std::vector<ColumnInfo>& Columns() const { return m_columns; }
    std::size_t Rows() const { return m_rows; }
    void Clear();  // drops the rows, keeps the columns and the rows' storage

    void AddRow();
    // A number for a text column is stored as its shortest exact decimal text.
    void SetNumber(std::size_t column, double value);
    // A text for a number column must be a complete decimal number (leading and trailing
    // blanks allowed); otherwise the value stays NULL and the result is false.
    bool SetText(std::size_t column, std::string_view text);
    void SetNull(std::size_t column);
    // Shortens the text of a row of a text column to its first `length` bytes (-1: NULL), in
    // place.
    void ShortenText(std::size_t column, std::size_t row, int64_t length);
    // A new row of one double per column.
    void AddNumbers(const double* values);

    // Read access for the insert.
    struct ColumnValues {
        std::vector<double> numbers;     // Number columns: one per row
        std::string bytes;               // Text columns: the texts one after another
        std::vector<std::size_t> start;  // Text columns: start of each row's text
        std::vector<int64_t> length;     // Text columns: length, -1 for NULL
    };
    const ColumnValues& Values(std::size_t column) const { return m_values[column]; }

private:
    std::vector<ColumnInfo> m_columns;
    std::vector<ColumnValues> m_values;
    std::size_t m_rows = 0;
};

}  // namespace orvik::odbc

#endif

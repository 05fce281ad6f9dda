// One batch of a staged bulk load as the host keeps it between the engine's calls: the target
// table's columns and the rows added since the batch was opened, inserted with one array insert.
//
// Rows arrive in the engine's two forms and are staged by the host's rules:
// - a text row: one field per column in column order, the fields joined by "|~"; the last field
//   takes the rest of the text, and columns after it get zero bytes (a number 0, a text empty).
//   A number field is read as a decimal number (blanks around it allowed); an empty field, or
//   one that is no number, is NULL. A text field is cut to the column's width (its characters,
//   and its bytes where the driver tells them, never inside a character) and loses its trailing
//   blanks; an empty text is NULL.
// - a number row: one double per column, 1.618e300 for NULL.
// Only the open batch is kept; inserting it drops its rows, closing it frees them.
#ifndef ORVIK_HOST_ODBC_BULK_STAGE_H
#define ORVIK_HOST_ODBC_BULK_STAGE_H

#include <cstddef>
#include <string>

#include "host/odbc/connection.h"
#include "host/odbc/row_batch.h"
#include "host/odbc/status.h"

namespace orvik::odbc {

class BulkStage {
public:
    // Describes `table` ("SELECT * FROM " + table, prepared, not run) and opens an empty batch
    // for it; a batch still open is dropped first. On failure no batch is open.
    Status Open(Connection& db, const std::string& table);
    bool IsOpen() const { return m_open; }
    const std::string& Table() const { return m_table; }
    std::size_t Rows() const { return m_rows.Rows(); }

    // Adds a text row. False when a number field was no number (that column is NULL);
    // BadField() then holds the field's text.
    bool AddTextRow(const wchar_t* row);
    const std::string& BadField() const { return m_badField; }
    // Adds a number row of one double per column.
    void AddNumberRow(const double* values);

    // Inserts the batch's rows into its table in one transaction (nothing of it remains after
    // a failure). Then, with next true, the batch stays open, empty, for more rows of the same
    // table; otherwise it is closed. No batch or no rows: nothing is inserted.
    Status Insert(Connection& db, bool next);
    // Drops the batch without inserting it.
    void Close();

private:
    std::string m_table;
    RowBatch m_rows;
    bool m_open = false;
    std::string m_badField;
    std::string m_field;  // the current field in UTF-8
};

}  // namespace orvik::odbc

#endif

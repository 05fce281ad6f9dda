// CBulkOpRow: one output row collected as text, column by column (columns 1 to n), and rendered
// as one line in which the column texts are joined by "|~".
#ifndef ORVIK_ENGINE_FOUNDATION_BULK_OP_ROW_H
#define ORVIK_ENGINE_FOUNDATION_BULK_OP_ROW_H

#include "abi/bridge.h" // BRIDGE_ROW_SEPARATOR

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The "%1.20g" text of a double, as the C library prints it, without going through a wide
// printf. Returns the number of characters written to out (at most 32, not terminated).
size_t FormatBulkDouble(double value, wchar_t* out);

class CBulkOpRow {
public:
    CBulkOpRow() = default;
    CBulkOpRow(const CBulkOpRow&) = delete;
    CBulkOpRow& operator=(const CBulkOpRow&) = delete;

    // Columns set beyond an earlier count are kept and rendered once the count reaches them.
    void SetColumnCount(unsigned long n);
    unsigned long GetColumnCount() const { return m_nColumnCount; }

    // The column's text; any column number is accepted. The format has no escape, so a
    // separator inside the text is stored as "| ~" (see the .cpp); a null text is empty.
    void SetValue(const wchar_t* text, long column);
    // The missing-value marker 1.618e300 becomes the empty text; other doubles "%1.20g".
    void SetValue(double value, long column);
    void SetValue(float value, long column);
    void SetValue(short value, long column);
    void SetValue(int value, long column);
    void SetValue(long value, long column);
    void SetValue(unsigned long value, long column);
    void SetValue(bool value, long column);

    // Renders columns 1 to n: n fields, n - 1 separators; an unset column is an empty field.
    void PrepareRow();
    // Empties the row text; the column texts stay.
    void Clear() { m_strRow.clear(); }
    // Sets every column 1 to n to the empty text, then Clear().
    void Reset();

    const std::wstring& GetRowText() const { return m_strRow; }
    const wchar_t* GetRow() const { return m_strRow.c_str(); }
    // The rendered row as the host's staging slot takes it (the host only reads it).
    wchar_t* GetRowBuffer() { return m_strRow.data(); }

private:
    // The text of a column, created empty when the column has none yet.
    std::wstring& Column(long column);
    void Store(long column, const wchar_t* text, size_t length);

    std::wstring m_strRow;
    unsigned long m_nColumnCount = 0;
    // Column c at index c - 1 for the columns up to the largest count set so far; any other
    // column number in the map beside it.
    std::vector<std::wstring> m_vecColumns;
    std::map<long, std::wstring> m_mapOtherColumns;
};

#endif // ORVIK_ENGINE_FOUNDATION_BULK_OP_ROW_H

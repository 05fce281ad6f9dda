// ATL::CCommandBase: the engine's database command and rowset over the host callback table.
// It runs a statement through the host, holds the host's cursor (DBContext) over the result,
// walks the rows forward and hands out column values by 1-based ordinal. Numbers travel as
// doubles in which 1.618e300 means no value; text travels as the host's narrow text and is
// widened on the way out. A positive host code becomes CZELTProcException.
//
// The host serves one open view for the whole process and every release (slot 1) ends it, so
// commands are used one after another: a query is read to its end, or its command closed,
// before another command opens, executes or closes.
#ifndef ORVIK_ENGINE_FOUNDATION_COMMAND_BASE_H
#define ORVIK_ENGINE_FOUNDATION_COMMAND_BASE_H

#include "abi/bridge.h"
#include "engine/foundation/bulk_op_row.h"

#include <string>
#include <string_view>
#include <vector>

namespace ATL {

// One column of the result, in the host's column order.
struct CALC_tagDBCOLUMNINFO {
    std::wstring name;      // widened from the host's narrow name
    long ordinal = 0;       // 0-based position
    long offset = 0;        // where the value starts in the row data
    short type = 0;         // host type: 1 numeric, 2 character
    long length = 0;        // bytes of the value
};

class CCommandBase {
public:
    CCommandBase() = default;
    // Closes the command; a failing release is dropped here, never thrown.
    virtual ~CCommandBase();
    CCommandBase(const CCommandBase&) = delete;
    CCommandBase& operator=(const CCommandBase&) = delete;

    // ---- opening, moving, closing -----------------------------------------------------------
    // Closes first, runs the query (slot 0) and loads the first row. Returns 0 (also for an
    // empty result) or the host's negative code, which leaves the command closed; a positive
    // code throws.
    long Open(const wchar_t* sql);
    // Closes, then opens the column set of "SELECT * FROM " + table (slot 5) without rows.
    long OpenTable(const char* table);
    // Closes, then runs a statement without rows (slot 6). A negative code is dropped.
    void ExecuteSQL(const wchar_t* sql);
    // S_OK when a row is current after the call; E_FAIL when not open, at the end, or on a
    // negative host code. The first call after Open hands out the preloaded row.
    long MoveNext();
    long MoveFirst();
    long MoveLast();
    // Releases the context (slot 1, also on a closed command) and returns to the closed state.
    void Close();
    long CloseTable();

    // ---- reading the current row (ordinal counted from 1) -----------------------------------
    // Each form acts only on an open command with a current row and an ordinal in range;
    // otherwise the output stays as the caller set it. All return S_OK.
    long GetValue(unsigned long ordinal, bool* out);
    long GetValue(unsigned long ordinal, short* out);   // as int, then the low 16 bits
    long GetValue(unsigned long ordinal, int* out);     // toward zero, saturating; NaN: INT_MAX
    long GetValue(unsigned long ordinal, long* out);    // toward zero, saturating; NaN: LONG_MAX
    long GetValue(unsigned long ordinal, double* out);  // the raw double
    // Widened through slot 34; an empty text has no effect. The buffer must hold the text.
    long GetValue(unsigned long ordinal, wchar_t* out);
    long GetValue(unsigned long ordinal, std::wstring* out);
    long GetValue(unsigned long ordinal, std::wstring& out);
    // As the wchar_t* form, but an empty text writes "" and at most 255 characters are copied.
    long GetValue(unsigned long ordinal, const wchar_t* out);
    // The narrow text, at most 255 bytes; an empty text writes "".
    long GetValue(unsigned long ordinal, const char* out);
    // The narrow text in the command's text buffer, valid until the next call of this form or
    // Close; the empty text when there is no current row.
    char* GetValue(unsigned long ordinal);

    bool GetBool(unsigned long ordinal);
    short GetShort(unsigned long ordinal);
    int GetInt(unsigned long ordinal);
    long GetLong(unsigned long ordinal);
    double GetDouble(unsigned long ordinal);
    // True for a numeric column of the current row holding 1.618e300.
    bool IsNull(unsigned long ordinal);
    // When open: 3 for a null numeric value of the current row, else 0.
    void GetStatus(unsigned long ordinal, unsigned long* status);
    bool SetStatus(unsigned long ordinal, unsigned long status);
    bool SetNull(unsigned long ordinal);

    // ---- column information -----------------------------------------------------------------
    unsigned long GetColumnCount() const;
    std::wstring GetColumnName(unsigned long ordinal) const;
    // 5 (double) for a numeric column or an ordinal out of range, 130 (wide text) for a
    // character column, 1 when closed.
    unsigned short GetColumnType(unsigned long ordinal) const;
    bool GetColumnType(unsigned long ordinal, unsigned short* type) const;
    unsigned long GetLength(unsigned long ordinal) const;
    unsigned long GetColumnLength(unsigned long ordinal) const;
    bool GetLength(unsigned long ordinal, unsigned long* length) const;
    unsigned char GetPrecision(unsigned long ordinal) const;
    unsigned char GetScale(unsigned long ordinal) const;
    void SetLength(unsigned long ordinal, unsigned long length);
    // The 0-based position of the first column named so (case-insensitive); 0 when none.
    unsigned long GetOrdinal(const wchar_t* name) const;
    bool TranslateColumnNo(unsigned long& ordinal) const;

    // ---- writing into the row buffer (ordinal counted from 1, within the column list) ----------
    long SetValue(unsigned long ordinal, bool value);
    long SetValue(unsigned long ordinal, int value);
    long SetValue(unsigned long ordinal, long value);
    long SetValue(unsigned long ordinal, unsigned long value);
    long SetValue(unsigned long ordinal, double value);
    long SetValue(unsigned long ordinal, const wchar_t* value);
    long SetValue(unsigned long ordinal, const char* value);

    // ---- pass-through operations (a positive host code throws) --------------------------------
    long CreateFile(const char* path, const char* mode, __FILE** out);
    long TempFileCreate(const char* path, __FILE** out);
    long CloseFile(__FILE** file);
    long DeleteFile(const char* path);
    long Write(const char* text, __FILE** file);
    long LineWrite(const char* text, __FILE** file);
    // True when the solver is loaded (slot 28 answers 1 on success, so no failure rule).
    bool LoadSimulEqnPackage();
    long UnLoadSimulEqnPackage();
    long SimulEqnSolve(const double tolerance, const int iterations, const int rows,
                       const int columns, const double* values, const int* rowIndexes,
                       const int* columnStarts, const double* rhs, double* solution,
                       int* report, double* reportValue);
    long OpenTableForBI(const wchar_t* table);
    long OpenTableForBI2(const wchar_t* table, DBContext** ctx);
    long InsertDSRow(wchar_t* row);
    long CommitToDS(int dbType, const wchar_t* table, bool lastBatch);
    void* AllocMem(void* p, int size);
    long FreeMem(void* p);
    int GetDatabaseType();
    int GetErrorInfo(int code, BRIXErrInfo* info);

    // The row buffer's own allocation, kept with the command's interface; nothing calls it.
    void AllocateColumnBuffer(size_t n);
    void FreeColumnBuffer();
    char* GetDataPtr() const { return m_pRowData; }
    long GetValueByOrdinal(unsigned long ordinal, void* out);
    long GetValueByName(const wchar_t* name, void* out);

protected:
    // Takes the context the host returned; true when a row is current.
    bool LoadContext();
    // After a failed move: no current row; a positive host code throws.
    void DropRow(int code);
    // Builds the column list from the context's descriptors, or refreshes offsets and lengths.
    void SetupColumns();
    // The column of a 1-based ordinal, or null when it is out of range.
    const CALC_tagDBCOLUMNINFO* Column(unsigned long ordinal) const;
    // The column of the current row, or null when closed, at the end or out of range.
    const CALC_tagDBCOLUMNINFO* RowColumn(unsigned long ordinal) const;
    // The numeric value of a column of the current row; false when there is none.
    bool ReadNumber(unsigned long ordinal, double& value) const;
    template <class T, class Convert>
    long ReadNumberAs(unsigned long ordinal, T* out, Convert convert) const;
    // The narrow text of a column of the current row; false when there is none.
    // The view lies in the host's row buffer: valid until the next move or Close.
    bool ReadText(unsigned long ordinal, std::string_view& text) const;
    const DBColumnDesc* Descriptor(unsigned long ordinal) const;
    template <class T>
    long SetRowValue(unsigned long ordinal, T value);

    CBulkOpRow m_row;
    bool m_bFirstRowPreloaded = false;
    bool m_bOpen = false;
    bool m_bEndOfRows = true;
    std::vector<char> m_textBuffer;   // GetValue(ordinal)'s text; empty when none
    char* m_pRowData = nullptr;       // the current row in the host's buffer; null without a row
    long m_nPropColumnCount = 0;
    std::vector<CALC_tagDBCOLUMNINFO> m_columns;
    DBColumnDesc* m_pColumnDescs = nullptr;
    DBContext* m_pContext = nullptr;
};

} // namespace ATL

#endif // ORVIK_ENGINE_FOUNDATION_COMMAND_BASE_H

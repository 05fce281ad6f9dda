// The SQL text builder: statements are assembled as narrow text in a fixed-capacity buffer
// (CALCSTL::StringStream) out of literal pieces, decimal numbers, table references (model_table)
// and column definitions (col_def); they become wide text only when they are handed to the
// database command object.
//
// A buffer keeps at most 8195 characters. Text beyond that is not stored, and the buffer
// remembers that it was cut: a cut statement is never run (WideStatement refuses it), so a
// shortened statement can never reach the database.
#ifndef ORVIK_ENGINE_DB_STRING_STREAM_H
#define ORVIK_ENGINE_DB_STRING_STREAM_H

#include "engine/foundation/db_type.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/model_types.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class CModel;

// The refusal of a caller's name that is no identifier (kSqlRefused, a statement that cannot be
// sent whole, is the foundation's).
inline constexpr long kSqlInvalidName = kInvalidArgument;

namespace CALCSTL {

// A NUL-terminated narrow text of at most Capacity characters in a fixed array.
template <size_t Capacity>
class BasicStringStream {
public:
    static constexpr size_t kCapacity = Capacity;

    BasicStringStream() { m_szText[0] = '\0'; }

    BasicStringStream& operator<<(const char* piece)
    {
        if (piece)
            Append(piece, std::char_traits<char>::length(piece));
        return *this;
    }
    BasicStringStream& operator<<(long value) { return AppendNumber("%ld", value); }
    // 16-bit and int values.
    BasicStringStream& operator<<(int value) { return AppendNumber("%d", value); }
    BasicStringStream& operator<<(unsigned long value) { return AppendNumber("%lu", value); }
    // Appends another buffer's text; a cut in it makes this buffer cut as well.
    template <size_t Other>
    BasicStringStream& operator<<(const BasicStringStream<Other>& other)
    {
        Append(other.c_str(), other.length(), other.IsCut());
        return *this;
    }

    // Appends length characters of piece, fewer when the capacity is reached; the rest is not
    // stored and the buffer is marked cut. cut true marks a piece that was cut elsewhere.
    void Append(const char* piece, size_t length, bool cut = false)
    {
        m_bCut = m_bCut || cut;
        const size_t room = Capacity - m_nLength;
        if (length > room) {
            length = room;
            m_bCut = true;
        }
        std::memcpy(m_szText + m_nLength, piece, length);
        m_nLength += length;
        m_szText[m_nLength] = '\0';
    }

    const char* c_str() const { return m_szText; }
    size_t length() const { return m_nLength; }
    bool empty() const { return m_nLength == 0; }
    // True when some appended text did not fit.
    bool IsCut() const { return m_bCut; }

private:
    template <class T>
    BasicStringStream& AppendNumber(const char* format, T value)
    {
        char digits[32];
        const int n = std::snprintf(digits, sizeof digits, format, value);
        Append(digits, static_cast<size_t>(n));
        return *this;
    }

    char m_szText[Capacity + 1];
    size_t m_nLength = 0;
    bool m_bCut = false;
};

// The statement buffer.
using StringStream = BasicStringStream<8195>;

} // namespace CALCSTL

// A table reference rendered by the naming rules of the model schema: "M<model>_<table>" for a
// per-model table, the bare name for a global one, " <alias>" where asked. The last argument of
// every constructor has no effect on the text.
class model_table {
public:
    static constexpr size_t kCapacity = 127;

    // By item type, from the model's catalogue.
    model_table(CModel& model, const EItemType type, const bool withAlias, const bool = false);
    // By table name: always the model prefix; the alias when not null and not empty.
    model_table(CModel& model, const char* table, const char* alias, const bool = false);
    // By model id, with wide names.
    model_table(const long model, const wchar_t* table, const wchar_t* alias, const bool = false);
    // A caller-named table: "dbo." on SQL Server, no prefix, no alias. The name must be an
    // identifier (see RequireIdentifier).
    model_table(const wchar_t* table, const EDbType db, const bool = false);

    const char* c_str() const { return m_text.c_str(); }
    bool IsCut() const { return m_text.IsCut(); }

private:
    void Render(const char* piece);
    void RenderModelPrefix(long model);

    CALCSTL::BasicStringStream<kCapacity> m_text;
};

// One column definition of CREATE TABLE or ALTER TABLE: name, two blanks, the SQL type of the
// data type for the database, two blanks, "NULL" or "NOT NULL".
class col_def {
public:
    static constexpr size_t kCapacity = 255;

    // The property's column name and data type from the catalogue.
    col_def(CModel& model, const EDbType db, const EProperty property, const bool nullable);
    col_def(CModel& model, const EDbType db, const char* name, const EDataType type,
            const bool nullable);
    // The name followed by the number ("Stage3").
    col_def(CModel& model, const EDbType db, const char* name, const long number,
            const EDataType type, const bool nullable);

    const char* c_str() const { return m_text.c_str(); }
    bool IsCut() const { return m_text.IsCut(); }

private:
    void Render(CModel& model, const EDbType db, const char* name, const EDataType type,
                const bool nullable);

    CALCSTL::BasicStringStream<kCapacity> m_text;
};

template <class Stream>
Stream& operator<<(Stream& stream, const model_table& table)
{
    stream.Append(table.c_str(), std::char_traits<char>::length(table.c_str()), table.IsCut());
    return stream;
}

template <class Stream>
Stream& operator<<(Stream& stream, const col_def& column)
{
    stream.Append(column.c_str(), std::char_traits<char>::length(column.c_str()),
                  column.IsCut());
    return stream;
}

// Query options of the generated SELECT.
enum EQryFlags : uint32_t {
    eQryNone = 0,
    eQrySum = 0x02,
    eQryOrder = 0x04,
    eQryDistinct = 0x08,
    eQryNoPeriod = 0x10,
    eQryCount = 0x20,
};

inline EQryFlags operator|(const EQryFlags a, const EQryFlags b)
{
    return static_cast<EQryFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

inline EQryFlags operator&(const EQryFlags a, const EQryFlags b)
{
    return static_cast<EQryFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

// 0 when left begins right without regard to case (an empty left always does); otherwise the
// left character minus the right character where they first differ, both as stored.
template <class Char>
int cmplefti(const Char* left, const Char* right)
{
    auto fold = [](Char c) {
        const auto code = static_cast<unsigned long>(c);
        return code < 256 ? std::toupper(static_cast<int>(code)) : static_cast<long>(code);
    };
    size_t i = 0;
    while (left[i] && right[i] && fold(left[i]) == fold(right[i]))
        ++i;
    if (!left[i])
        return 0;
    return static_cast<int>(left[i]) - static_cast<int>(right[i]);
}

// ---- conversions and checks shared by the statement builders -----------------------------------

// The narrow form of a wide name for a statement, in the process locale, however many bytes a
// character takes. A text the locale cannot represent throws CZELTProcException(kSqlRefused),
// one holding a zero character CZELTProcException(kInvalidArgument) (see SqlNarrow).
std::string NarrowName(const wchar_t* text);
std::string NarrowName(const std::wstring& text);
// Appends the narrow form of a wide name.
void AppendWide(CALCSTL::StringStream& stream, const wchar_t* text);
// The wide form of a finished statement for the command object. A cut statement, or one the
// locale cannot convert, throws CZELTProcException(kSqlRefused): it is never run.
std::wstring WideStatement(const char* text, bool cut, size_t capacity);
template <size_t Capacity>
std::wstring WideStatement(const CALCSTL::BasicStringStream<Capacity>& statement)
{
    return WideStatement(statement.c_str(), statement.IsCut(), Capacity);
}

// The content of an SQL string literal: the text with every single quote doubled. A null text
// is the empty text. A text that could not reach the database whole is refused before any
// statement holds it (RequireSqlText).
std::wstring SqlLiteral(std::wstring text);
std::wstring SqlLiteral(const wchar_t* text);
std::string SqlLiteral(const char* text);

// True for a table name that can stand unquoted in a statement: one or more dot-separated parts,
// each a letter, "_" or "#" followed by letters, digits, "_", "$" or "#".
bool IsSqlIdentifier(const wchar_t* name);
// Throws CZELTProcException(kSqlInvalidName) unless IsSqlIdentifier(name).
void RequireIdentifier(const wchar_t* name);

#endif // ORVIK_ENGINE_DB_STRING_STREAM_H

/*
 * Implements the conversions, checks and renderers declared with the statement buffer. Names are
 * narrowed for statements, and finished statements are widened only if they were not cut. Literals
 * have their quotes doubled, and caller-named tables are checked as identifiers. model_table and
 * col_def render into their own small buffers; through the stream operators in the header, a cut
 * mark in one of them also marks any statement it is appended to.
 */
#include "engine/db/string_stream.h"

#include "engine/foundation/exceptions.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/text_conv.h"
#include "engine/model/model.h"

namespace {

// Plain ASCII ranges rather than isalpha or iswalpha, so the process locale never widens what
// counts as a letter or digit.
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

} // namespace

// ---- conversions and checks ------------------------------------------------------------------------

std::string NarrowName(const wchar_t* text) { return SqlNarrow(text); }

std::string NarrowName(const std::wstring& text) { return SqlNarrow(text); }

// If the narrow form overflows the statement buffer, Append stores what fits and marks the buffer
// cut.
void AppendWide(CALCSTL::StringStream& stream, const wchar_t* text)
{
    const std::string narrow = NarrowName(text);
    stream.Append(narrow.data(), narrow.size());
}

// The cut check comes before any conversion, so a shortened statement is never widened. capacity
// is used only in the message.
std::wstring WideStatement(const char* text, bool cut, size_t capacity)
{
    if (cut) {
        const std::wstring message = L"An SQL statement longer than " +
                                     std::to_wstring(capacity) + L" characters was not run";
        throw CZELTProcException(kSqlRefused, message.c_str());
    }
    return SqlWide(text);
}

// The text is checked before it is encoded, so a refusal concerns the text as the caller gave it.
std::wstring SqlLiteral(std::wstring text)
{
    RequireSqlText(text);
    EncodeStringW(text);
    return text;
}

std::wstring SqlLiteral(const wchar_t* text) { return SqlLiteral(std::wstring(text ? text : L"")); }

// Doubles quotes itself and does no RequireSqlText check. For example, it's becomes it''s, and a
// null pointer gives an empty string.
std::string SqlLiteral(const char* text)
{
    std::string literal;
    for (const char* p = text ? text : ""; *p; ++p) {
        literal += *p;
        if (*p == '\'')
            literal += '\'';
    }
    return literal;
}

// partStart is true at the start of the name and after each dot, and it bans digits and "$" there.
// Traces: "a.b1" passes; "1a" fails on the digit; "a..b" fails on the second dot; "a." fails
// because the loop ends with partStart still set.
bool IsSqlIdentifier(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    bool partStart = true;
    for (const wchar_t* p = name; *p; ++p) {
        const wchar_t c = *p;
        if (c == L'.') {
            if (partStart)
                return false;
            partStart = true;
            continue;
        }
        const bool ok = IsAsciiLetter(c) || c == L'_' || c == L'#' ||
                        (!partStart && (IsAsciiDigit(c) || c == L'$'));
        if (!ok)
            return false;
        partStart = false;
    }
    return !partStart;
}

void RequireIdentifier(const wchar_t* name)
{
    if (!IsSqlIdentifier(name)) {
        std::wstring text = L"Not a valid table name: ";
        text += name ? name : L"(null)";
        throw CZELTProcException(kSqlInvalidName, text.c_str());
    }
}

// ---- model_table ---------------------------------------------------------------------------------

void model_table::Render(const char* piece) { m_text << piece; }

// For model 12 and table Account this renders M12_Account.
void model_table::RenderModelPrefix(long model) { m_text << "M" << model << "_"; }

// The prefix is left out only when every bit of eItemFlagGlobal is set in the definition's flags.
model_table::model_table(CModel& model, const EItemType type, const bool withAlias, const bool)
{
    const CItemDef& def = model.m_oPropMngr.ItemDef(type);
    if ((def.Flags() & eItemFlagGlobal) != eItemFlagGlobal)
        RenderModelPrefix(model.m_nModel);
    Render(NarrowName(def.Table()).c_str());
    if (withAlias)
        m_text << " " << NarrowName(def.Alias()).c_str();
}

model_table::model_table(CModel& model, const char* table, const char* alias, const bool)
{
    RenderModelPrefix(model.m_nModel);
    Render(table);
    if (alias && *alias)
        m_text << " " << alias;
}

model_table::model_table(const long model, const wchar_t* table, const wchar_t* alias, const bool)
{
    RenderModelPrefix(model);
    Render(NarrowName(table).c_str());
    if (alias && *alias)
        m_text << " " << NarrowName(alias).c_str();
}

// The only constructor that validates its name; it throws before anything is rendered.
model_table::model_table(const wchar_t* table, const EDbType db, const bool)
{
    RequireIdentifier(table);
    if (db == eDbSQLServer)
        Render("dbo.");
    Render(NarrowName(table).c_str());
}

// ---- col_def -------------------------------------------------------------------------------------

void col_def::Render(CModel& model, const EDbType db, const char* name, const EDataType type,
                     const bool nullable)
{
    // The SQL type name comes from the data type's trait for the given database.
    const CDataTrait& trait = model.m_oPropMngr.DataType(type);
    m_text << name << "  " << NarrowName(trait.DbName(db)).c_str() << "  "
           << (nullable ? "NULL" : "NOT NULL");
}

col_def::col_def(CModel& model, const EDbType db, const EProperty property, const bool nullable)
{
    const CPropertyTrait& trait = model.m_oPropMngr.Property(property);
    Render(model, db, NarrowName(trait.ColName()).c_str(), trait.DataType(), nullable);
}

col_def::col_def(CModel& model, const EDbType db, const char* name, const EDataType type,
                 const bool nullable)
{
    Render(model, db, name, type, nullable);
}

// The name and number are joined in a buffer of the same 255 capacity, for example Stage and 3
// give Stage3.
col_def::col_def(CModel& model, const EDbType db, const char* name, const long number,
                 const EDataType type, const bool nullable)
{
    CALCSTL::BasicStringStream<kCapacity> numbered;
    numbered << name << number;
    Render(model, db, numbered.c_str(), type, nullable);
    // If the joined name overflowed, an empty append with cut set marks m_text. Any statement this
    // column is appended to is then refused by WideStatement.
    if (numbered.IsCut())
        m_text.Append("", 0, true);
}

#include "engine/db/property_queries.h"

#include <algorithm>
#include <string>

namespace {

const wchar_t kPropertyDefinitionSql[] =
    L"SELECT Id, DataType, APIName, ColumnName, IsSupported FROM PropertyDefinition "
    L"WHERE IsSupported <> 0 ";

const wchar_t kItemPropertySql[] =
    L" SELECT ipr.ItemTypeId, ipr.PropertyId, ipr.IsEnabled, ipr.IsVisible, ipr.IsPeriodic, "
    L"ipr.IsSettable FROM ItemPropertyRelation ipr inner join PropertyDefinition pd on "
    L"pd.id=ipr.PropertyId where pd.IsSupported <> 0 ";

// Copies the column's text into a name member: an empty text reads as the empty name, a text
// longer than the member is cut to fit with its terminator.
void ReadName(ATL::CCommandBase& command, unsigned long column, wchar_t* out, size_t size)
{
    std::wstring text;
    command.GetValue(column, &text);
    const size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = L'\0';
}

// Moves to the next row and, when there is one, loads the reader's members from it.
template <class Reader>
long MoveAndLoad(ATL::CCommandBase& command, Reader& reader)
{
    const long result = command.MoveNext();
    if (result == 0)
        reader.LoadDataIntoDataMembers();
    return result;
}

} // namespace

// ---- CPropertyTraitsQuery ----------------------------------------------------------------------

CPropertyTraitsQuery::CPropertyTraitsQuery()
{
    m_APIName[0] = L'\0';
    m_ColumnName[0] = L'\0';
}

long CPropertyTraitsQuery::Open(long)
{
    m_oCommand.Open(kPropertyDefinitionSql);
    LoadDataIntoDataMembers();
    return 0;
}

long CPropertyTraitsQuery::MoveNext() { return MoveAndLoad(m_oCommand, *this); }

void CPropertyTraitsQuery::LoadDataIntoDataMembers()
{
    m_oCommand.GetValue(1, &m_Id);
    m_oCommand.GetValue(2, &m_DataType);
    ReadName(m_oCommand, 3, m_APIName, kNameSize);
    ReadName(m_oCommand, 4, m_ColumnName, kNameSize);
}

// ---- CItemPropertyQuery ------------------------------------------------------------------------

long CItemPropertyQuery::OpenAll(const long)
{
    m_oCommand.Open(kItemPropertySql);
    LoadDataIntoDataMembers();
    return 0;
}

long CItemPropertyQuery::MoveNext() { return MoveAndLoad(m_oCommand, *this); }

void CItemPropertyQuery::CloseAll() { m_oCommand.Close(); }

void CItemPropertyQuery::LoadDataIntoDataMembers()
{
    m_oCommand.GetValue(1, &m_ItemTypeId);
    m_oCommand.GetValue(2, &m_PropertyId);
}

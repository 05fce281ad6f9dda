#include "engine/model/name_item.h"

#include <cwchar>

wchar_t CNameItem::s_szEmpty[1] = {L'\0'};

void CNameItem::ReleaseText(wchar_t*& slot)
{
    if (slot != s_szEmpty)
        delete[] slot;
    slot = s_szEmpty;
}

void CNameItem::ReplaceText(wchar_t*& slot, const wchar_t* text)
{
    wchar_t* copy = s_szEmpty;
    if (text != nullptr && text != s_szEmpty && text[0] != L'\0') {
        const std::size_t length = std::wcslen(text);
        copy = new wchar_t[length + 1];
        std::wmemcpy(copy, text, length + 1);
    }
    // Released only now: the text may have been the old buffer itself or a part of it.
    ReleaseText(slot);
    slot = copy;
}

CNameItem::CNameItem(long id, const wchar_t* name) : m_nId(id)
{
    SetName(name);
}

CNameItem::CNameItem(long id, const std::wstring& name) : m_nId(id)
{
    SetName(name.c_str());
}

CNameItem::CNameItem(const CNameItem& other) : m_nId(other.m_nId)
{
    SetName(other.m_szName);
}

CNameItem& CNameItem::operator=(const CNameItem& other)
{
    if (this != &other) {
        m_nId = other.m_nId;
        SetName(other.m_szName);
    }
    return *this;
}

CNameItem::~CNameItem()
{
    ReleaseText(m_szName);
}

void CNameItem::SetName(const wchar_t* name)
{
    ReplaceText(m_szName, name);
}

CRefNameItem::CRefNameItem(long id, const wchar_t* reference, const wchar_t* name)
    : CNameItem(id, name)
{
    SetReference(reference);
}

CRefNameItem::CRefNameItem(long id, const std::wstring& reference, const std::wstring& name)
    : CNameItem(id, name)
{
    SetReference(reference.c_str());
}

CRefNameItem::CRefNameItem(const CRefNameItem& other) : CNameItem(other)
{
    SetReference(other.m_szReference);
}

CRefNameItem& CRefNameItem::operator=(const CRefNameItem& other)
{
    if (this != &other) {
        CNameItem::operator=(other);
        SetReference(other.m_szReference);
    }
    return *this;
}

CRefNameItem::~CRefNameItem()
{
    ReleaseText(m_szReference);
}

void CRefNameItem::SetReference(const wchar_t* reference)
{
    ReplaceText(m_szReference, reference);
}

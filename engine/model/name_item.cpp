/*
 * Copies item texts into owned new[] buffers for CItemText. One static empty string stands in for
 * every null or empty text, so that string is never freed.
 */
#include "engine/model/name_item.h"

#include <cwchar>

wchar_t* CopyItemText(const wchar_t* text, wchar_t* empty)
{
    if (text == nullptr || text[0] == L'\0')
        return empty;
    const std::size_t length = std::wcslen(text);
    wchar_t* copy = new wchar_t[length + 1];
    std::wmemcpy(copy, text, length + 1);
    return copy;
}

wchar_t CItemText::s_szEmpty[1] = {L'\0'};

void CItemText::Release()
{
    if (m_szText != s_szEmpty)
        delete[] m_szText;
    m_szText = s_szEmpty;
}

void CItemText::Set(const wchar_t* text)
{
    wchar_t* copy = CopyItemText(text, s_szEmpty);
    Release();
    m_szText = copy;
}

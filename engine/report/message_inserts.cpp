/*
 * Fills a catalogue text's inserts by plain string scanning, so the text is never used as a printf
 * format. "%1" to "%9" pick a text by position, printf-style conversions take texts in sequence
 * with their own counter, and "%%" becomes "%". Anything unmatched is copied unchanged.
 */
#include "engine/report/message_inserts.h"

#include <cwchar>
#include <cwctype>

std::wstring FillInserts(const std::wstring& format, const std::vector<std::wstring>& texts)
{
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != L'%' || i + 1 == format.size()) {
            out += format[i++];
            continue;
        }
        const wchar_t c = format[i + 1];
        if (c == L'%') {
            out += L'%';
            i += 2;
            continue;
        }
        if (c >= L'1' && c <= L'9') {
            const size_t n = static_cast<size_t>(c - L'1');
            size_t width = 2;
            // With "!x!" after the digit, e.g. "%2!s!", the insert spans 5 characters, and all 5
            // are kept when text 2 is missing.
            if (i + 4 < format.size() && format[i + 2] == L'!' && format[i + 4] == L'!')
                width = 5;
            out += n < texts.size() ? texts[n] : format.substr(i, width);
            i += width;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() &&
               (std::wcschr(L"-+ #0.", format[j]) || std::iswdigit(format[j]) ||
                format[j] == L'l' || format[j] == L'h'))
            ++j;
        if (j < format.size() && std::wcschr(L"diusS", format[j]) && next < texts.size()) {
            out += texts[next++];
            i = j + 1;
            continue;
        }
        out += format[i++];
    }
    if (out.size() > kFilledMessageCapacity)
        out.resize(kFilledMessageCapacity);
    return out;
}

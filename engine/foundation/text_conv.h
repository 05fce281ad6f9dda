// Conversions between wide text and multibyte text in the process locale, with the C library's
// restartable conversions. Both stop at the first character that the locale cannot convert and
// report it, so that no caller works on a half-converted or unterminated text unknowingly.
#ifndef ORVIK_ENGINE_FOUNDATION_TEXT_CONV_H
#define ORVIK_ENGINE_FOUNDATION_TEXT_CONV_H

#include <string>

// Wide to multibyte. A null text is the empty text. On failure `out` holds the converted text
// before the first character that could not be converted and the result is false.
bool WideToLocale(const wchar_t* text, std::string& out);

// Multibyte to wide, the same way round.
bool LocaleToWide(const char* text, std::wstring& out);

#endif // ORVIK_ENGINE_FOUNDATION_TEXT_CONV_H

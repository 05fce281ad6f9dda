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

// ---- text bound for the database --------------------------------------------------------------
// A statement, and every value placed into one, reaches the database whole or not at all: each
// of these refuses a text that would arrive cut, with CZELTProcException, before anything of it
// is sent. A character that the locale cannot convert is refused with kSqlRefused; a zero
// character inside a text (where the statement would end, leaving a literal open) with
// kInvalidArgument.

// Refuses a text that holds a zero character or that the locale cannot convert whole.
void RequireSqlText(const std::wstring& text);
// The whole text in the locale's multibyte form. A null text is the empty text.
std::string SqlNarrow(const wchar_t* text);
std::string SqlNarrow(const std::wstring& text);
// The whole narrow text in wide form.
std::wstring SqlWide(const char* text);

#endif // ORVIK_ENGINE_FOUNDATION_TEXT_CONV_H

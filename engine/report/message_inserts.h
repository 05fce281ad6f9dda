// Filling the inserts of a message text of the host's catalogue. Catalogue texts are data, not
// formats: they are never handed to printf, so a text with an unexpected conversion cannot read
// arguments that were not passed.
#ifndef ORVIK_ENGINE_REPORT_MESSAGE_INSERTS_H
#define ORVIK_ENGINE_REPORT_MESSAGE_INSERTS_H

#include <cstddef>
#include <string>
#include <vector>

// The longest text a filled message keeps (in wide characters, without the terminator).
inline constexpr size_t kFilledMessageCapacity = 4095;

// The format with its inserts filled in order by the texts: "%%" is a percent sign; "%1" to
// "%9" (with an optional "!x!" kind) takes that text; a printf conversion ending in d, i, u, s
// or S takes the next text. An insert without a text, and any other "%", stays as it is. The
// result is cut to kFilledMessageCapacity characters.
std::wstring FillInserts(const std::wstring& format, const std::vector<std::wstring>& texts);

#endif // ORVIK_ENGINE_REPORT_MESSAGE_INSERTS_H

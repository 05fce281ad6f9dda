// Text conversions of the stand-in host. UTF-8 and UTF-32: the session encoding is UTF-8, wide
// text is UTF-32 (wchar_t). Strict: overlong forms, surrogates and values above U+10FFFF are
// invalid input. And the text the host gives a number in its logs and records.
#ifndef ORVIK_HOST_ORVIK_TRANSCODE_H
#define ORVIK_HOST_ORVIK_TRANSCODE_H

#include "abi/host.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik::host {

// Transcoders in the form of the host's OrvikTranscodeFn.
int32_t Utf8ToUtf32(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                    int64_t* outBytes);
int32_t Utf32ToUtf8(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                    int64_t* outBytes);
// Copies valid UTF-8 (the session encoding to and from UTF-8).
int32_t Utf8ToUtf8(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                   int64_t* outBytes);

// Whole-text conversions; false for invalid input.
bool ToWide(std::string_view text, std::wstring& out);
bool ToNarrow(std::wstring_view text, std::string& out);

// Whether every character of a UTF-8 text is printable (no control character); false for
// invalid UTF-8.
bool IsPrintableUtf8(std::string_view text);

// A number as the host writes it: "%.15g".
std::string NumberText(double value);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_TRANSCODE_H

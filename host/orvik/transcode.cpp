/*
 * Converts text between UTF-8 and UTF-32 and checks UTF-8, always strictly: each character is
 * decoded by Decode, which rejects overlong forms, surrogates, values above U+10FFFF and sequences
 * cut off by the end of the input. The shared DecodeUtf8 loop feeds Decode's result to two small
 * callbacks, one giving the output width and one writing it. This lets Utf8ToUtf32 and Utf8ToUtf8
 * differ only in what they write. Each transcoder stops at the first invalid character or at the
 * first character that does not fit, and reports the bytes written so far.
 */
#include "host/orvik/transcode.h"

#include "abi/utf8.h"

#include <cstdio>
#include <cstring>

namespace orvik::host {
namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one character at in[pos]; returns its byte count, or 0 for invalid input
// (a sequence cut by the end of the input included).
int Decode(const unsigned char* in, int64_t size, int64_t pos, uint32_t& c)
{
    const unsigned char b = in[pos];
    int count = 0;
    uint32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        // A lead byte 110xxxxx starts two bytes; min 0x80 rejects overlong forms, e.g. C0 80 would
        // decode to 0 and is refused.
        count = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        count = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        count = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut by the end of the input is invalid rather than read past the buffer.
    if (pos + count > size)
        return 0;
    for (int i = 1; i < count; ++i) {
        const unsigned char next = in[pos + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    // Surrogates, values above 0x10FFFF and overlong encodings (c below the form's minimum) all
    // fail here.
    if (c < min || c > kMaxCodePoint || IsSurrogate(c))
        return 0;
    return count;
}

// A negative capacity is treated as no room at all.
int64_t Room(int64_t capacity) { return capacity > 0 ? capacity : 0; }

// Decodes UTF-8 input character by character: `width(n)` is the output size of a character of
// n input bytes, `put(at, c, from, n)` writes it. Stops at invalid input (ORVIK_RC_BAD_TEXT)
// or when the next character does not fit.
template <typename Width, typename Put>
int32_t DecodeUtf8(const void* in, int64_t inBytes, int64_t outCapacity, int64_t* outBytes,
                   Width width, Put put)
{
    const auto* bytes = static_cast<const unsigned char*>(in);
    const int64_t room = Room(outCapacity);
    int64_t written = 0;
    int32_t code = ORVIK_RC_OK;
    // A null input writes nothing and returns ORVIK_RC_OK with zero bytes.
    for (int64_t pos = 0; bytes && pos < inBytes;) {
        uint32_t c = 0;
        const int n = Decode(bytes, inBytes, pos, c);
        if (n == 0) {
            code = ORVIK_RC_BAD_TEXT;
            break;
        }
        const int w = width(n);
        // A character that does not fit ends the loop with ORVIK_RC_OK, so the caller can only
        // tell a cut output by comparing *outBytes.
        if (written + w > room)
            break;
        put(written, c, bytes + pos, n);
        written += w;
        pos += n;
    }
    if (outBytes)
        *outBytes = written;
    return code;
}

} // namespace

int32_t Utf8ToUtf32(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                    int64_t* outBytes)
{
    auto* units = static_cast<unsigned char*>(out);
    // Every code point takes 4 bytes, written in the machine's byte order.
    return DecodeUtf8(in, inBytes, outCapacity, outBytes, [](int) { return 4; },
                      [units](int64_t at, uint32_t c, const unsigned char*, int) {
                          std::memcpy(units + at, &c, 4);
                      });
}

int32_t Utf32ToUtf8(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                    int64_t* outBytes)
{
    const auto* units = static_cast<const unsigned char*>(in);
    auto* bytes = static_cast<unsigned char*>(out);
    const int64_t room = Room(outCapacity);
    int64_t written = 0;
    int32_t code = ORVIK_RC_OK;
    // A trailing partial unit is flagged, but the whole units before it are still converted.
    if (inBytes % 4 != 0)
        code = ORVIK_RC_BAD_TEXT;
    for (int64_t pos = 0; units && pos + 4 <= inBytes; pos += 4) {
        uint32_t c = 0;
        std::memcpy(&c, units + pos, 4);
        if (c > kMaxCodePoint || IsSurrogate(c)) {
            code = ORVIK_RC_BAD_TEXT;
            break;
        }
        unsigned char encoded[4];
        // The byte count returned here is both the room check and the copy length.
        const int n = orvik_utf8_encode(c, encoded);
        if (written + n > room)
            break;
        std::memcpy(bytes + written, encoded, static_cast<size_t>(n));
        written += n;
    }
    if (outBytes)
        *outBytes = written;
    return code;
}

// Validates as it copies, so the output is an unchanged head of the input up to the first invalid
// character.
int32_t Utf8ToUtf8(const void* in, int64_t inBytes, void* out, int64_t outCapacity,
                   int64_t* outBytes)
{
    auto* bytes = static_cast<unsigned char*>(out);
    return DecodeUtf8(in, inBytes, outCapacity, outBytes, [](int n) { return n; },
                      [bytes](int64_t at, uint32_t, const unsigned char* from, int n) {
                          std::memcpy(bytes + at, from, static_cast<size_t>(n));
                      });
}

bool ToWide(std::string_view text, std::wstring& out)
{
    // One UTF-8 byte never yields more than one code point, so text.size() wide characters always
    // hold the result; e.g. "héllo" (6 bytes) writes 20 bytes, resized to 5.
    out.assign(text.size(), L'\0');
    int64_t written = 0;
    const int32_t code = Utf8ToUtf32(text.data(), static_cast<int64_t>(text.size()), out.data(),
                                     static_cast<int64_t>(out.size() * 4), &written);
    out.resize(static_cast<size_t>(written / 4));
    return code == ORVIK_RC_OK;
}

bool ToNarrow(std::wstring_view text, std::string& out)
{
    // A code point takes at most 4 UTF-8 bytes, so four times the wide length always fits.
    out.assign(text.size() * 4, '\0');
    int64_t written = 0;
    const int32_t code = Utf32ToUtf8(text.data(), static_cast<int64_t>(text.size() * 4),
                                     out.data(), static_cast<int64_t>(out.size()), &written);
    out.resize(static_cast<size_t>(written));
    return code == ORVIK_RC_OK;
}

bool IsPrintableUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto size = static_cast<int64_t>(text.size());
    for (int64_t pos = 0; pos < size;) {
        uint32_t c = 0;
        const int n = Decode(bytes, size, pos, c);
        // Rejects C0 controls, DEL and the C1 range 0x7F to 0x9F; an empty text is printable.
        if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
        pos += n;
    }
    return true;
}

std::string NumberText(double value)
{
    char text[40];
    // Fifteen significant digits: 0.25 gives "0.25", 1e20 gives "1e+20".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace orvik::host

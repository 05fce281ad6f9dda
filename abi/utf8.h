/*
 * UTF-8, the session encoding of the host's narrow texts: where a character ends, the longest
 * head of a text that does not split a character, and the bytes of one character.
 *
 * Plain C and header-only: the engine, the procedure, the host and the test fixtures include
 * this one file without linking each other.
 */
#ifndef ORVIK_ABI_UTF8_H
#define ORVIK_ABI_UTF8_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether a byte continues a character (10xxxxxx) rather than starting one. */
static inline int orvik_utf8_continues(char byte)
{
    return ((unsigned char)byte & 0xC0) == 0x80;
}

/* The length of the longest head of text[0, length) of at most `bytes` bytes that does not
   end inside a character: length itself when it fits, else `bytes` less the continuation
   bytes it would cut. */
static inline size_t orvik_utf8_head(const char* text, size_t length, size_t bytes)
{
    size_t end;
    if (length <= bytes)
        return length;
    end = bytes;
    while (end > 0 && orvik_utf8_continues(text[end]))
        --end;
    return end;
}

/* Where the character that starts at text[at] ends: past its continuation bytes, at most
   length. */
static inline size_t orvik_utf8_char_end(const char* text, size_t length, size_t at)
{
    size_t end = at + 1;
    while (end < length && orvik_utf8_continues(text[end]))
        ++end;
    return end;
}

/* The characters of text[0, length): each byte that starts a character, with the continuation
   bytes after it up to the four bytes a character takes at most. A continuation byte beyond
   them counts as a character of its own, so no text holds more than four bytes a character. */
static inline size_t orvik_utf8_characters(const char* text, size_t length)
{
    size_t count = 0;
    size_t bytes = 0; /* of the character being counted */
    size_t i;
    for (i = 0; i < length; ++i) {
        if (bytes > 0 && bytes < 4 && orvik_utf8_continues(text[i])) {
            ++bytes;
            continue;
        }
        ++count;
        bytes = 1;
    }
    return count;
}

/* Writes the UTF-8 form of code point c into out (room for 4 bytes) and returns its byte
   count; 0, and nothing written, when c is no character (a surrogate or above 0x10FFFF). */
static inline int orvik_utf8_encode(uint32_t c, unsigned char* out)
{
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | (c >> 6));
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return 0;
        out[0] = (unsigned char)(0xE0 | (c >> 12));
        out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF)
        return 0;
    out[0] = (unsigned char)(0xF0 | (c >> 18));
    out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ORVIK_ABI_UTF8_H */

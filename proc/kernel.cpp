/*
 * Implements the kernel over (pointer, length) texts, 32-bit wide texts and raw memory. The narrow
 * and wide concatenations each come in an initializer-list form and a variadic form. All four
 * gather their pieces and share one template that applies the capacity convention, and wzstmov
 * applies the same convention to a single text. The blank-padded and pad-byte comparisons share a
 * comparer that extends the shorter text with a pad byte. Most routines treat a null pointer or a
 * non-positive length as empty instead of failing. skMemDup draws its copy from a host pool
 * through the control block.
 */
#include "proc/kernel.h"

#include "abi/host.h"
#include "proc/host_access.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace proc {
namespace {

constexpr char kBlank = ' ';
constexpr wchar_t kWideBlank = L' ';
// Returned by wztxxlt for a mode outside 0 to 4; every other outcome returns 0.
constexpr int32_t kBadTranslationMode = static_cast<int32_t>(0x8000200A);

// The room of a field of the capacity convention.
int RoomOf(int capacity) { return capacity >= 0 ? capacity : -capacity - 1; }

// Concatenation over narrow or wide units; returns the units copied.
template <typename Char, typename Piece>
int Concatenate(Char* dst, int capacity, int separator, bool hasSeparator, const Piece* pieces,
                int n, Char blank)
{
    if (!dst)
        return 0;
    // Capacity 5 gives a 5-unit padded field. Capacity -6 gives 5 units plus a terminator at
    // dst[5], and capacity -1 leaves room only for the terminator.
    const int room = RoomOf(capacity);
    int used = 0;
    // The loop stops once the room is full, so later pieces and separators are dropped. A
    // separator is written only between pieces and only while a unit is free: with room 5,
    // separator '-' and pieces "ab" and "cd", the result is "ab-cd" and the return is 5.
    for (int i = 0; i < n && used < room; ++i) {
        if (i > 0 && hasSeparator)
            dst[used++] = static_cast<Char>(separator);
        const Piece& piece = pieces[i];
        const int length = piece.text && piece.length > 0 ? piece.length : 0;
        // A piece longer than the remaining room is cut to fit, and memmove keeps overlapping
        // source and destination correct.
        const int copied = length < room - used ? length : room - used;
        if (copied > 0)
            std::memmove(dst + used, piece.text, static_cast<size_t>(copied) * sizeof(Char));
        used += copied;
    }
    // A field is blank-padded to its full room. A terminated text gets its terminator at
    // dst[used], a unit the room always leaves free.
    if (capacity >= 0) {
        for (int i = used; i < room; ++i)
            dst[i] = blank;
    } else {
        dst[used] = Char(0);
    }
    return used;
}

// The (pointer, int) pairs of a variadic concatenation.
template <typename Piece, typename Text>
std::vector<Piece> ReadPieces(int n, va_list args)
{
    // A negative n reads no pairs. Each pair is read in argument order, text first and then int.
    std::vector<Piece> pieces(n > 0 ? static_cast<size_t>(n) : 0);
    for (Piece& piece : pieces) {
        piece.text = va_arg(args, Text);
        piece.length = va_arg(args, int);
    }
    return pieces;
}

// The host's case-folding table: letters fold to upper case, other bytes stay.
unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

int CompareWithPad(const char* a, int alen, const char* b, int blen, unsigned char pad,
                   bool position)
{
    if (!a || alen < 0)
        alen = 0;
    if (!b || blen < 0)
        blen = 0;
    // The shorter text is compared as if extended with pad, so "ab" and "ab " are equal under
    // blank padding.
    const int longest = alen > blen ? alen : blen;
    for (int i = 0; i < longest; ++i) {
        const unsigned char x = i < alen ? static_cast<unsigned char>(a[i]) : pad;
        const unsigned char y = i < blen ? static_cast<unsigned char>(b[i]) : pad;
        if (x != y) {
            // Position mode returns the 1-based index of the first difference, signed by the
            // order: "abc" against "abd" gives -3. The other mode returns the byte difference.
            if (position)
                return x < y ? -(i + 1) : i + 1;
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
    return 0;
}

} // namespace

int wzstlen(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int wzstcat(char* dst, int capacity, int separator, std::initializer_list<TextPiece> pieces)
{
    return Concatenate(dst, capacity, separator, separator != kNoSeparator, pieces.begin(),
                       static_cast<int>(pieces.size()), kBlank);
}

int wzstcat(char* dst, int capacity, int separator, int n, ...)
{
    va_list args;
    va_start(args, n);
    // The pairs are read into an owned vector before va_end and then take the same path as the
    // list form.
    const std::vector<TextPiece> pieces = ReadPieces<TextPiece, const char*>(n, args);
    va_end(args);
    return Concatenate(dst, capacity, separator, separator != kNoSeparator, pieces.data(),
                       static_cast<int>(pieces.size()), kBlank);
}

int wzstmov(const char* src, int srclen, char* dst, int capacity)
{
    if (!dst)
        return 0;
    const int room = RoomOf(capacity);
    const int length = src && srclen > 0 ? srclen : 0;
    const int moved = length < room ? length : room;
    if (moved > 0)
        std::memmove(dst, src, static_cast<size_t>(moved));
    if (capacity >= 0)
        std::memset(dst + moved, kBlank, static_cast<size_t>(room - moved));
    else
        dst[moved] = '\0';
    return moved;
}

void vzmp(const char* src, int srclen, char* dst, int width)
{
    if (!dst || width <= 0)
        return;
    // A non-positive width does nothing here, although wzstmov would take a negative value as a
    // terminated capacity. Width w fills a blank-padded field of w bytes.
    wzstmov(src, srclen, dst, width);
}

int wzstcom(const char* a, int alen, const char* b, int blen)
{
    return CompareWithPad(a, alen, b, blen, kBlank, false);
}

int wzbcomp(const char* a, int alen, const char* b, int blen, int pad)
{
    return CompareWithPad(a, alen, b, blen, static_cast<unsigned char>(pad), true);
}

int wzbcup(const char* a, const char* b, int n)
{
    if (!a || !b)
        return 0;
    // Only ASCII letters fold, so their case is ignored and all other bytes compare as they are.
    for (int i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return 0;
}

int wzbstrp(const char* s, int n, int c)
{
    if (!s)
        return 0;
    // Drops trailing bytes equal to c: "ab  " with length 4 and a blank gives 2.
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) == static_cast<unsigned char>(c))
        --n;
    return n > 0 ? n : 0;
}

int wzstpos(const char* s, int len, int c)
{
    if (!s || len <= 0)
        return -1;
    const void* found = std::memchr(s, static_cast<unsigned char>(c), static_cast<size_t>(len));
    return found ? static_cast<int>(static_cast<const char*>(found) - s) : -1;
}

int wzstndx(const char* s, int slen, const char* sub, int sublen)
{
    // A negative sublen measures sub as a terminated text. An empty sub is found at 0 even when s
    // is null.
    if (sub && sublen < 0)
        sublen = wzstlen(sub);
    if (sublen == 0)
        return 0;
    if (!s || !sub || slen <= 0 || sublen < 0 || sublen > slen)
        return -1;
    for (int i = 0; i + sublen <= slen; ++i) {
        if (std::memcmp(s + i, sub, static_cast<size_t>(sublen)) == 0)
            return i;
    }
    return -1;
}

int vzsetl(const char* s, int len, int c) { return wzstpos(s, len, c); }

int vzatl(int c, const char* s, int len)
{
    // Returns 1 when every byte equals c, so an empty range gives 1. A null s with a positive len
    // gives 0.
    for (int i = 0; i < len; ++i) {
        if (!s || static_cast<unsigned char>(s[i]) != static_cast<unsigned char>(c))
            return 0;
    }
    return 1;
}

int wzstrpq(char* s, int len)
{
    if (!s || len <= 0)
        return 0;
    if (len < 2) {
        s[0] = '\0';
        return 0;
    }
    // The first byte is taken as the quote, and the last byte is dropped without checking it. A
    // doubled quote inside keeps one copy: 'it''s' of length 7 becomes it's and returns 4. The
    // output never outruns the input, so the terminator fits within len.
    const char quote = s[0];
    int out = 0;
    for (int i = 1; i < len - 1; ++i) {
        s[out++] = s[i];
        if (s[i] == quote && i + 1 < len - 1 && s[i + 1] == quote)
            ++i;
    }
    s[out] = '\0';
    return out;
}

int wztxxlt(int mode, const char* src, char* dst, int len)
{
    // The mode is checked before the pointers, so a bad mode is reported even for empty input.
    if (mode < 0 || mode > 4)
        return kBadTranslationMode;
    if (!src || !dst || len <= 0)
        return 0;
    // The session encoding (UTF-8) has no double-byte forms and the host's translation
    // table of mode 4 is the identity: modes 0, 1 and 4 copy; 2 and 3 change the letter case.
    std::memmove(dst, src, static_cast<size_t>(len));
    if (mode == 2)
        skStrUp(dst, len);
    else if (mode == 3)
        skStrLow(dst, len);
    return 0;
}

int skStrTLen(const wchar_t* s)
{
    if (!s)
        return 0;
    int n = 0;
    while (s[n] != L'\0')
        ++n;
    return n;
}

int quixzscat(wchar_t* dst, int capacity, int separator,
              std::initializer_list<WideTextPiece> pieces)
{
    return Concatenate(dst, capacity, separator, separator != kNoWideSeparator, pieces.begin(),
                       static_cast<int>(pieces.size()), kWideBlank);
}

int quixzscat(wchar_t* dst, int capacity, int separator, int n, ...)
{
    va_list args;
    va_start(args, n);
    const std::vector<WideTextPiece> pieces = ReadPieces<WideTextPiece, const wchar_t*>(n, args);
    va_end(args);
    return Concatenate(dst, capacity, separator, separator != kNoWideSeparator, pieces.data(),
                       static_cast<int>(pieces.size()), kWideBlank);
}

int quixzsndx(const wchar_t* s, int slen, const wchar_t* sub, int sublen)
{
    // A null or empty sub is found at 0. Unlike wzstndx, a negative sublen counts as empty, not as
    // a terminated text.
    if (!sub || sublen <= 0)
        return 0;
    if (!s || slen < sublen)
        return -1;
    for (int i = 0; i + sublen <= slen; ++i) {
        if (std::memcmp(s + i, sub, static_cast<size_t>(sublen) * sizeof(wchar_t)) == 0)
            return i;
    }
    return -1;
}

int skStrLen(const char* s) { return wzstlen(s); }

const char* skStrCpy(const char* src, char* dst)
{
    if (!dst)
        return src;
    if (!src) {
        dst[0] = '\0';
        return src;
    }
    // memmove copies the terminator as well and tolerates overlapping buffers. The source pointer
    // is returned, not the destination.
    std::memmove(dst, src, std::strlen(src) + 1);
    return src;
}

const wchar_t* skStrTCpy(const wchar_t* src, wchar_t* dst)
{
    if (!dst)
        return src;
    if (!src) {
        dst[0] = L'\0';
        return src;
    }
    std::memmove(dst, src, (static_cast<size_t>(skStrTLen(src)) + 1) * sizeof(wchar_t));
    return src;
}

void skStrUp(char* s, int n)
{
    for (int i = 0; s && i < n; ++i) {
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = static_cast<char>(s[i] - ('a' - 'A'));
    }
}

void skStrLow(char* s, int n)
{
    for (int i = 0; s && i < n; ++i) {
        if (s[i] >= 'A' && s[i] <= 'Z')
            s[i] = static_cast<char>(s[i] + ('a' - 'A'));
    }
}

void skMemSet(void* p, int c, int64_t n)
{
    if (p && n > 0)
        std::memset(p, c, static_cast<size_t>(n));
}

void skMemTSet(void* p, uint32_t c, int64_t n)
{
    auto* units = static_cast<unsigned char*>(p);
    // n counts 4-byte units, and memcpy writes each unit without needing p to be aligned for
    // uint32_t.
    for (int64_t i = 0; units && i < n; ++i)
        std::memcpy(units + i * 4, &c, 4);
}

int skMemNot(int c, const void* p, int64_t n)
{
    // Returns 1 when all n bytes equal c, because no differing byte is found; this includes an n
    // of 0 or less.
    return skMemNScan(p, n, c) < 0 ? 1 : 0;
}

int skMemTNot(uint32_t c, const void* p, int64_t n)
{
    return skMemTNScan(p, n, c) < 0 ? 1 : 0;
}

int64_t skMemScan(const void* p, int64_t n, int c)
{
    if (!p || n <= 0)
        return -1;
    const void* found = std::memchr(p, static_cast<unsigned char>(c), static_cast<size_t>(n));
    return found ? static_cast<const unsigned char*>(found) - static_cast<const unsigned char*>(p)
                 : -1;
}

int64_t skMemNScan(const void* p, int64_t n, int c)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int64_t i = 0; bytes && i < n; ++i) {
        // Returns the offset of the first byte that differs from c, the opposite of skMemScan,
        // which finds the first equal byte.
        if (bytes[i] != static_cast<unsigned char>(c))
            return i;
    }
    return -1;
}

int64_t skMemTNScan(const void* p, int64_t n, uint32_t c)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int64_t i = 0; bytes && i < n; ++i) {
        uint32_t unit = 0;
        // Units are read with memcpy, so the buffer needs no alignment.
        std::memcpy(&unit, bytes + i * 4, 4);
        if (unit != c)
            return i;
    }
    return -1;
}

int skMemCmp(const void* a, const void* b, int64_t n)
{
    if (n <= 0 || !a || !b)
        return 0;
    const int r = std::memcmp(a, b, static_cast<size_t>(n));
    // The sign from memcmp is narrowed to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int skWMemCmp(const wchar_t* a, const wchar_t* b, int64_t n)
{
    for (int64_t i = 0; a && b && i < n; ++i) {
        // Characters are compared as unsigned 32-bit values, so the order does not depend on
        // whether wchar_t is signed.
        const auto x = static_cast<uint32_t>(a[i]);
        const auto y = static_cast<uint32_t>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void skMemCpy(const void* src, void* dst, int64_t n)
{
    if (src && dst && n > 0)
        std::memcpy(dst, src, static_cast<size_t>(n));
}

void skMemSCpy(const void* src, void* dst, int64_t n)
{
    if (src && dst && n > 0)
        std::memmove(dst, src, static_cast<size_t>(n));
}

void* skMemDup(const void* src, int64_t n, void* pool)
{
    if (!src || !pool || n < 0)
        return nullptr;
    // The copy comes from the host pool through the control block. A null pool, a null source or a
    // negative size returns null before the pool is asked.
    void* copy = HostBlock()->memory.wmtpc(pool, n);
    if (copy)
        skMemCpy(src, copy, n);
    return copy;
}

int skMissArray(const double* values, int64_t n)
{
    for (int64_t i = 0; values && i < n; ++i) {
        // A NaN stands for a missing value, and the first one ends the scan with 1.
        if (std::isnan(values[i]))
            return 1;
    }
    return 0;
}

int32_t skUnsup() { return ORVIK_RC_UNSUPPORTED; }

double zranuni(int64_t* seed)
{
    // Only the low 32 bits of the seed take part, and the high 32 bits are kept unchanged in the
    // new seed.
    const uint64_t x = static_cast<uint32_t>(*seed & 0xFFFFFFFF);
    const uint64_t p = x * 397204094u;
    // 2^31 is 1 modulo 2^31 - 1, so adding the high part to the low 31 bits reduces the product.
    // One subtraction then brings a result of 2^31 - 1 or more back into range. With x = 1 the
    // result is 397204094, returned as about 0.185.
    uint64_t r = (p & 0x7FFFFFFF) + (p >> 31);
    if (r > 0x7FFFFFFE)
        r -= 0x7FFFFFFF;
    *seed = static_cast<int64_t>((static_cast<uint64_t>(*seed) & ~uint64_t{0xFFFFFFFF}) | r);
    return static_cast<double>(r) / 2147483647.0;
}

} // namespace proc

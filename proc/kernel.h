// The procedure's text, memory and random-number kernel, in the host's style: texts are
// (pointer, length) pairs, fixed-width fields are blank-padded, wide texts are arrays of
// 32-bit characters.
//
// Capacity convention of the concatenating and moving routines: a capacity c >= 0 is a field
// of c units, blank-padded after the text and not terminated; a negative capacity is a
// terminated text with room for ~c (-c - 1) units plus the terminator. No routine writes past
// its capacity. Positions are 0-based; -1 means not found.
#ifndef ORVIK_PROC_KERNEL_H
#define ORVIK_PROC_KERNEL_H

#include <cstdint>
#include <initializer_list>

namespace proc {

// One piece of a concatenation: a text and its length (a null text or a length below 0 is
// an empty piece).
struct TextPiece {
    const char* text;
    int length;
};
struct WideTextPiece {
    const wchar_t* text;
    int length;
};

inline constexpr int kNoSeparator = -1;
inline constexpr int kNoWideSeparator = 0xFFFF;

// Narrow texts.
int wzstlen(const char* s);
// wzstcat(dst, capacity, separator, n, p1, l1, ..., pn, ln): the pieces as (const char*, int).
int wzstcat(char* dst, int capacity, int separator, int n, ...);
int wzstcat(char* dst, int capacity, int separator, std::initializer_list<TextPiece> pieces);
int wzstmov(const char* src, int srclen, char* dst, int capacity);
void vzmp(const char* src, int srclen, char* dst, int width);
int wzstcom(const char* a, int alen, const char* b, int blen);
int wzbcomp(const char* a, int alen, const char* b, int blen, int pad);
int wzbcup(const char* a, const char* b, int n);
int wzbstrp(const char* s, int n, int c);
int wzstpos(const char* s, int len, int c);
int wzstndx(const char* s, int slen, const char* sub, int sublen);
int vzsetl(const char* s, int len, int c);
int vzatl(int c, const char* s, int len);
int wzstrpq(char* s, int len);
int wztxxlt(int mode, const char* src, char* dst, int len);

// Wide texts.
int skStrTLen(const wchar_t* s);
// quixzscat(dst, capacity, separator, n, p1, l1, ...): the pieces as (const wchar_t*, int).
int quixzscat(wchar_t* dst, int capacity, int separator, int n, ...);
int quixzscat(wchar_t* dst, int capacity, int separator,
              std::initializer_list<WideTextPiece> pieces);
int quixzsndx(const wchar_t* s, int slen, const wchar_t* sub, int sublen);

// Terminated narrow texts and raw memory.
int skStrLen(const char* s);
const char* skStrCpy(const char* src, char* dst);
const wchar_t* skStrTCpy(const wchar_t* src, wchar_t* dst);
void skStrUp(char* s, int n);
void skStrLow(char* s, int n);
void skMemSet(void* p, int c, int64_t n);
void skMemTSet(void* p, uint32_t c, int64_t n);
int skMemNot(int c, const void* p, int64_t n);
int skMemTNot(uint32_t c, const void* p, int64_t n);
int64_t skMemScan(const void* p, int64_t n, int c);
int64_t skMemNScan(const void* p, int64_t n, int c);
int64_t skMemTNScan(const void* p, int64_t n, uint32_t c);
int skMemCmp(const void* a, const void* b, int64_t n);
int skWMemCmp(const wchar_t* a, const wchar_t* b, int64_t n);
void skMemCpy(const void* src, void* dst, int64_t n);
void skMemSCpy(const void* src, void* dst, int64_t n);
// n bytes from a host pool holding a copy of src; null for a null pool or source or when the
// pool has no room.
void* skMemDup(const void* src, int64_t n, void* pool);
int skMissArray(const double* values, int64_t n);
int32_t skUnsup();

// The uniform generator: x <- x * 397204094 mod (2^31 - 1) on the low 32 bits of the seed;
// returns x / 2147483647.
double zranuni(int64_t* seed);

} // namespace proc

#endif // ORVIK_PROC_KERNEL_H

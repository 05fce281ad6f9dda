/*
 * An ODBC connection text read as the driver manager reads it: "KEY=value" pairs split at ";".
 * The key is the text before the pair's first "=" without the blanks (spaces, tabs, line ends)
 * around it, its letter case aside; a value that starts with "{" (after blanks) runs to the
 * brace that closes it ("}}" inside standing for one "}") and may hold ";" and "=".
 *
 * One reading serves the procedure, which allows only some keywords in a connection text from
 * a job, and the host, which masks the values of PWD= and PASSWORD= wherever the text would
 * show: whatever the one takes for a password the other hides.
 *
 * Plain C and header-only: the procedure and the host include this one file without linking
 * each other.
 */
#ifndef ORVIK_ABI_CONNECTION_TEXT_H
#define ORVIK_ABI_CONNECTION_TEXT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One piece of a connection text, as offsets into it. */
typedef struct OrvikConnectionPair {
    size_t start;      /* where the piece begins */
    size_t keyStart;   /* the key without the blanks around it (keyEnd == keyStart: no key) */
    size_t keyEnd;
    int hasEquals;     /* 0: a piece without "=", from start up to its ";" */
    size_t valueStart; /* the value as written: after "=" up to the ";" that ends it, blanks and */
    size_t valueEnd;   /* braces included */
    int braced;        /* the value stands in braces */
    int wellFormed;    /* 0: a brace that is not closed, or more than blanks after it */
    size_t next;       /* where the next piece begins (the text's length after the last one) */
} OrvikConnectionPair;

static inline int orvik_connection_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/* Whether the pair's key is `upper` (an upper-case keyword), letter case aside. */
static inline int orvik_connection_key_is(const char* text, const OrvikConnectionPair* pair, const char* upper)
{
    size_t i = pair->keyStart;
    for (; i < pair->keyEnd && *upper; ++i, ++upper) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != *upper)
            return 0;
    }
    return i == pair->keyEnd && *upper == '\0';
}

/* Whether the pair gives a password: its key is PWD or PASSWORD. */
static inline int orvik_connection_is_password(const char* text, const OrvikConnectionPair* pair)
{
    return pair->hasEquals &&
           (orvik_connection_key_is(text, pair, "PWD") || orvik_connection_key_is(text, pair, "PASSWORD"));
}

/* Reads the piece that begins at *at into *pair and moves *at to the next one; 0 at the end of
   the text. A password whose braces are not well formed runs to the end of the text: no part of
   it is read as another pair. Another malformed braced value ends at the next ";". */
static inline int orvik_connection_next(const char* text, size_t length, size_t* at, OrvikConnectionPair* pair)
{
    size_t i = *at;
    size_t equals = i;
    size_t end;
    if (i >= length)
        return 0;
    pair->start = i;
    pair->braced = 0;
    pair->wellFormed = 1;
    while (equals < length && text[equals] != '=' && text[equals] != ';')
        ++equals;
    pair->hasEquals = equals < length && text[equals] == '=';
    pair->keyStart = i;
    pair->keyEnd = equals;
    while (pair->keyStart < pair->keyEnd && orvik_connection_blank(text[pair->keyStart]))
        ++pair->keyStart;
    while (pair->keyEnd > pair->keyStart && orvik_connection_blank(text[pair->keyEnd - 1]))
        --pair->keyEnd;
    if (!pair->hasEquals) {
        /* A piece without "=": up to its ";". */
        pair->valueStart = pair->valueEnd = equals;
        pair->next = equals < length ? equals + 1 : length;
        *at = pair->next;
        return 1;
    }
    pair->valueStart = equals + 1;
    i = equals + 1;
    while (i < length && orvik_connection_blank(text[i]))
        ++i;
    if (i < length && text[i] == '{') {
        pair->braced = 1;
        for (end = i + 1; end < length; ++end) {
            if (text[end] == '}' && end + 1 < length && text[end + 1] == '}')
                ++end;
            else if (text[end] == '}')
                break;
        }
        if (end < length) {
            ++end; /* past the closing brace */
            while (end < length && orvik_connection_blank(text[end]))
                ++end;
            if (end >= length || text[end] == ';') {
                pair->valueEnd = end;
                pair->next = end < length ? end + 1 : length;
                *at = pair->next;
                return 1;
            }
        }
        pair->wellFormed = 0;
        if (orvik_connection_is_password(text, pair)) {
            pair->valueEnd = pair->next = length;
            *at = length;
            return 1;
        }
    }
    end = pair->valueStart;
    while (end < length && text[end] != ';')
        ++end;
    pair->valueEnd = end;
    pair->next = end < length ? end + 1 : length;
    *at = pair->next;
    return 1;
}

/* Whether the text gives a password anywhere. */
static inline int orvik_connection_has_password(const char* text, size_t length)
{
    size_t at = 0;
    OrvikConnectionPair pair;
    while (orvik_connection_next(text, length, &at, &pair)) {
        if (orvik_connection_is_password(text, &pair))
            return 1;
    }
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_ABI_CONNECTION_TEXT_H */

/*
 * The statement language between the host's statement parser and a procedure: the
 * declarative grammar a procedure hands the host, the grammar control block, the tokens and
 * record actions of the host's token and semantic routines, the statement record the parser
 * fills for every statement, and the parser block of the procedure's statement callbacks.
 *
 * Plain C: the host (orvik) and the procedure (costproc) include this one file. Layouts are a
 * binary interface, pinned by static assertions at the end of the file.
 */
#ifndef ORVIK_ABI_GRAMMAR_H
#define ORVIK_ABI_GRAMMAR_H

#include <stddef.h>
#include <stdint.h>

#include "abi/bridge.h" /* ORVIK_ABI_ASSERT, ORVIK_ABI_OFFSET */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The statement record --------------------------------------------------------------- */

/* Value types of a value slot. */
#define ORVIK_VALUE_NUMBER 1
#define ORVIK_VALUE_TEXT 5

/* Value slots and switches a record has room for. */
#define ORVIK_STATEMENT_SLOTS 48
#define ORVIK_STATEMENT_SWITCH_BYTES 8

/* The value slot that holds the statement's code, a number the host's parser fills. */
#define ORVIK_STATEMENT_CODE_SLOT 1

/*
 * One value slot (24 bytes). A number: value.number. A text: value.length bytes at address,
 * unquoted and NUL-terminated. A list of numbers: value.count doubles at address. A list of
 * texts: value.count is the total length of the items stored one after another at address,
 * each the item as written (quotes included) and ending in a NUL byte.
 */
typedef struct OrvikValueSlot {
    uint8_t present;     /*  0: 1 when the statement gave the slot */
    uint8_t type;        /*  1: ORVIK_VALUE_NUMBER or ORVIK_VALUE_TEXT */
    uint8_t reserved[6]; /*  2 */
    union {
        double number;   /*  8: a number */
        int32_t length;  /*  8: a text's length in bytes */
        int64_t count;   /*  8: a list's count of numbers, or a text list's total length */
    } value;
    void* address;       /* 16: the text, the doubles or the text items */
} OrvikValueSlot;

/*
 * The record of one parsed statement: slot n at byte 24 n (ORVIK_STATEMENT_CODE_SLOT holds the
 * statement code); switch n is bit (0x80 >> (n % 8)) of byte n / 8 of the switch area. What the
 * statement does not mention is zero. The host owns the record and everything it points to;
 * they live until the statement callback returns.
 */
typedef struct OrvikStatementRecord {
    OrvikValueSlot slots[ORVIK_STATEMENT_SLOTS];     /*    0 */
    uint8_t switches[ORVIK_STATEMENT_SWITCH_BYTES];  /* 1152 */
} OrvikStatementRecord;

/* ---- The declarative grammar ------------------------------------------------------------ */

#define ORVIK_GRAMMAR_FORMAT 1

/* Element kinds. Keywords and words are upper case, aliases separated by "|". */
#define ORVIK_ELEMENT_VALUE 1       /* KEYWORD = value (an integer or a quoted text) into a slot */
#define ORVIK_ELEMENT_CHOICE 2      /* KEYWORD = WORD: the word's switch */
#define ORVIK_ELEMENT_FLAG 3        /* KEYWORD alone: a switch */
#define ORVIK_ELEMENT_NUMBER_LIST 4 /* KEYWORD = ( numbers, with n TO m and n TO m BY k ) */
#define ORVIK_ELEMENT_ITEM_LIST 5   /* KEYWORD = ( value value ... ): each appended to a slot */
#define ORVIK_ELEMENT_POSITIONAL 6  /* a value without a keyword */
#define ORVIK_ELEMENT_DATASET 7     /* / KEYWORD = data set name with its options in ( ) */

/* One word of a choice and the switch it sets. */
typedef struct OrvikGrammarWord {
    const char* words;       /* "ENABLE|ON" */
    int32_t switchNumber;
    int32_t reserved;
} OrvikGrammarWord;

typedef struct OrvikGrammarElement {
    int32_t kind;            /*  0: ORVIK_ELEMENT_* */
    int32_t slot;            /*  4: value slot (0 for switches) */
    int32_t valueType;       /*  8: ORVIK_VALUE_NUMBER or ORVIK_VALUE_TEXT */
    int32_t maxLength;       /* 12: text list items: the longest item as written, in bytes */
    int32_t switchNumber;    /* 16: ORVIK_ELEMENT_FLAG */
    int32_t wordCount;       /* 20: ORVIK_ELEMENT_CHOICE */
    const char* keywords;    /* 24: "MSGLIMIT|MSGL"; null for a positional value */
    const OrvikGrammarWord* words; /* 32 */
} OrvikGrammarElement;

/* Part kinds. */
#define ORVIK_PART_OPTIONS 1 /* its elements in any order, each any number of times; at least `minimum` */
#define ORVIK_PART_ONE 2     /* one of its elements; required when `minimum` is 1 */

typedef struct OrvikGrammarPart {
    int32_t kind;
    int32_t minimum;
    int32_t elementCount;
    int32_t reserved;
    const OrvikGrammarElement* elements;
} OrvikGrammarPart;

/* One form of a statement: its parts in this order. */
typedef struct OrvikGrammarForm {
    int32_t partCount;
    int32_t reserved;
    const OrvikGrammarPart* parts;
} OrvikGrammarForm;

/* A statement: its keyword and aliases, its code (stored in ORVIK_STATEMENT_CODE_SLOT) and its
   forms. */
typedef struct OrvikGrammarStatement {
    const char* keywords;
    int32_t code;
    int32_t formCount;
    const OrvikGrammarForm* forms;
} OrvikGrammarStatement;

typedef struct OrvikGrammar {
    const char* procedure;   /* the procedure statement's keyword, e.g. "ZELT" */
    int32_t statementCount;
    int32_t reserved;
    const OrvikGrammarStatement* statements;
} OrvikGrammar;

/*
 * The grammar control block (336 bytes, 42 words): the grammar's parameter words with the
 * address of its statements, then the three words the parse driver fills.
 */
typedef struct OrvikGrammarBlock {
    int64_t format;                  /*   0: ORVIK_GRAMMAR_FORMAT */
    const OrvikGrammar* grammar;     /*   8 */
    int64_t parameters[37];          /*  16: reserved */
    void* tokenRoutine;              /* 312: the host's token routine (OrvikTokenFn) */
    void* semanticRoutine;           /* 320: the host's semantic routine (OrvikSemanticFn) */
    void* anchor;                    /* 328: the parse anchor */
} OrvikGrammarBlock;

/* ---- Tokens and record actions of the host's routines ----------------------------------- */

#define ORVIK_TOKEN_END_OF_STEP 0
#define ORVIK_TOKEN_END_OF_STATEMENT 1 /* ";" */
#define ORVIK_TOKEN_NAME 2
#define ORVIK_TOKEN_STRING 3           /* '...' or "..." as written */
#define ORVIK_TOKEN_INTEGER 4          /* digits, with a sign when one stood before them */
#define ORVIK_TOKEN_NUMBER 5           /* any other number */
#define ORVIK_TOKEN_SPECIAL 6          /* ( ) , / = . */
#define ORVIK_TOKEN_INVALID 7          /* a character the scanner does not know */

typedef struct OrvikToken {
    int32_t kind;        /*  0 */
    int32_t line;        /*  4: 1-based, in the job file */
    int32_t column;      /*  8: 1-based */
    int32_t secret;      /* 12: 1 for a token that holds a password (no log line shows it) */
    const char* text;    /* 16: the token as written, NUL-terminated */
    int64_t length;      /* 24 */
} OrvikToken;

/* Action kinds of the semantic routine. */
#define ORVIK_ACTION_CODE 1        /* the statement code into ORVIK_STATEMENT_CODE_SLOT */
#define ORVIK_ACTION_SWITCH 2
#define ORVIK_ACTION_VALUE 3       /* a number or a text into a slot */
#define ORVIK_ACTION_ITEM 4        /* a number or a text appended to a slot's list */
#define ORVIK_ACTION_NUMBER_LIST 5 /* an expanded number list into a slot */

typedef struct OrvikAction {
    int32_t kind;            /*  0 */
    int32_t slot;            /*  4 */
    int32_t valueType;       /*  8 */
    int32_t switchNumber;    /* 12 */
    double number;           /* 16: ORVIK_ACTION_CODE and numbers */
    const char* text;        /* 24: texts (a value unquoted, a list item as written) */
    int64_t length;          /* 32 */
    const double* numbers;   /* 40: ORVIK_ACTION_NUMBER_LIST */
    int64_t count;           /* 48 */
} OrvikAction;

/* The next token of the step: 0, or a host code when no token can be read. */
typedef int32_t (*OrvikTokenFn)(void* anchor, OrvikToken* token);
/* Applies an action to a record of the anchor's statement: 0, or a host code. */
typedef int32_t (*OrvikSemanticFn)(void* anchor, OrvikStatementRecord* record,
                                   const OrvikAction* action);

/* ---- The procedure's statement callbacks ------------------------------------------------ */

struct OrvikPrintRecord;

/* Each callback takes the procedure's print record, whose statement field holds the record. */
typedef int32_t (*OrvikStatementFn)(struct OrvikPrintRecord* print);

/* Statement callback results. */
#define ORVIK_STATEMENT_GO_ON 0
#define ORVIK_STATEMENT_FAILED 2
#define ORVIK_STATEMENT_END_STEP 4

/* The parser block (192 bytes). */
typedef struct OrvikParserBlock {
    OrvikStatementFn statement;  /*  0: ttstok: runs one statement */
    OrvikStatementFn run;        /*  8: ttstru: a RUN statement */
    OrvikStatementFn quit;       /* 16: ttstqu: the end of the step */
    OrvikStatementFn attention;  /* 24: ttstat: not called by orvik */
    void* reserved[20];          /* 32 */
} OrvikParserBlock;

/* Trace flags of the parse: syntax trace times 2 plus semantic trace. */
#define ORVIK_TRACE_SEMANTIC 1
#define ORVIK_TRACE_SYNTAX 2

#ifdef __cplusplus
} /* extern "C" */
#endif

ORVIK_ABI_ASSERT(sizeof(OrvikValueSlot) == 24, "a value slot has 24 bytes");
ORVIK_ABI_OFFSET(OrvikValueSlot, present, 0);
ORVIK_ABI_OFFSET(OrvikValueSlot, type, 1);
ORVIK_ABI_OFFSET(OrvikValueSlot, reserved, 2);
ORVIK_ABI_OFFSET(OrvikValueSlot, value, 8);
ORVIK_ABI_OFFSET(OrvikValueSlot, address, 16);
ORVIK_ABI_ASSERT(sizeof(OrvikStatementRecord) == 1160, "a statement record has 1,160 bytes");
ORVIK_ABI_OFFSET(OrvikStatementRecord, slots, 0);
ORVIK_ABI_OFFSET(OrvikStatementRecord, switches, 1152);

ORVIK_ABI_ASSERT(sizeof(OrvikGrammarElement) == 40, "a grammar element has 40 bytes");
ORVIK_ABI_OFFSET(OrvikGrammarElement, kind, 0);
ORVIK_ABI_OFFSET(OrvikGrammarElement, slot, 4);
ORVIK_ABI_OFFSET(OrvikGrammarElement, valueType, 8);
ORVIK_ABI_OFFSET(OrvikGrammarElement, maxLength, 12);
ORVIK_ABI_OFFSET(OrvikGrammarElement, switchNumber, 16);
ORVIK_ABI_OFFSET(OrvikGrammarElement, wordCount, 20);
ORVIK_ABI_OFFSET(OrvikGrammarElement, keywords, 24);
ORVIK_ABI_OFFSET(OrvikGrammarElement, words, 32);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammarWord) == 16, "a grammar word has 16 bytes");
ORVIK_ABI_OFFSET(OrvikGrammarWord, words, 0);
ORVIK_ABI_OFFSET(OrvikGrammarWord, switchNumber, 8);
ORVIK_ABI_OFFSET(OrvikGrammarWord, reserved, 12);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammarPart) == 24, "a grammar part has 24 bytes");
ORVIK_ABI_OFFSET(OrvikGrammarPart, kind, 0);
ORVIK_ABI_OFFSET(OrvikGrammarPart, minimum, 4);
ORVIK_ABI_OFFSET(OrvikGrammarPart, elementCount, 8);
ORVIK_ABI_OFFSET(OrvikGrammarPart, reserved, 12);
ORVIK_ABI_OFFSET(OrvikGrammarPart, elements, 16);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammarForm) == 16, "a grammar form has 16 bytes");
ORVIK_ABI_OFFSET(OrvikGrammarForm, partCount, 0);
ORVIK_ABI_OFFSET(OrvikGrammarForm, reserved, 4);
ORVIK_ABI_OFFSET(OrvikGrammarForm, parts, 8);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammarStatement) == 24, "a grammar statement has 24 bytes");
ORVIK_ABI_OFFSET(OrvikGrammarStatement, keywords, 0);
ORVIK_ABI_OFFSET(OrvikGrammarStatement, code, 8);
ORVIK_ABI_OFFSET(OrvikGrammarStatement, formCount, 12);
ORVIK_ABI_OFFSET(OrvikGrammarStatement, forms, 16);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammar) == 24, "a grammar has 24 bytes");
ORVIK_ABI_OFFSET(OrvikGrammar, procedure, 0);
ORVIK_ABI_OFFSET(OrvikGrammar, statementCount, 8);
ORVIK_ABI_OFFSET(OrvikGrammar, reserved, 12);
ORVIK_ABI_OFFSET(OrvikGrammar, statements, 16);
ORVIK_ABI_ASSERT(sizeof(OrvikGrammarBlock) == 336, "the grammar control block has 42 words");
ORVIK_ABI_OFFSET(OrvikGrammarBlock, format, 0);
ORVIK_ABI_OFFSET(OrvikGrammarBlock, grammar, 8);
ORVIK_ABI_OFFSET(OrvikGrammarBlock, parameters, 16);
ORVIK_ABI_OFFSET(OrvikGrammarBlock, tokenRoutine, 312);
ORVIK_ABI_OFFSET(OrvikGrammarBlock, semanticRoutine, 320);
ORVIK_ABI_OFFSET(OrvikGrammarBlock, anchor, 328);

ORVIK_ABI_ASSERT(sizeof(OrvikToken) == 32, "a token has 32 bytes");
ORVIK_ABI_OFFSET(OrvikToken, kind, 0);
ORVIK_ABI_OFFSET(OrvikToken, line, 4);
ORVIK_ABI_OFFSET(OrvikToken, column, 8);
ORVIK_ABI_OFFSET(OrvikToken, secret, 12);
ORVIK_ABI_OFFSET(OrvikToken, text, 16);
ORVIK_ABI_OFFSET(OrvikToken, length, 24);
ORVIK_ABI_ASSERT(sizeof(OrvikAction) == 56, "an action has 56 bytes");
ORVIK_ABI_OFFSET(OrvikAction, kind, 0);
ORVIK_ABI_OFFSET(OrvikAction, slot, 4);
ORVIK_ABI_OFFSET(OrvikAction, valueType, 8);
ORVIK_ABI_OFFSET(OrvikAction, switchNumber, 12);
ORVIK_ABI_OFFSET(OrvikAction, number, 16);
ORVIK_ABI_OFFSET(OrvikAction, text, 24);
ORVIK_ABI_OFFSET(OrvikAction, length, 32);
ORVIK_ABI_OFFSET(OrvikAction, numbers, 40);
ORVIK_ABI_OFFSET(OrvikAction, count, 48);

ORVIK_ABI_ASSERT(sizeof(OrvikParserBlock) == 192, "the parser block has 192 bytes");
ORVIK_ABI_OFFSET(OrvikParserBlock, statement, 0);
ORVIK_ABI_OFFSET(OrvikParserBlock, run, 8);
ORVIK_ABI_OFFSET(OrvikParserBlock, quit, 16);
ORVIK_ABI_OFFSET(OrvikParserBlock, attention, 24);
ORVIK_ABI_OFFSET(OrvikParserBlock, reserved, 32);

#endif /* ORVIK_ABI_GRAMMAR_H */

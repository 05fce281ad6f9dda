/*
 * The host's side of a procedure module: the host codes, the records a procedure hangs in
 * the host (module descriptor, version record, print record), the global control block with
 * one group of services per family, the locale record with the session's transcoders, and
 * the extension handle (modules, extensions, symbols, registry, character classes,
 * transcoders, text-to-number).
 *
 * Plain C: orvik serves these, costproc calls them. Codes: 0 success; positive a host
 * status; negative (as 32-bit values) a failure of the host's machinery. Texts are narrow
 * texts in the session encoding (UTF-8) unless called wide (UTF-32, wchar_t).
 */
#ifndef ORVIK_ABI_HOST_H
#define ORVIK_ABI_HOST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h> /* memcpy: the missing number's bits */
#include <wchar.h>

#include "abi/grammar.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVIK_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define ORVIK_PRINTF(fmt, first)
#endif

/* ---- Host codes --------------------------------------------------------------------------- */

#define ORVIK_RC_OK 0
#define ORVIK_RC_END_OF_DATA 2049            /* no further row or observation */
#define ORVIK_RC_NOT_FOUND 4102              /* a file, member or variable that does not exist */
#define ORVIK_RC_DB_REJECTED 4400            /* the database rejected the statement */
#define ORVIK_RC_DB_UNREACHABLE 4401         /* the database could not be reached, refused the
                                                login or the connection was lost */
#define ORVIK_RC_NAME_REFUSED 4402           /* a table or member name the host does not take */
#define ORVIK_RC_TEXT_TOO_LONG 4403          /* a generated text does not fit its field */
#define ORVIK_RC_READ_FAILED 4404            /* a row of a view could not be read */
#define ORVIK_RC_INVALID ((int32_t)0x80000801)      /* an argument the service cannot take */
#define ORVIK_RC_NO_MEMORY ((int32_t)0x80000803)    /* memory exhausted */
#define ORVIK_RC_FILE_ERROR ((int32_t)0x80001002)   /* a file could not be opened, read or written */
#define ORVIK_RC_NEW_FILE ((int32_t)0x80001019)     /* warning: the assigned file does not exist yet */
#define ORVIK_RC_FILE_KEPT ((int32_t)0x80001020)    /* a file of the job itself (the job file, the log,
                                                       the printed output, a data set file the job
                                                       writes): not assigned or removed for a module */
#define ORVIK_RC_BAD_TEXT ((int32_t)0x80002001)     /* input the transcoder cannot convert */
#define ORVIK_RC_COMMAND_FAILED ((int32_t)0x80002002) /* an operating-system command could not run */
#define ORVIK_RC_UNSUPPORTED ((int32_t)0x803FC004)  /* a request this host does not serve */

/* The status word value the parser sets for a statement with a syntax error. */
#define ORVIK_STATUS_SYNTAX_ERROR 2

/* Catalogues: the engine's, the procedure's, the statement parser's. */
#define ORVIK_CATALOGUE_ENGINE 806
#define ORVIK_CATALOGUE_PROCEDURE 807
#define ORVIK_CATALOGUE_PARSER 129

/* ---- Records a procedure module hands the host ------------------------------------------ */

#define ORVIK_IMAGE_TAG "ORVIK-PROC-IMAGE"
#define ORVIK_IMAGE_TAG_VALUE 0x4F52564B

/* The module descriptor (120 bytes) that the module entry returns. */
typedef struct OrvikModuleDescriptor {
    char tag[16];                 /*   0: ORVIK_IMAGE_TAG, not terminated */
    int32_t tagValue;             /*  16: ORVIK_IMAGE_TAG_VALUE */
    char pad[4];                  /*  20 */
    const char* release;          /*  24: release text */
    const char* build;            /*  32: build text */
    const char* buildDate;        /*  40 */
    const void* procedureNames;   /*  48: the module's procedure-name table (16 bytes) */
    const char* notice;           /*  56 */
    char revision[4];             /*  64: "001" */
    char reserved[52];            /*  68 */
} OrvikModuleDescriptor;

/* The version record that a module's version entry copies into the caller's buffer. */
typedef struct OrvikVersionRecord {
    const char* label;            /*  0 */
    const char* buildPath;        /*  8 */
    const char* moduleNames;      /* 16 */
    const char* description;      /* 24 */
} OrvikVersionRecord;

/* Channels of the print services. */
#define ORVIK_CHANNEL_DEFAULT (-2)
#define ORVIK_CHANNEL_OUTPUT 1
#define ORVIK_CHANNEL_PRINT 2
#define ORVIK_CHANNEL_LOG 3
#define ORVIK_CHANNEL_MESSAGE 4

/* The print record (328 bytes) a procedure hangs in the host's per-procedure slot. */
typedef struct OrvikPrintRecord {
    OrvikStatementRecord* statement; /*   0: the statement being run */
    int16_t status;                  /*   8: the host's status word of the step */
    char pad1[6];                    /*  10 */
    void* procState;                 /*  16: the procedure's state */
    int64_t logChannel;              /*  24 */
    int64_t printChannel;            /*  32 */
    int64_t outputChannel;           /*  40 */
    int64_t messageChannel;          /*  48 */
    int32_t syntaxTrace;             /*  56 */
    int32_t semanticTrace;           /*  60 */
    char reserved[264];              /*  64 */
} OrvikPrintRecord;

/* ---- Host objects ----------------------------------------------------------------------- */

/* An open external file. The handle the engine holds (__FILE*) is the address of one. */
typedef struct OrvikHostFile {
    /* Writes length bytes of text: 0 or a host code. */
    int32_t (*write)(struct OrvikHostFile* self, const char* text, int64_t length);
} OrvikHostFile;

/* A loaded module. */
typedef struct OrvikModule {
    /* The address of a symbol by UTF-32 name (flags 0); null when the module has none. */
    void* (*findSymbol)(struct OrvikModule* self, const wchar_t* name, int32_t length,
                        int32_t flags);
    /* Releases the module; 0 or a host code. The module must not be used afterwards. */
    int32_t (*release)(struct OrvikModule* self);
    /* The object of an extension (its ORVIK_EXTENSION_ENTRY); null for a plain module. */
    void* (*createObject)(struct OrvikModule* self);
} OrvikModule;

/* The object-creation entry every extension module exports. */
#define ORVIK_EXTENSION_ENTRY "orvik_extension_create"
typedef void* (*OrvikExtensionCreateFn)(void);

/*
 * A transcoder: converts inBytes of input into out, at most outCapacity bytes and only whole
 * characters; outBytes receives the bytes written. 0 when the input was converted or the
 * room ran out (the output then ends at the last whole character that fitted);
 * ORVIK_RC_BAD_TEXT for input it cannot convert (the output holds what came before it).
 */
typedef int32_t (*OrvikTranscodeFn)(const void* in, int64_t inBytes, void* out,
                                    int64_t outCapacity, int64_t* outBytes);

/* A character-class service: positive when every character of the text belongs to the
   class, 0 when one does not, negative for a class it does not know. */
typedef int32_t (*OrvikClassifyFn)(int32_t charClass, const char* text, int64_t length);
#define ORVIK_CLASS_PRINTABLE 3

/* The host registry: UTF-32 keys and values. */
typedef struct OrvikRegistry {
    /* The value of key: 0, ORVIK_RC_NOT_FOUND; length receives the value's length in
       characters; at most capacity - 1 characters are copied and a zero character follows. */
    int32_t (*get)(const wchar_t* key, int32_t keyLength, wchar_t* value, int32_t capacity,
                   int32_t* length);
    int32_t (*set)(const wchar_t* key, int32_t keyLength, const wchar_t* value, int32_t length);
} OrvikRegistry;

#define ORVIK_EXTENSION_VERSION 1

/* The extension handle. */
typedef struct OrvikExtensionHandle {
    int64_t version;                                     /* ORVIK_EXTENSION_VERSION */
    /* A module of the module folder by UTF-32 name; null when it cannot be loaded. */
    OrvikModule* (*loadModule)(const wchar_t* name, int32_t length, int32_t flags,
                               int32_t options);
    /* An extension module (one exporting ORVIK_EXTENSION_ENTRY); null otherwise. */
    OrvikModule* (*loadExtension)(const wchar_t* name, int32_t length, int32_t flags);
    /* The registry; null when there is none. */
    const OrvikRegistry* (*registry)(void);
    /* The character-class service of an encoding; null when there is none. */
    OrvikClassifyFn (*charClasses)(const char* encoding);
    /* The transcoder between two encodings ("UTF-8", "UTF-32"); null when there is none. */
    OrvikTranscodeFn (*transcoder)(const char* from, const char* to);
    /* A number from its text in the C locale (blanks around it allowed): 0 or
       ORVIK_RC_INVALID. */
    int32_t (*textToNumber)(const char* text, int64_t length, double* value);
} OrvikExtensionHandle;

/* The session's locale record. */
typedef struct OrvikLocale {
    const char* encoding;              /* "UTF-8" */
    OrvikTranscodeFn sessionToWide;
    OrvikTranscodeFn wideToSession;
    OrvikTranscodeFn sessionToUtf8;
    OrvikTranscodeFn utf8ToSession;
} OrvikLocale;

/* ---- Service groups of the control block ------------------------------------------------ */

typedef struct OrvikParserServices {
    /* Runs the statement parser over the step's statements: 0 or a host code. */
    int32_t (*xsproc)(OrvikGrammarBlock* block, OrvikPrintRecord* print, int32_t traceFlags,
                      OrvikParserBlock* parser);
    /* A new parse anchor for the step. */
    void* (*xtanch)(void);
    /* A host routine by name ("xttk", "xsem"); null when there is none. */
    void* (*vir2g)(const char* name);
} OrvikParserServices;

typedef struct OrvikMacroServices {
    /* The scope of the job's macro variables. */
    void* (*xalanch)(void);
    /* Sets a numeric macro variable: 0 or ORVIK_RC_INVALID for a bad name. */
    int32_t (*xjsympn)(void* scope, const char* name, double value);
    /* A macro variable as a number: 0, or ORVIK_RC_NOT_FOUND (absent or not a number) with 0. */
    int32_t (*xjsymgn)(void* scope, const char* name, double* value);
    /* A copy of a macro variable's text, the empty text when it is absent; length receives
       its length. Freed with xjsymfr. */
    char* (*xjsymgc)(void* scope, const char* name, int32_t* length);
    void (*xjsymfr)(char* text);
} OrvikMacroServices;

typedef struct OrvikLogServices {
    /* Writes message `number` of a catalogue to the log, its %1 to %9 filled from the
       arguments whose kinds `kinds` lists: 'i' int, 'l' int64_t, 'g' double, 's' text. */
    int32_t (*xpmlog)(int32_t catalogue, int32_t number, const char* kinds, ...);
    /* The same message text, filled, into out (at most capacity - 1 bytes, terminated);
       returns its length. */
    int32_t (*xpmstr)(int32_t catalogue, int32_t number, char* out, int32_t capacity,
                      const char* kinds, ...);
    /* One log line formatted by format. */
    void (*xpslog)(const char* format, ...) ORVIK_PRINTF(1, 2);
    /* One log line: a host log directive written as it stands, any other format formatted. */
    void (*xpsnlog)(const char* format, ...);
    /* One line on the selected print channel. */
    void (*xpsprn)(const char* format, ...) ORVIK_PRINTF(1, 2);
    /* Formats into out (at most capacity - 1 bytes, terminated); returns the length. */
    int32_t (*xpslstr)(char* out, int32_t capacity, const char* format, ...) ORVIK_PRINTF(3, 4);
    /* The host's text for a code into out (terminated); returns its length. */
    int32_t (*xprlstr)(int32_t code, char* out, int32_t capacity);
    /* Writes the host's text for a code to the log. */
    void (*xprrlog)(int32_t code);
    /* Opens the procedure's print file: 0. */
    int32_t (*xpopen)(void);
    int64_t (*xpoutl)(void);   /* the output channel */
    int64_t (*xpprnl)(void);   /* the print channel */
    int64_t (*xplogl)(void);   /* the log channel */
    int64_t (*xpmsgl)(void);   /* the message channel */
    /* Selects the channel xpsprn writes to (ORVIK_CHANNEL_DEFAULT: print): 0 or
       ORVIK_RC_INVALID. */
    int32_t (*xpselec)(int64_t channel);
} OrvikLogServices;

/* Whether a line is a host log directive, which xpsnlog writes as it stands: "%1z" to "%3z",
   "%-1z" to "%-3z" and "%0h" to "%8h" at its start. */
static inline int orvik_is_log_directive(const char* line)
{
    char a, b;
    if (!line || line[0] != '%' || !line[1] || !line[2])
        return 0;
    a = line[1];
    b = line[2];
    if (b == 'z' && a >= '1' && a <= '3')
        return 1;
    if (a == '-' && b >= '1' && b <= '3' && line[3] == 'z')
        return 1;
    return b == 'h' && a >= '0' && a <= '8';
}

typedef struct OrvikSessionServices {
    /* The value of a session option (OPTIONS statement), or null when it is not set. */
    const char* (*xoptcgt)(const char* name);
    /* Message `number` of a catalogue, host-owned; length receives its length. An unknown
       number reads "[catalogue:number]". */
    const char* (*wkread)(int32_t catalogue, int32_t number, int32_t* length);
} OrvikSessionServices;

typedef struct OrvikMemoryServices {
    /* The control block's allocator: zeroed memory of the step, or null. */
    void* (*alloc)(int64_t size);
    void (*free)(void* block);
    /* A new pool (parent null: the host's current pool), or null. */
    void* (*xytrcrt)(const char* name, int32_t blockSize, void* parent);
    /* Zeroed memory from a pool, or null. */
    void* (*wmtpc)(void* pool, int64_t size);
    /* Deletes a pool with its blocks and its pools: 0 or ORVIK_RC_INVALID. */
    int32_t (*wmpoold)(void* pool);
    /* Returns a block to its pool: 0 or ORVIK_RC_INVALID. */
    int32_t (*xymheap)(void* block);
} OrvikMemoryServices;

typedef struct OrvikSubmitServices {
    int32_t (*xalinit)(void* pool, void** session);
    int32_t (*xalbufs)(void* session, const char* text, int64_t length);
    int32_t (*xalstup)(void* session);
    int32_t (*xalproc)(void* session);
    int32_t (*xalterm)(void* session);
} OrvikSubmitServices;

/* Data set open modes. */
#define ORVIK_OPEN_INPUT 1
#define ORVIK_OPEN_OUTPUT 2

/* Variable types of a data set. */
#define ORVIK_VARIABLE_NUMBER 1
#define ORVIK_VARIABLE_TEXT 2

/* What the host reports of an open data set. */
typedef struct OrvikDataSetInfo {
    int64_t variableCount;
    int64_t observationLength;
    int64_t observationCount;
    int64_t reserved[5];
} OrvikDataSetInfo;

/* The record descriptor (12 words) filled when a data set is opened. */
typedef struct OrvikRecordDesc {
    void* dataSet;                                           /*  0 */
    int32_t (*readNext)(struct OrvikRecordDesc* self);       /*  8: next observation: 0 or a code */
    int32_t (*add)(struct OrvikRecordDesc* self);            /* 16: adds the written observation */
    int64_t endMark;                                         /* 24: 1 after the last observation */
    void* record;                                            /* 32: the current record */
    int64_t reserved[7];                                     /* 40 */
} OrvikRecordDesc;

typedef struct OrvikDataSetServices {
    int32_t (*xoopen)(const char library[8], const char member[32], int32_t mode, void** dataSet,
                      OrvikRecordDesc* desc);
    int32_t (*xoclose)(void* dataSet);
    int32_t (*xoinfo)(void* dataSet, OrvikDataSetInfo* info);
    int32_t (*xomsg)(void* dataSet, int64_t observations);
    int32_t (*xvallvr)(void* dataSet, int32_t* count);
    int32_t (*xvname)(void* dataSet, int32_t index, char name[33], int32_t* type, int32_t* length);
    int32_t (*xvget1c)(void* dataSet, int32_t index, char* out, int32_t capacity);
    int32_t (*xvget1f)(void* dataSet, int32_t index, double* value);
    int32_t (*xvputi)(void* dataSet, int32_t count, void** definitions);
    int32_t (*xvputd)(void* definitions, const char* name, int32_t type, int32_t length,
                      int32_t offset);
    int32_t (*xvpute)(void* definitions);
    int32_t (*xvputt)(void* dataSet);
    int32_t (*xyvput)(void* dataSet, const void* record);
    int32_t (*xofprc)(OrvikRecordDesc* desc, int32_t code);
} OrvikDataSetServices;

/* File open modes. */
#define ORVIK_FILE_INPUT 1
#define ORVIK_FILE_OUTPUT 2
#define ORVIK_FILE_APPEND 4

typedef struct OrvikFileServices {
    /* Assign a path to a fileref on a device ("DISK", blank-padded to 8). A blank fileref
       receives a name the host chooses; a fileref in use is reassigned. wxasgn also warns
       with ORVIK_RC_NEW_FILE when the path does not exist. A file of the job itself is not
       assigned: ORVIK_RC_FILE_KEPT. */
    int32_t (*wxasgn)(char fileref[8], const char device[8], const char* path, int32_t length);
    int32_t (*xxrasgn)(char fileref[8], const char device[8], const char* path, int32_t length);
    /* Opens the file of a fileref (mode ORVIK_FILE_*; options: four words, the second the
       record form); file receives the open file or null. */
    int32_t (*xxropen)(const char fileref[8], int32_t mode, const int32_t options[4],
                       OrvikHostFile** file);
    /* 0 when the fileref's file exists, ORVIK_RC_NOT_FOUND when it does not. */
    int32_t (*xxrexsp)(const char fileref[8]);
    /* Releases a fileref. */
    int32_t (*xxrdasg)(const char fileref[8]);
    int32_t (*xxclose)(OrvikHostFile* file);
    int32_t (*xxflush)(OrvikHostFile* file);
    /* Removes a file: 0, ORVIK_RC_NOT_FOUND, ORVIK_RC_FILE_ERROR or ORVIK_RC_FILE_KEPT. */
    int32_t (*wxremov)(const char* path, int32_t length);
} OrvikFileServices;

typedef struct OrvikSystemServices {
    /* An operating-system variable into out (terminated, at most capacity - 1 bytes):
       0, or ORVIK_RC_NOT_FOUND with the empty text. */
    int32_t (*wzosvar)(const char* name, char* out, int32_t capacity, int32_t* length);
    /* Runs an operating-system command: its exit status, ORVIK_RC_COMMAND_FAILED, or
       ORVIK_RC_UNSUPPORTED when the host does not allow commands. An empty command runs
       nothing: ORVIK_RC_UNSUPPORTED tells that commands are not allowed. */
    int32_t (*wzoscmd)(const char* command, int32_t length);
    /* The local date and time: seconds since 1970-01-01 00:00. */
    double (*wzdttme)(void);
    /* The Julian day number of a date and time of wzdttme. */
    int64_t (*zjuldat)(double datetime);
    /* A new random unique id. */
    int32_t (*wzuuicr)(uint8_t uuid[16]);
    /* The text form of a unique id (36 characters) into out (capacity at least 37). */
    int32_t (*wzuuits)(const uint8_t uuid[16], char* out, int32_t capacity);
    /* The number of NUL-terminated items in a list of `length` bytes. */
    int32_t (*zparmn)(const char* list, int64_t length);
    /* A 64-bit integer from its text (blanks around it allowed): 0 or ORVIK_RC_INVALID. */
    int32_t (*wzrlchr)(const char* text, int32_t length, int64_t* value);
    /* A host setting (DISPLAY, ...) into out: 0, or ORVIK_RC_NOT_FOUND with the empty text. */
    int32_t (*wyrcget)(const char* name, char* out, int32_t capacity, int32_t* length);
    /* Ends the step with a code: records it and returns. */
    void (*xexit)(int32_t code);
} OrvikSystemServices;

#define ORVIK_HOST_BLOCK_VERSION 1

/* The host's global control block. */
typedef struct OrvikHostBlock {
    int64_t version;                          /* ORVIK_HOST_BLOCK_VERSION */
    int64_t size;                             /* sizeof(OrvikHostBlock) */
    void* procedureSlot;                      /* the per-procedure slot: the print record */
    const OrvikExtensionHandle* extension;
    const OrvikLocale* locale;
    OrvikParserServices parser;
    OrvikMacroServices macro;
    OrvikLogServices log;
    OrvikSessionServices session;
    OrvikMemoryServices memory;
    OrvikSubmitServices submit;
    OrvikDataSetServices dataSet;
    OrvikFileServices file;
    OrvikSystemServices system;
} OrvikHostBlock;

/* The host's missing number: a NaN that no calculation produces, as a 64-bit value. */
#define ORVIK_MISSING_BITS 0xFFFFFE0000000000ULL

/* The missing number as a double. */
static inline double orvik_missing_number(void)
{
    const uint64_t bits = ORVIK_MISSING_BITS;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* Whether a double is the missing number, bit for bit (no other NaN is). */
static inline int orvik_is_missing(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits == ORVIK_MISSING_BITS;
}

/* Member names of the library WORK: 1 to 32 letters, digits and underscores, not starting
   with a digit; any letter case names the same member. */
#define ORVIK_MEMBER_NAME_MAX 32

/* Whether a text is a table name the host takes into generated source: 1 to 128 bytes of one
   to three parts joined by "."; a part starts with a letter, "_" or "#" and goes on with
   letters, digits, "_", "$", "#" or "@". */
static inline int orvik_valid_table_name(const char* name, size_t length)
{
    size_t parts = 1, i, partStart = 0;
    if (!name || length == 0 || length > 128)
        return 0;
    for (i = 0; i < length; ++i) {
        const char c = name[i];
        const int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#';
        const int digit = c >= '0' && c <= '9';
        if (c == '.') {
            if (i == partStart || ++parts > 3)
                return 0;
            partStart = i + 1;
        } else if (i == partStart ? !letter : !(letter || digit || c == '$' || c == '@')) {
            return 0;
        }
    }
    return partStart < length;
}

/* A procedure module's entries. */
typedef const OrvikModuleDescriptor* (*OrvikModuleMainFn)(OrvikHostBlock* block, void* second);
typedef void (*OrvikProcedureFn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#define ORVIK_HOST_GROUP(type, count) \
    ORVIK_ABI_ASSERT(sizeof(type) == (count) * sizeof(void*), #type " has " #count " services")

ORVIK_ABI_ASSERT(sizeof(OrvikModuleDescriptor) == 120, "the module descriptor has 120 bytes");
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, tag, 0);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, tagValue, 16);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, pad, 20);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, release, 24);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, build, 32);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, buildDate, 40);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, procedureNames, 48);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, notice, 56);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, revision, 64);
ORVIK_ABI_OFFSET(OrvikModuleDescriptor, reserved, 68);
ORVIK_ABI_ASSERT(sizeof(OrvikVersionRecord) == 32, "the version record has 32 bytes");
ORVIK_ABI_OFFSET(OrvikVersionRecord, label, 0);
ORVIK_ABI_OFFSET(OrvikVersionRecord, buildPath, 8);
ORVIK_ABI_OFFSET(OrvikVersionRecord, moduleNames, 16);
ORVIK_ABI_OFFSET(OrvikVersionRecord, description, 24);

ORVIK_ABI_ASSERT(sizeof(OrvikPrintRecord) == 328, "the print record has 328 bytes");
ORVIK_ABI_OFFSET(OrvikPrintRecord, statement, 0);
ORVIK_ABI_OFFSET(OrvikPrintRecord, status, 8);
ORVIK_ABI_OFFSET(OrvikPrintRecord, pad1, 10);
ORVIK_ABI_OFFSET(OrvikPrintRecord, procState, 16);
ORVIK_ABI_OFFSET(OrvikPrintRecord, logChannel, 24);
ORVIK_ABI_OFFSET(OrvikPrintRecord, printChannel, 32);
ORVIK_ABI_OFFSET(OrvikPrintRecord, outputChannel, 40);
ORVIK_ABI_OFFSET(OrvikPrintRecord, messageChannel, 48);
ORVIK_ABI_OFFSET(OrvikPrintRecord, syntaxTrace, 56);
ORVIK_ABI_OFFSET(OrvikPrintRecord, semanticTrace, 60);
ORVIK_ABI_OFFSET(OrvikPrintRecord, reserved, 64);

ORVIK_ABI_ASSERT(sizeof(OrvikRecordDesc) == 96, "the record descriptor has 12 words");
ORVIK_ABI_OFFSET(OrvikRecordDesc, dataSet, 0);
ORVIK_ABI_OFFSET(OrvikRecordDesc, readNext, 8);
ORVIK_ABI_OFFSET(OrvikRecordDesc, add, 16);
ORVIK_ABI_OFFSET(OrvikRecordDesc, endMark, 24);
ORVIK_ABI_OFFSET(OrvikRecordDesc, record, 32);
ORVIK_ABI_OFFSET(OrvikRecordDesc, reserved, 40);

ORVIK_ABI_ASSERT(sizeof(OrvikHostFile) == 8, "a host file has one service");
ORVIK_ABI_ASSERT(sizeof(OrvikModule) == 24, "a module has three services");
ORVIK_ABI_OFFSET(OrvikModule, findSymbol, 0);
ORVIK_ABI_OFFSET(OrvikModule, release, 8);
ORVIK_ABI_OFFSET(OrvikModule, createObject, 16);
ORVIK_ABI_ASSERT(sizeof(OrvikRegistry) == 16, "the registry has two services");
ORVIK_ABI_OFFSET(OrvikRegistry, get, 0);
ORVIK_ABI_OFFSET(OrvikRegistry, set, 8);

ORVIK_ABI_ASSERT(sizeof(OrvikExtensionHandle) == 56, "the extension handle has 7 words");
ORVIK_ABI_OFFSET(OrvikExtensionHandle, version, 0);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, loadModule, 8);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, loadExtension, 16);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, registry, 24);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, charClasses, 32);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, transcoder, 40);
ORVIK_ABI_OFFSET(OrvikExtensionHandle, textToNumber, 48);

ORVIK_ABI_ASSERT(sizeof(OrvikLocale) == 40, "the locale record has 5 words");
ORVIK_ABI_OFFSET(OrvikLocale, encoding, 0);
ORVIK_ABI_OFFSET(OrvikLocale, sessionToWide, 8);
ORVIK_ABI_OFFSET(OrvikLocale, wideToSession, 16);
ORVIK_ABI_OFFSET(OrvikLocale, sessionToUtf8, 24);
ORVIK_ABI_OFFSET(OrvikLocale, utf8ToSession, 32);

ORVIK_ABI_ASSERT(sizeof(OrvikDataSetInfo) == 64, "the data set information has 8 words");
ORVIK_ABI_OFFSET(OrvikDataSetInfo, variableCount, 0);
ORVIK_ABI_OFFSET(OrvikDataSetInfo, observationLength, 8);
ORVIK_ABI_OFFSET(OrvikDataSetInfo, observationCount, 16);
ORVIK_ABI_OFFSET(OrvikDataSetInfo, reserved, 24);

ORVIK_HOST_GROUP(OrvikParserServices, 3);
ORVIK_HOST_GROUP(OrvikMacroServices, 5);
ORVIK_HOST_GROUP(OrvikLogServices, 14);
ORVIK_HOST_GROUP(OrvikSessionServices, 2);
ORVIK_HOST_GROUP(OrvikMemoryServices, 6);
ORVIK_HOST_GROUP(OrvikSubmitServices, 5);
ORVIK_HOST_GROUP(OrvikDataSetServices, 14);
ORVIK_HOST_GROUP(OrvikFileServices, 8);
ORVIK_HOST_GROUP(OrvikSystemServices, 10);

ORVIK_ABI_ASSERT(sizeof(OrvikHostBlock) == 576, "the control block has 72 words");
ORVIK_ABI_OFFSET(OrvikHostBlock, version, 0);
ORVIK_ABI_OFFSET(OrvikHostBlock, size, 8);
ORVIK_ABI_OFFSET(OrvikHostBlock, procedureSlot, 16);
ORVIK_ABI_OFFSET(OrvikHostBlock, extension, 24);
ORVIK_ABI_OFFSET(OrvikHostBlock, locale, 32);
ORVIK_ABI_OFFSET(OrvikHostBlock, parser, 40);
ORVIK_ABI_OFFSET(OrvikHostBlock, macro, 64);
ORVIK_ABI_OFFSET(OrvikHostBlock, log, 104);
ORVIK_ABI_OFFSET(OrvikHostBlock, session, 216);
ORVIK_ABI_OFFSET(OrvikHostBlock, memory, 232);
ORVIK_ABI_OFFSET(OrvikHostBlock, submit, 280);
ORVIK_ABI_OFFSET(OrvikHostBlock, dataSet, 320);
ORVIK_ABI_OFFSET(OrvikHostBlock, file, 432);
ORVIK_ABI_OFFSET(OrvikHostBlock, system, 496);

#endif /* ORVIK_ABI_HOST_H */

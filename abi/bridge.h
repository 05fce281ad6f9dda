/*
 * The callback table between the host procedure (costproc) and the engine (allocore),
 * and the host records that cross it.
 *
 * Plain C: both deliverables include this one file. Layouts are a binary interface:
 * every offset and size is pinned by a static assertion at the end of the file.
 * Integers and doubles are in the process's native byte order.
 */
#ifndef ORVIK_ABI_BRIDGE_H
#define ORVIK_ABI_BRIDGE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h> /* __FILE: the opaque host file handle */
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The null measure: a missing number in rows read from and written to the database. */
#define BRIDGE_NULL_MEASURE 1.618e300

/* The separator of the fields of a bulk text row (slot 39), and its length in characters. */
#define BRIDGE_ROW_SEPARATOR L"|~"
#define BRIDGE_ROW_SEPARATOR_LENGTH 2

/* The host's end-of-data code inside the procedure (slots 0 and 3 return it as 0). */
#define BRIDGE_END_OF_DATA 2049

/* Column types of a column descriptor. */
#define BRIDGE_COLUMN_NUMERIC 1
#define BRIDGE_COLUMN_CHARACTER 2

/* One column of an open view (168 bytes). */
typedef struct DBColumnDesc {
    char name[128];      /*   0: column name, NUL-terminated */
    int64_t offset;      /* 128: byte offset of the value in the row buffer */
    int64_t length;      /* 136: length of the value in bytes (8 for a number) */
    int16_t type;        /* 144: 1 numeric, 2 character */
    char reserved1[6];   /* 146 */
    int64_t columnSize;  /* 152: not set by the host */
    uint8_t precision;   /* 160: not set by the host */
    uint8_t scale;       /* 161: not set by the host */
    char reserved2[6];   /* 162 */
} DBColumnDesc;

/* The host's cursor record of an open view (40 bytes). */
typedef struct DBContext {
    int64_t rowBufferSize;  /*  0: size of the row buffer plus 1 (not read by the engine) */
    int64_t columnCount;    /*  8 */
    DBColumnDesc* columns;  /* 16: descriptors in column order */
    char* row;              /* 24: current row buffer; null when there is no current row */
    int64_t rowBytesUsed;   /* 32: bytes of the row buffer in use (not read by the engine) */
} DBContext;

/* Error information filled by slot 44 (the caller provides 1,040 bytes). */
typedef struct BRIXErrInfo {
    int64_t kind;       /*  0: engine message number: 3016, 3257, 3258, 3259, 3260 or 3262 */
    int16_t source;     /*  8: 1 when the failing code was 0 or greater, 2 when negative */
    char text[1024];    /* 10: the host's narrow text for the failing code */
    char pad[6];        /* 1034 */
} BRIXErrInfo;

/* Slot function types, as the host receives the calls. */
typedef int (*BridgeOpenFn)(const char* sql, DBContext** ctx);                         /* 0 */
typedef int (*BridgeContextFn)(DBContext** ctx);                                       /* 1-4 */
typedef int (*BridgeGetTableSchemaFn)(const char* sql, DBContext** ctx);               /* 5 */
typedef int (*BridgeExecuteSQLFn)(const char* sql);                                    /* 6 */
typedef void (*BridgeLogTextFn)(const char* format, ...);                              /* 7 */
typedef void (*BridgeLogNonFormatMessageFn)(int catalogue, int message);               /* 8 */
typedef char* (*BridgeGetTextFn)(char* out);                                           /* 9-12 */
typedef int (*BridgeCreateFileFn)(const char* path, const char* mode, __FILE** out);   /* 13 */
typedef int (*BridgeFileExistsFn)(const char* path);                                   /* 14 */
typedef int (*BridgeTempFileCreateFn)(const char* path, __FILE** out);                 /* 15 */
typedef int (*BridgeFileFn)(__FILE** file);                                            /* 16, 17 */
typedef int (*BridgeDeleteFileFn)(const char* path);                                   /* 18 */
typedef int (*BridgeWriteFn)(const char* text, __FILE** file);                         /* 19, 20 */
typedef const char* (*BridgeGetPathFn)(int kind);                                      /* 21, 22 */
typedef const char* (*BridgeGet2PathFn)(int16_t flag);                                 /* 23, 24 */
typedef int (*BridgeExecuteCommandFn)(const char* command);                            /* 25 */
typedef int (*BridgeIntFn)(void);                                                      /* 26, 28, 29, 37, 46 */
typedef int (*BridgeDoBCPFn)(const char* a, const char* b);                            /* 27 */
typedef int (*BridgeSimulEqnSolveFn)(double tolerance, int iterations, int rows, int columns,
                                     const double* values, const int* rowIndexes,
                                     const int* columnStarts, const double* rhs,
                                     double* solution, int* report, double* reportValue); /* 30 */
typedef const char* (*BridgeGetMessageFn)(int id, int* length);                        /* 31 */
typedef void (*BridgeGetMessageWideFn)(int id, wchar_t* buffer, int* capacity);        /* 32 */
typedef void (*BridgeWriteMessageToLogFn)(int level, const wchar_t* text, int length); /* 33 */
typedef void (*BridgeConvertToWideFn)(const char* text, int length, wchar_t* out,
                                      int* capacity);                                  /* 34 */
typedef void (*BridgeConvertToNarrowFn)(const wchar_t* text, int length, char* out,
                                        int* capacity);                                /* 35 */
typedef int (*BridgeIsAlphaStringFn)(const char* text, int length);                    /* 36 */
typedef int (*BridgeOpenTableForBIFn)(const char* table, DBContext** ctx);             /* 38 */
typedef int (*BridgeInsertDSRowFn)(const wchar_t* row);                                /* 39 */
typedef int (*BridgeInsertDblDSRowFn)(double* values);                                 /* 40 */
typedef int (*BridgeCommitToDSFn)(int dbType, const char* table,
                                  int16_t lastBatch); /* 41: 1 = no further batch */
typedef void* (*BridgeAllocMemFn)(void* ignored, int size);                            /* 42 */
typedef int (*BridgeFreeMemFn)(void* block);                                           /* 43 */
typedef int (*BridgeGetErrorInfoFn)(int code, BRIXErrInfo* info);                      /* 44 */
typedef int (*BridgeCloseDataSetFn)(int16_t flag);                                     /* 45 */
typedef int (*BridgeGetTextCodeFn)(char* out);                                         /* 47, 48 */

/* The 49-slot table. The slot order is the interface between the two deliverables. */
typedef struct BridgeCallbackTable {
    BridgeOpenFn Open;                                  /*  0 */
    BridgeContextFn CloseContext;                       /*  1 */
    BridgeContextFn MoveFirst;                          /*  2 */
    BridgeContextFn MoveNext;                           /*  3 */
    BridgeContextFn MoveLast;                           /*  4 */
    BridgeGetTableSchemaFn GetTableSchema;              /*  5 */
    BridgeExecuteSQLFn ExecuteSQL;                      /*  6 */
    BridgeLogTextFn LogText;                            /*  7 */
    BridgeLogNonFormatMessageFn LogNonFormatMessage;    /*  8 */
    BridgeGetTextFn GetLibName;                         /*  9 */
    BridgeGetTextFn GetLoginId;                         /* 10 */
    BridgeGetTextFn GetPassword;                        /* 11 */
    BridgeGetTextFn GetDSN;                             /* 12 */
    BridgeCreateFileFn CreateFile;                      /* 13 */
    BridgeFileExistsFn FileExists;                      /* 14 */
    BridgeTempFileCreateFn TempFileCreate;              /* 15 */
    BridgeFileFn CloseFile;                             /* 16 */
    BridgeFileFn FlushFile;                             /* 17 */
    BridgeDeleteFileFn DeleteFile;                      /* 18 */
    BridgeWriteFn Write;                                /* 19 */
    BridgeWriteFn LineWrite;                            /* 20 */
    BridgeGetPathFn GetTempFilePath;                    /* 21 */
    BridgeGetPathFn GetBenchmarkDataPath;               /* 22 */
    BridgeGet2PathFn Get2TempFilePath;                  /* 23 */
    BridgeGet2PathFn Get2BenchmarkDataPath;             /* 24 */
    BridgeExecuteCommandFn ExecuteCommand;              /* 25 */
    BridgeIntFn IsBenchMarkingNeeded;                   /* 26 */
    BridgeDoBCPFn DoBCP;                                /* 27 */
    BridgeIntFn LoadSimulEqnPackage;                    /* 28 */
    BridgeIntFn UnLoadSimulEqnPackage;                  /* 29 */
    BridgeSimulEqnSolveFn SimulEqnSolve;                /* 30 */
    BridgeGetMessageFn GetMessage;                      /* 31 */
    BridgeGetMessageWideFn GetMessageWide;              /* 32 */
    BridgeWriteMessageToLogFn WriteMessageToLog;        /* 33 */
    BridgeConvertToWideFn ConvertStringToWide;          /* 34 */
    BridgeConvertToNarrowFn ConvertStringToNarrow;      /* 35 */
    BridgeIsAlphaStringFn IsAlphaString;                /* 36 */
    BridgeIntFn GetDatabaseType;                        /* 37 */
    BridgeOpenTableForBIFn OpenTableForBI;              /* 38 */
    BridgeInsertDSRowFn InsertDSRow;                    /* 39 */
    BridgeInsertDblDSRowFn InsertDblDSRow;              /* 40 */
    BridgeCommitToDSFn CommitToDS;                      /* 41 */
    BridgeAllocMemFn AllocMem;                          /* 42 */
    BridgeFreeMemFn FreeMem;                            /* 43 */
    BridgeGetErrorInfoFn GetErrorInfo;                  /* 44 */
    BridgeCloseDataSetFn CloseDataSet;                  /* 45 */
    BridgeIntFn GetEnableStatusForFastLoad;             /* 46 */
    BridgeGetTextCodeFn GetDataSource;                  /* 47 */
    BridgeGetTextCodeFn GetCatalog;                     /* 48 */
} BridgeCallbackTable;

#define BRIDGE_SLOT_COUNT 49

/* Registration entry of the engine, looked up by name by the host. */
typedef const BridgeCallbackTable* (*RegisterFuncsFn)(const BridgeCallbackTable* table);

#ifdef __cplusplus
} /* extern "C" */
#define ORVIK_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ORVIK_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define ORVIK_ABI_OFFSET(type, field, off) \
    ORVIK_ABI_ASSERT(offsetof(type, field) == (off), #type "." #field " must sit at " #off)
#define ORVIK_ABI_SLOT(field, n) \
    ORVIK_ABI_ASSERT(offsetof(BridgeCallbackTable, field) == (n) * sizeof(void*), \
                     "slot " #n " must be " #field)

ORVIK_ABI_ASSERT(sizeof(void*) == 8, "the binary interface is defined for 64-bit processes");
ORVIK_ABI_ASSERT(sizeof(wchar_t) == 4, "engine text is UTF-32");
ORVIK_ABI_ASSERT(sizeof(double) == 8, "numbers are 8-byte doubles");

ORVIK_ABI_ASSERT(sizeof(DBColumnDesc) == 168, "a column descriptor has 168 bytes");
ORVIK_ABI_OFFSET(DBColumnDesc, name, 0);
ORVIK_ABI_OFFSET(DBColumnDesc, offset, 128);
ORVIK_ABI_OFFSET(DBColumnDesc, length, 136);
ORVIK_ABI_OFFSET(DBColumnDesc, type, 144);
ORVIK_ABI_OFFSET(DBColumnDesc, reserved1, 146);
ORVIK_ABI_OFFSET(DBColumnDesc, columnSize, 152);
ORVIK_ABI_OFFSET(DBColumnDesc, precision, 160);
ORVIK_ABI_OFFSET(DBColumnDesc, scale, 161);
ORVIK_ABI_OFFSET(DBColumnDesc, reserved2, 162);

ORVIK_ABI_ASSERT(sizeof(DBContext) == 40, "a row record has 40 bytes");
ORVIK_ABI_OFFSET(DBContext, rowBufferSize, 0);
ORVIK_ABI_OFFSET(DBContext, columnCount, 8);
ORVIK_ABI_OFFSET(DBContext, columns, 16);
ORVIK_ABI_OFFSET(DBContext, row, 24);
ORVIK_ABI_OFFSET(DBContext, rowBytesUsed, 32);

ORVIK_ABI_ASSERT(sizeof(BRIXErrInfo) == 1040, "the error record has 1,040 bytes");
ORVIK_ABI_OFFSET(BRIXErrInfo, kind, 0);
ORVIK_ABI_OFFSET(BRIXErrInfo, source, 8);
ORVIK_ABI_OFFSET(BRIXErrInfo, text, 10);
ORVIK_ABI_OFFSET(BRIXErrInfo, pad, 1034);

ORVIK_ABI_ASSERT(sizeof(BridgeCallbackTable) == BRIDGE_SLOT_COUNT * sizeof(void*),
                 "the callback table has 49 slots");
ORVIK_ABI_SLOT(Open, 0);
ORVIK_ABI_SLOT(CloseContext, 1);
ORVIK_ABI_SLOT(MoveFirst, 2);
ORVIK_ABI_SLOT(MoveNext, 3);
ORVIK_ABI_SLOT(MoveLast, 4);
ORVIK_ABI_SLOT(GetTableSchema, 5);
ORVIK_ABI_SLOT(ExecuteSQL, 6);
ORVIK_ABI_SLOT(LogText, 7);
ORVIK_ABI_SLOT(LogNonFormatMessage, 8);
ORVIK_ABI_SLOT(GetLibName, 9);
ORVIK_ABI_SLOT(GetLoginId, 10);
ORVIK_ABI_SLOT(GetPassword, 11);
ORVIK_ABI_SLOT(GetDSN, 12);
ORVIK_ABI_SLOT(CreateFile, 13);
ORVIK_ABI_SLOT(FileExists, 14);
ORVIK_ABI_SLOT(TempFileCreate, 15);
ORVIK_ABI_SLOT(CloseFile, 16);
ORVIK_ABI_SLOT(FlushFile, 17);
ORVIK_ABI_SLOT(DeleteFile, 18);
ORVIK_ABI_SLOT(Write, 19);
ORVIK_ABI_SLOT(LineWrite, 20);
ORVIK_ABI_SLOT(GetTempFilePath, 21);
ORVIK_ABI_SLOT(GetBenchmarkDataPath, 22);
ORVIK_ABI_SLOT(Get2TempFilePath, 23);
ORVIK_ABI_SLOT(Get2BenchmarkDataPath, 24);
ORVIK_ABI_SLOT(ExecuteCommand, 25);
ORVIK_ABI_SLOT(IsBenchMarkingNeeded, 26);
ORVIK_ABI_SLOT(DoBCP, 27);
ORVIK_ABI_SLOT(LoadSimulEqnPackage, 28);
ORVIK_ABI_SLOT(UnLoadSimulEqnPackage, 29);
ORVIK_ABI_SLOT(SimulEqnSolve, 30);
ORVIK_ABI_SLOT(GetMessage, 31);
ORVIK_ABI_SLOT(GetMessageWide, 32);
ORVIK_ABI_SLOT(WriteMessageToLog, 33);
ORVIK_ABI_SLOT(ConvertStringToWide, 34);
ORVIK_ABI_SLOT(ConvertStringToNarrow, 35);
ORVIK_ABI_SLOT(IsAlphaString, 36);
ORVIK_ABI_SLOT(GetDatabaseType, 37);
ORVIK_ABI_SLOT(OpenTableForBI, 38);
ORVIK_ABI_SLOT(InsertDSRow, 39);
ORVIK_ABI_SLOT(InsertDblDSRow, 40);
ORVIK_ABI_SLOT(CommitToDS, 41);
ORVIK_ABI_SLOT(AllocMem, 42);
ORVIK_ABI_SLOT(FreeMem, 43);
ORVIK_ABI_SLOT(GetErrorInfo, 44);
ORVIK_ABI_SLOT(CloseDataSet, 45);
ORVIK_ABI_SLOT(GetEnableStatusForFastLoad, 46);
ORVIK_ABI_SLOT(GetDataSource, 47);
ORVIK_ABI_SLOT(GetCatalog, 48);

#endif /* ORVIK_ABI_BRIDGE_H */

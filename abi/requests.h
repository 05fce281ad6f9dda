/*
 * The request records that cross from the host procedure (costproc) to the engine
 * (allocore): CommandData for calculate, apply-attributes and verify requests, FACT for
 * fact generation, and the definition records chained from FACT.
 *
 * Plain C: both deliverables include this one file. Offsets, widths, padding and text
 * capacities are a binary interface, pinned by static assertions below. Texts are narrow,
 * NUL-terminated and never longer than their capacity minus one; bytes no field names are
 * zero.
 */
#ifndef ORVIK_ABI_REQUESTS_H
#define ORVIK_ABI_REQUESTS_H

#include "abi/bridge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version word passed beside every request. */
#define ORVIK_INTERFACE_VERSION 324

/* CommandData (2600 bytes): calculate, apply attributes and verify. */
typedef struct CommandData {
    /* The three 8-byte ids fill bytes 0 to 23, so modelName can start at 24 with no padding. Each
       256-byte name holds at most 255 bytes of text and its NUL. */
    int64_t modelId;                 /*    0 */
    int64_t periodId;                /*    8 */
    int64_t scenarioId;              /*   16 */
    char modelName[256];             /*   24 */
    char periodName[256];            /*  280 */
    char scenarioName[256];          /*  536 */
    char libName[8];                 /*  792: left empty, not read */
    /* zero1 fills bytes 800 to 823, so userId lands on its pinned offset of 824 (792 + 8 + 24). */
    char zero1[24];                  /*  800 */
    char userId[32];                 /*  824: not read by the engine */
    char password[32];               /*  856: not read by the engine */
    char dsn[32];                    /*  888: not read by the engine */
    char traceFile[256];             /*  920 */
    char benchmarkFile[256];         /* 1176 */
    char memoryStatsFile[256];       /* 1432 */
    /* Only a pointer sits in the record, not the text it points to. It takes bytes 1688 to 1695,
       because tempPath1 is pinned at 1696, so this layout holds only where pointers are 8 bytes
       wide. */
    const char* parserFileDir;       /* 1688: returned by the temporary-path callback, kind 3 */
    char tempPath1[256];             /* 1696: temporary-path callback, kind 1 */
    char tempPath2[256];             /* 1952: temporary-path callback, kind 2 */
    char operationId[64];            /* 2208 */
    char commandName[32];            /* 2272 */
    int32_t commandKind;             /* 2304 */
    /* zero2 names the 4 bytes after commandKind (2304 + 4 = 2308). The compiler would otherwise
       add them as hidden padding so that flowCost starts 8-aligned at 2312. */
    char zero2[4];                   /* 2308 */
    int64_t flowCost;                /* 2312: the entry writes 1 into its copy */
    int64_t messageLimit;            /* 2320: -1 no limit */
    int64_t driverSeqLimit;          /* 2328: -1 when absent */
    int64_t cubeConfigId;            /* 2336 */
    /* The five int32 switches from debug through memoryStats run from 2344 to 2363, with no gap
       before operationIdGenerated at 2364. */
    int32_t debug;                   /* 2344 */
    int32_t traceToFile;             /* 2348 */
    int32_t traceToHostLog;          /* 2352 */
    int32_t benchmark;               /* 2356 */
    int32_t memoryStats;             /* 2360 */
    int32_t operationIdGenerated;    /* 2364: quiet */
    int32_t databaseType;            /* 2368: 1 Oracle, 2 SQL Server, 5 MySQL */
    /* The six int16 fields take 2372 to 2383 (2372 + 6 × 2 = 2384), so defaultOutputQty starts
       8-aligned at 2384 with no padding. */
    int16_t checkOverdrivenSource;   /* 2372 */
    int16_t checkUnassignedAccount;  /* 2374 */
    int16_t checkZeroCostAccount;    /* 2376 */
    int16_t checkEmptyAttribute;     /* 2378 */
    int16_t checkNegativeDriverQty;  /* 2380 */
    int16_t driverRules;             /* 2382 */
    double defaultOutputQty;         /* 2384 */
    int64_t stageFilterCount;        /* 2392: reserved, left 0 by the procedure */
    int64_t* stageFilterIds;         /* 2400: reserved, left 0 by the procedure */
    char stageFilterText[64];        /* 2408: reserved */
    char factTableText[64];          /* 2472: reserved */
    /* zero3 closes the record: 2536 + 64 = 2600, the size asserted below. */
    char zero3[64];                  /* 2536 */
} CommandData;

/* Each definition record chains to the next one of its own kind through a next pointer, and FACT
   points at the first record of each chain. */
struct ATTRDEF;
struct STAGEDEF;
struct DIMDEF;

/* ATTRDEF (192 bytes): one ATTRIBUTE statement. */
typedef struct ATTRDEF {
    int32_t sequence;                /*   0 */
    char name[128];                  /*   4 */
    char removeFlag[32];             /* 132: "NO" or "YES" */
    /* unused1 fills 164 to 167 (132 + 32 = 164), so attributeId starts 8-aligned at 168. */
    char unused1[4];                 /* 164 */
    int64_t attributeId;             /* 168 */
    int32_t active;                  /* 176 */
    /* unused2 follows the 4-byte active at 176 and pads to 184 for the pointer. */
    char unused2[4];                 /* 180 */
    /* The pointer ends the record: 184 + 8 = 192. */
    struct ATTRDEF* next;            /* 184 */
} ATTRDEF;

/* STAGEDEF (384 bytes): one STAGE statement. */
typedef struct STAGEDEF {
    int32_t sequence;                /*   0 */
    char name[128];                  /*   4 */
    char reference[128];             /* 132 */
    char typeText[32];               /* 260: "STAGE" or "MODULE" */
    /* costFlow may hold an empty text, so a reader must not assume it is "IN" or "OUT". */
    char costFlow[32];               /* 292: "IN", "OUT" or empty */
    char removeFlag[32];             /* 324 */
    /* unused1 fills 356 to 359 after removeFlag (324 + 32 = 356), so stageId starts 8-aligned at
       360. */
    char unused1[4];                 /* 356 */
    int64_t stageId;                 /* 360 */
    int32_t active;                  /* 368 */
    char unused2[4];                 /* 372 */
    /* 376 + 8 = 384, the asserted size of STAGEDEF. */
    struct STAGEDEF* next;           /* 376 */
} STAGEDEF;

/* DIMDEF (360 bytes): one DIMENSION statement. */
typedef struct DIMDEF {
    int32_t sequence;                /*   0 */
    char name[128];                  /*   4 */
    char reference[128];             /* 132 */
    char removeFlag[32];             /* 260 */
    /* unused1 pads from 292 (260 + 32) to 296, so dimensionId is 8-aligned. */
    char unused1[4];                 /* 292 */
    int64_t dimensionId;             /* 296 */
    int64_t dimensionLevel;          /* 304: 99 when absent or 0 */
    int32_t active;                  /* 312 */
    char unused2[4];                 /* 316 */
    /* A pointer to rows of 128 bytes: memberRefs[i] is the i-th text, starting 128 × i bytes after
       the first. For example, memberRefs[2] begins at byte 256. */
    char (*memberRefs)[128];         /* 320: member-reference texts, null when none */
    int64_t* memberIds;              /* 328: null when none */
    /* Each count goes with its own array: memberIdCount with memberIds, memberRefCount with
       memberRefs. Nothing in this record ties the two counts to each other. */
    int64_t memberIdCount;           /* 336 */
    int64_t memberRefCount;          /* 344 */
    /* The last field: 352 + 8 = 360, the asserted size. */
    struct DIMDEF* next;             /* 352 */
} DIMDEF;

/* FACT (6712 bytes): the fact-generation request. */
typedef struct FACT {
    int64_t modelId;                 /*    0 */
    int64_t periodId;                /*    8 */
    int64_t scenarioId;              /*   16 */
    /* A 4-byte int at 24, after which the text fields need no alignment. That is why modelName
       sits at 28 here but at 24 in CommandData, so the two records cannot be copied
       field-for-field by offset. */
    int32_t one;                     /*   24: always 1, not read */
    char modelName[256];             /*   28 */
    char periodName[256];            /*  284 */
    char scenarioName[256];          /*  540 */
    /* operationId holds up to 255 bytes here but only 63 in CommandData. Text moved from a FACT
       into a CommandData must be cut to fit, for example with orvik_utf8_head so that no character
       is split. */
    char operationId[256];           /*  796 */
    /* other spans 1052 to 4123 (1052 + 3072 = 4124), which puts traceFile at its pinned offset. */
    char other[3072];                /* 1052: other procedure data, not read */
    char traceFile[256];             /* 4124 */
    char benchmarkFile[256];         /* 4380 */
    char memoryStatsFile[256];       /* 4636 */
    char userId[32];                 /* 4892 */
    char password[32];               /* 4924 */
    char dsn[32];                    /* 4956 */
    /* unused1 pads from 4988 (4956 + 32) to 4992, so messageLimit is 8-aligned. */
    char unused1[4];                 /* 4988 */
    int64_t messageLimit;            /* 4992 */
    char unused2[8];                 /* 5000 */
    /* The texts from factAction to format are read as whole words. The allowed values listed
       beside them are the ones the fields carry. */
    char factAction[64];             /* 5008: "CountRows" or "Ignore" */
    char method[32];                 /* 5072: "MSC", "SSC", "RC" or "RCI" */
    char factTable[128];             /* 5104 */
    char factExternalName[1024];     /* 5232 */
    char stageDefKind[64];           /* 6256: "STAGES", "MODULES" or empty */
    char unused3[64];                /* 6320 */
    char filterType[64];             /* 6384: "ACCOUNT", "MODULE" or empty */
    char unused4[128];               /* 6448 */
    char format[32];                 /* 6576 */
    int32_t suppressZeroCosts;       /* 6608 */
    /* unused5 fills 6612 to 6623 (6608 + 4 = 6612), so stageNameCount starts at 6624. */
    char unused5[12];                /* 6612 */
    int32_t stageNameCount;          /* 6624: not read */
    int32_t dimensionStmtCount;      /* 6628: not read */
    int32_t attributeNameCount;      /* 6632: not read */
    int32_t filterCount;             /* 6636 */
    /* Eight int32 fields take 6624 to 6639, so cubeConfigId starts 8-aligned at 6640. */
    int64_t cubeConfigId;            /* 6640 */
    int32_t debug;                   /* 6648 */
    int32_t traceToFile;             /* 6652 */
    int32_t traceToHostLog;          /* 6656 */
    int32_t benchmark;               /* 6660 */
    int32_t memoryStats;             /* 6664 */
    int32_t operationIdGenerated;    /* 6668 */
    int32_t databaseType;            /* 6672 */
    int32_t notFormat63;             /* 6676: 0 when FORMAT= is "6.3", else 1 */
    /* notFormat63 ends at 6680 (6676 + 4), which is already 8-aligned, so the four trailing
       pointers need no padding. */
    int64_t* filterValues;           /* 6680 */
    ATTRDEF* attributeDefs;          /* 6688 */
    STAGEDEF* stageDefs;             /* 6696 */
    /* The last pointer: 6704 + 8 = 6712, the asserted size. */
    DIMDEF* dimensionDefs;           /* 6704 */
} FACT;

/* The four calculating entry points of the engine, looked up by name by the host. */
typedef long (*EngineCommandEntryFn)(CommandData* request, int* version);
/* Takes the FACT record where the command entry takes CommandData. Both entries take the interface
   version word through a pointer rather than by value, and both return a long. */
typedef long (*EngineFactEntryFn)(FACT* request, int* version);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* These checks sit outside the extern "C" block and are compiled as both C and C++ by the layout
   tests. A field that is moved, resized or given different padding stops both builds. Adding a
   field means updating the size and every offset after it. */
ORVIK_ABI_ASSERT(sizeof(CommandData) == 2600, "CommandData has 2,600 bytes");
ORVIK_ABI_OFFSET(CommandData, modelId, 0);
ORVIK_ABI_OFFSET(CommandData, periodId, 8);
ORVIK_ABI_OFFSET(CommandData, scenarioId, 16);
ORVIK_ABI_OFFSET(CommandData, modelName, 24);
ORVIK_ABI_OFFSET(CommandData, periodName, 280);
ORVIK_ABI_OFFSET(CommandData, scenarioName, 536);
ORVIK_ABI_OFFSET(CommandData, libName, 792);
ORVIK_ABI_OFFSET(CommandData, zero1, 800);
ORVIK_ABI_OFFSET(CommandData, userId, 824);
ORVIK_ABI_OFFSET(CommandData, password, 856);
ORVIK_ABI_OFFSET(CommandData, dsn, 888);
ORVIK_ABI_OFFSET(CommandData, traceFile, 920);
ORVIK_ABI_OFFSET(CommandData, benchmarkFile, 1176);
ORVIK_ABI_OFFSET(CommandData, memoryStatsFile, 1432);
/* This pin, together with the next one, fixes the pointer at 8 bytes, so these checks fail on a
   build whose pointers are a different width. */
ORVIK_ABI_OFFSET(CommandData, parserFileDir, 1688);
ORVIK_ABI_OFFSET(CommandData, tempPath1, 1696);
ORVIK_ABI_OFFSET(CommandData, tempPath2, 1952);
ORVIK_ABI_OFFSET(CommandData, operationId, 2208);
ORVIK_ABI_OFFSET(CommandData, commandName, 2272);
ORVIK_ABI_OFFSET(CommandData, commandKind, 2304);
ORVIK_ABI_OFFSET(CommandData, zero2, 2308);
ORVIK_ABI_OFFSET(CommandData, flowCost, 2312);
ORVIK_ABI_OFFSET(CommandData, messageLimit, 2320);
ORVIK_ABI_OFFSET(CommandData, driverSeqLimit, 2328);
ORVIK_ABI_OFFSET(CommandData, cubeConfigId, 2336);
ORVIK_ABI_OFFSET(CommandData, debug, 2344);
ORVIK_ABI_OFFSET(CommandData, traceToFile, 2348);
ORVIK_ABI_OFFSET(CommandData, traceToHostLog, 2352);
ORVIK_ABI_OFFSET(CommandData, benchmark, 2356);
ORVIK_ABI_OFFSET(CommandData, memoryStats, 2360);
ORVIK_ABI_OFFSET(CommandData, operationIdGenerated, 2364);
ORVIK_ABI_OFFSET(CommandData, databaseType, 2368);
ORVIK_ABI_OFFSET(CommandData, checkOverdrivenSource, 2372);
ORVIK_ABI_OFFSET(CommandData, checkUnassignedAccount, 2374);
ORVIK_ABI_OFFSET(CommandData, checkZeroCostAccount, 2376);
ORVIK_ABI_OFFSET(CommandData, checkEmptyAttribute, 2378);
ORVIK_ABI_OFFSET(CommandData, checkNegativeDriverQty, 2380);
ORVIK_ABI_OFFSET(CommandData, driverRules, 2382);
ORVIK_ABI_OFFSET(CommandData, defaultOutputQty, 2384);
ORVIK_ABI_OFFSET(CommandData, stageFilterCount, 2392);
ORVIK_ABI_OFFSET(CommandData, stageFilterIds, 2400);
ORVIK_ABI_OFFSET(CommandData, stageFilterText, 2408);
ORVIK_ABI_OFFSET(CommandData, factTableText, 2472);
ORVIK_ABI_OFFSET(CommandData, zero3, 2536);

/* ATTRDEF's pins include both padding fields, so a change to either one shows up here rather than
   as a shifted next pointer. */
ORVIK_ABI_ASSERT(sizeof(ATTRDEF) == 192, "ATTRDEF has 192 bytes");
ORVIK_ABI_OFFSET(ATTRDEF, sequence, 0);
ORVIK_ABI_OFFSET(ATTRDEF, name, 4);
ORVIK_ABI_OFFSET(ATTRDEF, removeFlag, 132);
ORVIK_ABI_OFFSET(ATTRDEF, unused1, 164);
ORVIK_ABI_OFFSET(ATTRDEF, attributeId, 168);
ORVIK_ABI_OFFSET(ATTRDEF, active, 176);
ORVIK_ABI_OFFSET(ATTRDEF, unused2, 180);
ORVIK_ABI_OFFSET(ATTRDEF, next, 184);

/* STAGEDEF checks every field, including its two padding fields. */
ORVIK_ABI_ASSERT(sizeof(STAGEDEF) == 384, "STAGEDEF has 384 bytes");
ORVIK_ABI_OFFSET(STAGEDEF, sequence, 0);
ORVIK_ABI_OFFSET(STAGEDEF, name, 4);
ORVIK_ABI_OFFSET(STAGEDEF, reference, 132);
ORVIK_ABI_OFFSET(STAGEDEF, typeText, 260);
ORVIK_ABI_OFFSET(STAGEDEF, costFlow, 292);
ORVIK_ABI_OFFSET(STAGEDEF, removeFlag, 324);
ORVIK_ABI_OFFSET(STAGEDEF, unused1, 356);
ORVIK_ABI_OFFSET(STAGEDEF, stageId, 360);
ORVIK_ABI_OFFSET(STAGEDEF, active, 368);
ORVIK_ABI_OFFSET(STAGEDEF, unused2, 372);
ORVIK_ABI_OFFSET(STAGEDEF, next, 376);

/* DIMDEF's pins include the two member arrays and their counts, whose order the engine and the
   procedure must share. */
ORVIK_ABI_ASSERT(sizeof(DIMDEF) == 360, "DIMDEF has 360 bytes");
ORVIK_ABI_OFFSET(DIMDEF, sequence, 0);
ORVIK_ABI_OFFSET(DIMDEF, name, 4);
ORVIK_ABI_OFFSET(DIMDEF, reference, 132);
ORVIK_ABI_OFFSET(DIMDEF, removeFlag, 260);
ORVIK_ABI_OFFSET(DIMDEF, unused1, 292);
ORVIK_ABI_OFFSET(DIMDEF, dimensionId, 296);
ORVIK_ABI_OFFSET(DIMDEF, dimensionLevel, 304);
ORVIK_ABI_OFFSET(DIMDEF, active, 312);
ORVIK_ABI_OFFSET(DIMDEF, unused2, 316);
ORVIK_ABI_OFFSET(DIMDEF, memberRefs, 320);
ORVIK_ABI_OFFSET(DIMDEF, memberIds, 328);
ORVIK_ABI_OFFSET(DIMDEF, memberIdCount, 336);
ORVIK_ABI_OFFSET(DIMDEF, memberRefCount, 344);
ORVIK_ABI_OFFSET(DIMDEF, next, 352);

/* FACT's pins follow the order of its fields, from the ids at 0 to the definition chains at the
   end. */
ORVIK_ABI_ASSERT(sizeof(FACT) == 6712, "FACT has 6,712 bytes");
ORVIK_ABI_OFFSET(FACT, modelId, 0);
ORVIK_ABI_OFFSET(FACT, periodId, 8);
ORVIK_ABI_OFFSET(FACT, scenarioId, 16);
ORVIK_ABI_OFFSET(FACT, one, 24);
ORVIK_ABI_OFFSET(FACT, modelName, 28);
ORVIK_ABI_OFFSET(FACT, periodName, 284);
ORVIK_ABI_OFFSET(FACT, scenarioName, 540);
ORVIK_ABI_OFFSET(FACT, operationId, 796);
ORVIK_ABI_OFFSET(FACT, other, 1052);
ORVIK_ABI_OFFSET(FACT, traceFile, 4124);
ORVIK_ABI_OFFSET(FACT, benchmarkFile, 4380);
ORVIK_ABI_OFFSET(FACT, memoryStatsFile, 4636);
ORVIK_ABI_OFFSET(FACT, userId, 4892);
ORVIK_ABI_OFFSET(FACT, password, 4924);
ORVIK_ABI_OFFSET(FACT, dsn, 4956);
ORVIK_ABI_OFFSET(FACT, unused1, 4988);
ORVIK_ABI_OFFSET(FACT, messageLimit, 4992);
ORVIK_ABI_OFFSET(FACT, unused2, 5000);
ORVIK_ABI_OFFSET(FACT, factAction, 5008);
ORVIK_ABI_OFFSET(FACT, method, 5072);
ORVIK_ABI_OFFSET(FACT, factTable, 5104);
ORVIK_ABI_OFFSET(FACT, factExternalName, 5232);
ORVIK_ABI_OFFSET(FACT, stageDefKind, 6256);
ORVIK_ABI_OFFSET(FACT, unused3, 6320);
ORVIK_ABI_OFFSET(FACT, filterType, 6384);
ORVIK_ABI_OFFSET(FACT, unused4, 6448);
ORVIK_ABI_OFFSET(FACT, format, 6576);
ORVIK_ABI_OFFSET(FACT, suppressZeroCosts, 6608);
ORVIK_ABI_OFFSET(FACT, unused5, 6612);
ORVIK_ABI_OFFSET(FACT, stageNameCount, 6624);
ORVIK_ABI_OFFSET(FACT, dimensionStmtCount, 6628);
ORVIK_ABI_OFFSET(FACT, attributeNameCount, 6632);
ORVIK_ABI_OFFSET(FACT, filterCount, 6636);
ORVIK_ABI_OFFSET(FACT, cubeConfigId, 6640);
ORVIK_ABI_OFFSET(FACT, debug, 6648);
ORVIK_ABI_OFFSET(FACT, traceToFile, 6652);
ORVIK_ABI_OFFSET(FACT, traceToHostLog, 6656);
ORVIK_ABI_OFFSET(FACT, benchmark, 6660);
ORVIK_ABI_OFFSET(FACT, memoryStats, 6664);
ORVIK_ABI_OFFSET(FACT, operationIdGenerated, 6668);
ORVIK_ABI_OFFSET(FACT, databaseType, 6672);
ORVIK_ABI_OFFSET(FACT, notFormat63, 6676);
ORVIK_ABI_OFFSET(FACT, filterValues, 6680);
ORVIK_ABI_OFFSET(FACT, attributeDefs, 6688);
ORVIK_ABI_OFFSET(FACT, stageDefs, 6696);
/* This is the last pin. Its 8 bytes end at 6712, the size asserted at the top of this group. */
ORVIK_ABI_OFFSET(FACT, dimensionDefs, 6704);

#endif /* ORVIK_ABI_REQUESTS_H */

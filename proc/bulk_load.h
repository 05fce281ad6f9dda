// Staged bulk loads: the engine's rows go batch by batch into a data set WORK.BULKLOAD_n shaped
// like the target table (its columns copied from the view WORK.testView over the table, which
// is described and never read), and each batch is inserted into the table with one generated
// step that drops the data set after the insert.
//
// Text rows carry one field per column separated by "|~"; an empty field is a missing number or
// a blank text. A text is cut to its column's bytes on a character boundary. Number rows carry
// one double per column, 1.618e300 for none.
#ifndef ORVIK_PROC_BULK_LOAD_H
#define ORVIK_PROC_BULK_LOAD_H

#include "abi/bridge.h"
#include "abi/host.h"

#include <cstdint>

namespace proc {

inline constexpr int kRowNoMemory = 3258;

// The staging state of the process.
struct StagingContext {
    void* dataSet;              // WORK.BULKLOAD_n, open for output
    void* definitions;
    OrvikRecordDesc desc;
    int64_t columnCount;
    int64_t rowLength;
    DBColumnDesc* columns;      // offset, length and type of each variable
    char table[256];
    int64_t rowSequence;
};
extern int nBulk;
extern int nRowCount;
extern int active;
extern int bOpenForBatchInsert;
extern StagingContext gDSContext;

int CreateViewSQL(const char* table);
int WriteDataSetSchema(const char* table, DBContext** ctx);
int AddRowForBulk(const wchar_t* row);
int AddDblRowForBulk(const double* values);
// Closes the batch: 1 when it holds no row, else 0.
int CommitBulkDataToDS();
// Closes the open batch, if any; the previous value of `active`.
int CloseDataSet();
int ExecuteBulkInsertToOracle(const char* table);
int ExecuteBulkInsertToSQL(const char* table);
int ExecuteBulkInsertToMySQL(const char* table);

// Slots 38 to 41 and 45.
int OpenTableForBI(const char* table, DBContext** ctx);
int CommitToDS(int dbType, const char* table, int16_t lastBatch);
int CloseDataSetForEngine(int16_t flag);

} // namespace proc

#endif // ORVIK_PROC_BULK_LOAD_H

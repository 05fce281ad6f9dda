// cTakeANumber: new item ids for the rows the engine inserts itself (generated flows, new balance
// adjustments, stage members). The model's TakeANumber table holds the next free number of each
// group; the allocator reserves blocks of 1000 by advancing it and hands the ids of a block out
// one by one without further statements.
//
// The state is process-wide (one block for every model and group) and assumes that no other
// process reserves ids of the same model meanwhile. The table is read once; after that the block
// continues whatever model id or group is passed, and only a block change writes, to the table of
// the model id of that call.
#ifndef ORVIK_ENGINE_DB_TAKE_A_NUMBER_H
#define ORVIK_ENGINE_DB_TAKE_A_NUMBER_H

#include <string>

class cTakeANumber {
public:
    static constexpr long kBlockSize = 1000;

    cTakeANumber() = default;

    // The next id of the reserved block (reserving a block first when needed).
    long GetANumber(long modelId, std::wstring group);
    // Reads the group's NextNumber on first use and reserves the next block, by an UPDATE of the
    // table, whenever the current one is used up; a reserved block is handed out only once the
    // UPDATE has run. A group without a row, or whose NextNumber is NULL, raises
    // CZELTProcException naming the table and the group; nothing is written then.
    static void LoadCurrentNo(long modelId, std::wstring group);

    // Forgets the block and the first read, as a freshly loaded engine has them. The engine never
    // calls it; tests start from a known state with it.
    static void Reset();

private:
    static long nId;        // the next id to hand out
    static long nMaxId;     // the end of the reserved block, exclusive
    static bool nLoaded;    // the table has been read
};

#endif // ORVIK_ENGINE_DB_TAKE_A_NUMBER_H

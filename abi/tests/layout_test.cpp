// The binary records are pinned by static assertions in their headers; compiling this file
// in C++ checks them for the engine's compiler, and the C translation unit beside the
// procedure checks them for C.
#include "abi/bridge.h"
#include "abi/eqsolver.h"
#include "abi/grammar.h"
#include "abi/host.h"
#include "abi/java.h"
#include "abi/requests.h"

#include <gtest/gtest.h>

TEST(AbiLayout, SlotTableHasFortyNineSlots)
{
    EXPECT_EQ(sizeof(BridgeCallbackTable) / sizeof(void*), 49u);
    EXPECT_EQ(offsetof(BridgeCallbackTable, GetCatalog), 48 * sizeof(void*));
}

TEST(AbiLayout, RecordSizes)
{
    EXPECT_EQ(sizeof(DBContext), 40u);
    EXPECT_EQ(sizeof(DBColumnDesc), 168u);
    EXPECT_EQ(sizeof(BRIXErrInfo), 1040u);
    EXPECT_EQ(sizeof(CommandData), 2600u);
    EXPECT_EQ(sizeof(FACT), 6712u);
    EXPECT_EQ(sizeof(ATTRDEF), 192u);
    EXPECT_EQ(sizeof(STAGEDEF), 384u);
    EXPECT_EQ(sizeof(DIMDEF), 360u);
}

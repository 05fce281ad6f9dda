// Row records and row batches, without a database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/odbc/row_batch.h"
#include "host/odbc/row_record.h"

namespace orvik::odbc {
namespace {

// Builds a column descriptor for the tests. Only text columns get a declared octet length, 16,
// which the long-text test later exceeds; number columns keep 0.
ColumnInfo Column(const std::string& name, ColumnKind kind) {
    ColumnInfo c;
    c.name = name;
    c.kind = kind;
    c.octets = kind == ColumnKind::Text ? 16 : 0;
    return c;
}

// The expected slot is the stored text plus at least one zero byte, rounded up to a multiple of
// eight. For example, 7 bytes need 8, so the number starts at offset 8, while 8 bytes need 9 and
// round to 16. The stored text drops trailing blanks and ends at an embedded zero byte, and even
// an empty text takes a full 8-byte slot.
TEST(RowRecord, TextSlotsRoundUpToTheNextMultipleOfEight) {
    struct Case {
        std::string value;
        std::string stored;
        std::size_t slot;
    };
    const std::vector<Case> cases = {
        {"", "", 8},
        {"abcdefg", "abcdefg", 8},
        {"abcdefgh", "abcdefgh", 16},
        {"abcdefghijklmno", "abcdefghijklmno", 16},
        {"abcdefghijklmnop", "abcdefghijklmnop", 24},
        {"ab      ", "ab", 8},           // trailing blanks removed
        {"   ", "", 8},                  // blanks only: empty text
        {" a b ", " a b", 8},            // leading and inner blanks kept
        {std::string("ab\0cd", 5), "ab", 8},  // cut at an embedded zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RowRecord record;
        record.SetColumns({Column("t", ColumnKind::Text), Column("n", ColumnKind::Number)});
        record.StartRow();
        record.PutText(c.value.data(), c.value.size());
        record.PutNumber(42.5);
        record.FinishRow();
        const DBContext* ctx = record.Context();
        EXPECT_EQ(ctx->columns[0].offset, 0);
        EXPECT_EQ(TextAt(*ctx, 0), c.stored);
        EXPECT_EQ(static_cast<std::size_t>(ctx->columns[1].offset), c.slot);
        // Every byte from the end of the stored text to the end of the slot must be zero. This
        // also proves that the dropped blanks and the bytes after an embedded zero are not left in
        // the row.
        for (std::size_t b = c.stored.size(); b < c.slot; ++b) EXPECT_EQ(ctx->row[b], 0) << b;
        EXPECT_EQ(NumberAt(*ctx, 1), 42.5);
        // The number takes 8 bytes after the text slot, so a 15-character text gives 16 + 8 = 24
        // bytes used.
        EXPECT_EQ(static_cast<std::size_t>(ctx->rowBytesUsed), c.slot + 8);
        // The buffer must hold at least one byte beyond the row, and that byte must be zero.
        EXPECT_GT(ctx->rowBufferSize, ctx->rowBytesUsed);
        EXPECT_EQ(ctx->row[ctx->rowBytesUsed], 0);
    }
}

// Before any row, the descriptors are already filled and the row pointer is null. Duplicate names
// are both kept, and a 200-character name is cut to 127 characters.
TEST(RowRecord, NullsAndDescriptors) {
    RowRecord record;
    std::string longName(200, 'x');
    record.SetColumns({Column("a", ColumnKind::Number), Column("a", ColumnKind::Text),
                       Column(longName, ColumnKind::Number)});
    const DBContext* ctx = record.Context();
    ASSERT_EQ(ctx->columnCount, 3);
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_STREQ(ctx->columns[0].name, "a");
    EXPECT_STREQ(ctx->columns[1].name, "a");
    EXPECT_EQ(std::strlen(ctx->columns[2].name), 127u);
    EXPECT_EQ(ctx->columns[0].type, BRIDGE_COLUMN_NUMERIC);
    EXPECT_EQ(ctx->columns[1].type, BRIDGE_COLUMN_CHARACTER);

    // A NULL number reads back as BRIDGE_NULL_MEASURE with length 8. A NULL text has length 0 but
    // still takes an 8-byte slot, so the third column starts at 16.
    record.StartRow();
    record.PutNull();
    record.PutNull();
    record.PutNumber(-1);
    record.FinishRow();
    EXPECT_EQ(NumberAt(*ctx, 0), BRIDGE_NULL_MEASURE);
    EXPECT_EQ(ctx->columns[0].length, 8);
    EXPECT_EQ(ctx->columns[1].offset, 8);
    EXPECT_EQ(ctx->columns[1].length, 0);
    EXPECT_EQ(ctx->columns[2].offset, 16);
    EXPECT_EQ(NumberAt(*ctx, 2), -1.0);

    // ClearRow returns to the state before any row: the row pointer is null, no bytes are used,
    // and each column's offset and length are zero again.
    record.ClearRow();
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(ctx->rowBytesUsed, 0);
    EXPECT_EQ(ctx->columns[2].offset, 0);
    EXPECT_EQ(ctx->columns[2].length, 0);
}

// A 10000-byte text, far beyond the declared 16 octets, is stored whole. 10000 bytes plus the
// terminating zero round up to 10008, where the number then starts.
TEST(RowRecord, GrowsForTextsLongerThanDeclared) {
    RowRecord record;
    record.SetColumns({Column("t", ColumnKind::Text), Column("n", ColumnKind::Number)});
    std::string big(10000, 'q');
    record.StartRow();
    record.PutText(big.data(), big.size());
    record.PutNumber(7);
    record.FinishRow();
    const DBContext* ctx = record.Context();
    EXPECT_EQ(TextAt(*ctx, 0), big);
    EXPECT_EQ(ctx->columns[1].offset, 10008);
    EXPECT_EQ(NumberAt(*ctx, 1), 7.0);
}

// Each value is converted to its column's kind. Text put into a number column is parsed with
// surrounding blanks allowed, and SetText returns false for trailing characters or an empty text,
// which leaves the value NULL. A number put into a text column is written with enough digits to
// read back the same double, and a NULL stays NULL with length -1.
TEST(RowBatch, ValuesConvertToTheColumnKind) {
    RowBatch batch({Column("n", ColumnKind::Number), Column("t", ColumnKind::Text)});
    batch.AddRow();  // all NULL
    batch.AddRow();
    batch.SetNumber(0, 3.25);
    batch.SetNumber(1, 0.1);
    batch.AddRow();
    EXPECT_TRUE(batch.SetText(0, " 12.5 "));
    EXPECT_TRUE(batch.SetText(1, "it's"));
    batch.AddRow();
    EXPECT_FALSE(batch.SetText(0, "12abc"));
    EXPECT_FALSE(batch.SetText(0, ""));
    batch.SetNumber(1, BRIDGE_NULL_MEASURE);
    // AddNumbers fills a whole row by column: NULL for the number column and 5 for the text
    // column, which is written as "5".
    const double numbers[] = {BRIDGE_NULL_MEASURE, 5};
    batch.AddNumbers(numbers);

    ASSERT_EQ(batch.Rows(), 5u);
    const auto& n = batch.Values(0).numbers;
    const auto& t = batch.Values(1);
    EXPECT_EQ(n, (std::vector<double>{BRIDGE_NULL_MEASURE, 3.25, 12.5, BRIDGE_NULL_MEASURE,
                                      BRIDGE_NULL_MEASURE}));
    EXPECT_EQ(t.length[0], -1);
    EXPECT_EQ(t.bytes.substr(t.start[1], t.length[1]), "0.10000000000000001");
    EXPECT_EQ(t.bytes.substr(t.start[2], t.length[2]), "it's");
    EXPECT_EQ(t.length[3], -1);
    EXPECT_EQ(t.bytes.substr(t.start[4], t.length[4]), "5");

    // Clear drops the rows but keeps the column list.
    batch.Clear();
    EXPECT_EQ(batch.Rows(), 0u);
    EXPECT_EQ(batch.Columns().size(), 2u);
}

}  // namespace
}  // namespace orvik::odbc

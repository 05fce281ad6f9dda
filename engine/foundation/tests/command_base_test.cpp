// The database command and rowset over the fake host. The fake host frees every row record on
// the next move, so a reader that touched a released row would be reported by AddressSanitizer.
#include "engine/foundation/command_base.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/shims.h"
#include "testing/fake_host_test.h"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace orvik::test {
namespace {

using ::testing::ElementsAre;

// Gives the tests the host record and the row buffer that the command holds.
class Command : public ATL::CCommandBase {
public:
    // Returns the command's host context, which is null once closed, as the Close test checks; the
    // number test writes row bytes through it.
    DBContext* Context() const { return m_pContext; }
    // The buffer that SetValue fills, exposed so that a test can set its column count and render
    // it.
    CBulkOpRow& Row() { return m_row; }
};

class CommandBase : public FakeHostTest {
protected:
    // Scripts "accounts", with four columns and two rows whose second row has a longer name and a
    // missing Qty, and "empty", with columns but no rows; single tests script more before opening.
    CommandBase()
    {
        host.Script("accounts", ResultSet({Num("Id"), Text("Name"), Num("Qty"), Text("Ref")})
                                    .Row({1, "a", 2.5, "x"})
                                    .Row({2, "a much longer name", Cell::Missing(), "y"}));
        host.Script("empty", ResultSet({Num("Id"), Text("Name")}));
    }

    // Every reader of the current row, after which none may have changed its output.
    static void ExpectNoRowIsRead(Command& cmd)
    {
        // Each output starts at a sentinel (-7, true, "kept", 99), so any write by a reader shows
        // up as a changed value.
        long l = -7;
        int i = -7;
        short s = -7;
        double d = -7.0;
        bool b = true;
        std::wstring w = L"kept";
        wchar_t buffer[8] = L"kept";
        char narrow[8] = "kept";
        unsigned long status = 99;
        // All four ordinals are read in every form, including the const forms that write an empty
        // text for an empty value on a live row; with no row, none of them may write.
        for (unsigned long ordinal = 1; ordinal <= 4; ++ordinal) {
            cmd.GetValue(ordinal, &l);
            cmd.GetValue(ordinal, &i);
            cmd.GetValue(ordinal, &s);
            cmd.GetValue(ordinal, &d);
            cmd.GetValue(ordinal, &b);
            cmd.GetValue(ordinal, w);
            cmd.GetValue(ordinal, &w);
            cmd.GetValue(ordinal, buffer);
            cmd.GetValue(ordinal, static_cast<const wchar_t*>(buffer));
            cmd.GetValue(ordinal, static_cast<const char*>(narrow));
            // With no row, each value-returning getter gives its zero: not null, an empty narrow
            // text, 0 and 0.0.
            EXPECT_FALSE(cmd.IsNull(ordinal));
            EXPECT_STREQ(cmd.GetValue(ordinal), "");
            EXPECT_EQ(cmd.GetLong(ordinal), 0);
            EXPECT_EQ(cmd.GetDouble(ordinal), 0.0);
            cmd.GetStatus(ordinal, &status);
        }
        EXPECT_EQ(l, -7);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(s, -7);
        EXPECT_EQ(d, -7.0);
        EXPECT_TRUE(b);
        EXPECT_EQ(w, L"kept");
        EXPECT_STREQ(buffer, L"kept");
        EXPECT_STREQ(narrow, "kept");
        // The check is only that the status is not 3, the value ANullNumber expects for a missing
        // cell.
        EXPECT_NE(status, 3u);
    }
};

TEST_F(CommandBase, ReadsEveryRowInOrder)
{
    Command cmd;
    ASSERT_EQ(cmd.Open(L"accounts"), 0);
    // The first row can be read right after Open, and the first MoveNext hands it out.
    EXPECT_EQ(cmd.GetLong(1), 1);
    EXPECT_EQ(cmd.MoveNext(), S_OK);
    // The first MoveNext only hands out the preloaded row, so the host's MoveNext slot has not
    // been called yet.
    EXPECT_EQ(host.Calls(slot::MoveNext), 0);
    std::wstring name;
    cmd.GetValue(2, name);
    EXPECT_EQ(name, L"a");
    EXPECT_EQ(cmd.GetDouble(3), 2.5);

    EXPECT_EQ(cmd.MoveNext(), S_OK);
    cmd.GetValue(2, name);
    EXPECT_EQ(name, L"a much longer name");
    // The host lays out each row anew: the column after a longer text moved.
    std::wstring ref;
    cmd.GetValue(4, ref);
    EXPECT_EQ(ref, L"y");
    EXPECT_TRUE(cmd.IsNull(3));

    // Past the last row, MoveNext returns E_FAIL and keeps doing so, and the released row must not
    // be read afterwards.
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    ExpectNoRowIsRead(cmd);
    EXPECT_EQ(cmd.GetColumnCount(), 4u);   // the columns are still described at the end
}

TEST_F(CommandBase, AnEmptyResultIsOpenAndAtTheEnd)
{
    Command cmd;
    // An empty result still opens with 0, and its first MoveNext is already E_FAIL.
    EXPECT_EQ(cmd.Open(L"empty"), 0);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.GetColumnCount(), 2u);
    EXPECT_EQ(cmd.GetColumnName(2), L"Name");
    EXPECT_EQ(cmd.GetColumnType(1), 5);
    ExpectNoRowIsRead(cmd);
    unsigned long status = 99;
    cmd.GetStatus(1, &status);
    EXPECT_EQ(status, 0u);   // open: the status is written
}

TEST_F(CommandBase, OneRowThenTheEnd)
{
    // With a single row, the value stays readable after the first MoveNext and reads 0 once
    // MoveNext has passed the end.
    host.Script("one", ResultSet({Num("Id")}).Row({9}));
    Command cmd;
    ASSERT_EQ(cmd.Open(L"one"), 0);
    EXPECT_EQ(cmd.GetInt(1), 9);
    EXPECT_EQ(cmd.MoveNext(), S_OK);
    EXPECT_EQ(cmd.GetInt(1), 9);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.GetInt(1), 0);
}

TEST_F(CommandBase, ANullNumber)
{
    host.Script("null", ResultSet({Num("Qty")}).Row({Cell::Missing()}));
    Command cmd;
    cmd.Open(L"null");
    EXPECT_TRUE(cmd.IsNull(1));
    unsigned long status = 0;
    cmd.GetStatus(1, &status);
    EXPECT_EQ(status, 3u);
    double d = 0;
    int i = 0;
    short s = 0;
    long l = 0;
    cmd.GetValue(1, &d);
    cmd.GetValue(1, &i);
    cmd.GetValue(1, &s);
    cmd.GetValue(1, &l);
    // The double reads 1.618e300, and the integer readers give what the conversion rules below
    // make of that value: INT_MAX, -1 for short, and LONG_MAX, exactly as the 1e19 case.
    EXPECT_EQ(d, 1.618e300);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(l, 9223372036854775807L);
}

// One double placed in the row, with what each reader must return for it.
struct NumberCase {
    double x;
    bool b;
    short s;
    int i;
    long l;
};

TEST_F(CommandBase, NumbersConvertTowardZeroAndSaturate)
{
    // Doubles truncate toward zero; int and long saturate at their limits and turn NaN into the
    // maximum. Short keeps the low 16 bits of the saturated int: 70000 minus 65536 is 4464, and
    // 1e10 becomes INT_MAX, whose low half reads -1. GetBool is true for anything but zero, NaN
    // included.
    const NumberCase cases[] = {
        {2.9, true, 2, 2, 2},
        {-2.9, true, -2, -2, -2},
        {0.0, false, 0, 0, 0},
        {0.25, true, 0, 0, 0},
        {70000.0, true, 4464, 70000, 70000},
        {1e10, true, -1, INT_MAX, 10000000000L},
        {-1e10, true, 0, INT_MIN, -10000000000L},
        {1e19, true, -1, INT_MAX, LONG_MAX},
        {-1e19, true, 0, INT_MIN, LONG_MIN},
        {std::nan(""), true, -1, INT_MAX, LONG_MAX},
    };
    // The scripted row only supplies the layout; each case overwrites the eight bytes at the first
    // column's offset in the live row.
    host.Script("n", ResultSet({Num("x")}).Row({0}));
    Command cmd;
    cmd.Open(L"n");
    DBContext* ctx = cmd.Context();
    for (const NumberCase& c : cases) {
        std::memcpy(ctx->row + ctx->columns[0].offset, &c.x, sizeof c.x);
        EXPECT_EQ(cmd.GetBool(1), c.b) << c.x;
        EXPECT_EQ(cmd.GetShort(1), c.s) << c.x;
        EXPECT_EQ(cmd.GetInt(1), c.i) << c.x;
        EXPECT_EQ(cmd.GetLong(1), c.l) << c.x;
    }
}

TEST_F(CommandBase, TextForms)
{
    host.Script("t", ResultSet({Text("Empty"), Text("Name")}).Row({"", "Größe"}));
    Command cmd;
    cmd.Open(L"t");
    std::wstring w = L"kept";
    cmd.GetValue(1, w);
    EXPECT_EQ(w, L"kept");                 // an empty text leaves a wide output unchanged
    wchar_t wide[8] = L"kept";
    cmd.GetValue(1, wide);
    EXPECT_STREQ(wide, L"kept");
    cmd.GetValue(1, static_cast<const wchar_t*>(wide));
    EXPECT_STREQ(wide, L"");               // ... but the const forms write an empty text
    char narrow[8] = "kept";
    cmd.GetValue(1, static_cast<const char*>(narrow));
    EXPECT_STREQ(narrow, "");

    cmd.GetValue(2, &w);
    EXPECT_EQ(w, L"Größe");                // widened by the host's transcoder
    cmd.GetValue(2, wide);
    EXPECT_STREQ(wide, L"Größe");
    char bytes[16];
    cmd.GetValue(2, static_cast<const char*>(bytes));
    EXPECT_STREQ(bytes, "Größe");
    // The narrow pointer form returns the stored bytes unchanged.
    EXPECT_STREQ(cmd.GetValue(2), "Größe");
    EXPECT_FALSE(cmd.IsNull(2));           // a text is never null
}

TEST_F(CommandBase, LongTextsNeverOverrunAWorkingBuffer)
{
    std::string longName;
    for (int i = 0; i < 500; ++i)
        longName += "Größ";                // 2,000 characters, 3,000 bytes
    host.Script("long", ResultSet({Text("Name", 4000)}).Row({longName}));
    Command cmd;
    cmd.Open(L"long");
    std::wstring w;
    // The std::wstring form and the narrow pointer form return the whole text; only the fixed-size
    // forms are cut.
    cmd.GetValue(1, w);
    EXPECT_EQ(w.size(), 2000u);
    EXPECT_EQ(std::string(cmd.GetValue(1)), longName);
    // The fixed-size forms keep 255 characters and the terminator.
    wchar_t wide[256];
    cmd.GetValue(1, static_cast<const wchar_t*>(wide));
    EXPECT_EQ(std::wcslen(wide), 255u);
    char narrow[256];
    cmd.GetValue(1, static_cast<const char*>(narrow));
    EXPECT_EQ(std::strlen(narrow), 255u);
}

TEST_F(CommandBase, ColumnInformation)
{
    Command cmd;
    EXPECT_EQ(cmd.GetColumnType(1), 1);    // closed
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
    EXPECT_EQ(cmd.GetColumnName(1), L"");
    cmd.Open(L"accounts");
    EXPECT_EQ(cmd.GetColumnType(1), 5);
    EXPECT_EQ(cmd.GetColumnType(2), 130);
    // Ordinals outside 1..4, including 0, yield 5 rather than an error.
    EXPECT_EQ(cmd.GetColumnType(5), 5);    // past the last column
    EXPECT_EQ(cmd.GetColumnType(0), 5);
    unsigned short type = 2;
    // This overload returns true and, for an out-of-range ordinal, maps the type passed in: 2
    // comes back as 130 and 1 as 5.
    EXPECT_TRUE(cmd.GetColumnType(9, &type));
    EXPECT_EQ(type, 130);                  // out of range: the value passed in is mapped
    type = 1;
    cmd.GetColumnType(9, &type);
    EXPECT_EQ(type, 5);
    cmd.GetColumnType(2, &type);
    EXPECT_EQ(type, 130);

    // GetOrdinal returns a zero-based index and matches names case-insensitively, so "qTY" gives
    // 2.
    EXPECT_EQ(cmd.GetOrdinal(L"Id"), 0u);
    EXPECT_EQ(cmd.GetOrdinal(L"nosuch"), 0u);   // the same value as the first column
    EXPECT_EQ(cmd.GetOrdinal(L"qTY"), 2u);
    // GetLength reports the current row's value length: 1 for "a", 8 for the double Id, and 0 past
    // the last column.
    EXPECT_EQ(cmd.GetLength(2), 1u);
    EXPECT_EQ(cmd.GetLength(1), 8u);
    EXPECT_EQ(cmd.GetLength(7), 0u);
    unsigned long length = 99;
    EXPECT_TRUE(cmd.GetLength(7, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(cmd.GetPrecision(1), 0);
    EXPECT_EQ(cmd.GetScale(1), 0);
    unsigned long ordinal = 3;
    // TranslateColumnNo turns the one-based ordinal 3 into the zero-based 2 in place and reports
    // success.
    EXPECT_TRUE(cmd.TranslateColumnNo(ordinal));
    EXPECT_EQ(ordinal, 2u);
    cmd.SetLength(2, 40);
    EXPECT_EQ(cmd.GetColumnLength(2), 40u);
}

TEST_F(CommandBase, OpenTableDescribesColumnsWithoutRows)
{
    // OpenTable sends "SELECT * FROM" plus the table name to the host; the scripted row is never
    // exposed.
    host.Script("SELECT * FROM M1_Driver", ResultSet({Num("Id"), Text("Name", 64)}).Row({1, "d"}));
    Command cmd;
    EXPECT_EQ(cmd.OpenTable("M1_Driver"), 0);
    EXPECT_THAT(host.Sql(), ElementsAre("SELECT * FROM M1_Driver"));
    EXPECT_EQ(cmd.GetColumnCount(), 2u);
    EXPECT_EQ(cmd.GetColumnType(2), 130);
    EXPECT_EQ(cmd.GetLength(2), 0u);       // the schema gives no value lengths
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    ExpectNoRowIsRead(cmd);
    // CloseTable returns 0 and clears the column description.
    EXPECT_EQ(cmd.CloseTable(), 0);
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
}

TEST_F(CommandBase, ASecondOpenReleasesTheFirstContextFirst)
{
    Command cmd;
    cmd.Open(L"accounts");
    // Counts closes before the second Open, so the check sees exactly one release, of the first
    // context, with one context left live.
    const int closes = host.Calls(slot::CloseContext);
    cmd.Open(L"empty");
    EXPECT_EQ(host.Calls(slot::CloseContext), closes + 1);
    EXPECT_EQ(host.LiveContexts(), 1u);
    EXPECT_EQ(cmd.GetColumnCount(), 2u);
}

TEST_F(CommandBase, CloseAlwaysReleasesAndReturnsToClosed)
{
    Command cmd;
    cmd.Close();                           // closing a closed command is harmless
    cmd.Open(L"accounts");
    cmd.Close();
    // Close drops the context pointer and releases both the host context and the view.
    EXPECT_EQ(cmd.Context(), nullptr);
    EXPECT_EQ(host.LiveContexts(), 0u);
    EXPECT_FALSE(host.ViewOpen());
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
}

TEST_F(CommandBase, ANegativeOpenLeavesTheCommandClosed)
{
    // The queued failure answers the next query; a negative code comes back as Open's result
    // without an exception.
    host.Queue(ResultSet::Failure(-3));
    Command cmd;
    EXPECT_EQ(cmd.Open(L"accounts"), -3);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
}

TEST_F(CommandBase, APositiveOpenThrowsAndLeavesTheCommandClosed)
{
    // A positive host code throws CZELTProcException with error 3259 and the host's text for 4105,
    // and the command ends closed even though the earlier Open had succeeded.
    host.SetErrorText(4105, "view failed");
    Command cmd;
    cmd.Open(L"accounts");
    host.Queue(ResultSet::Failure(4105));
    try {
        cmd.Open(L"accounts");
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3259);
        EXPECT_STREQ(e.Description(), L"view failed");
    }
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
}

TEST_F(CommandBase, AFailedMoveLeavesNoRowToRead)
{
    Command cmd;
    cmd.Open(L"accounts");
    cmd.MoveNext();
    // A negative MoveNext failure is reported as E_FAIL and drops the row, and later moves stay at
    // E_FAIL.
    host.FailNext(slot::MoveNext, -1);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);
    ExpectNoRowIsRead(cmd);
    EXPECT_EQ(cmd.MoveNext(), E_FAIL);

    cmd.Open(L"accounts");
    cmd.MoveNext();
    // A positive code throws instead but also leaves no row, and Close still releases the context.
    host.FailNext(slot::MoveNext, 3260);
    EXPECT_THROW(cmd.MoveNext(), CZELTProcException);
    ExpectNoRowIsRead(cmd);
    cmd.Close();
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(CommandBase, TheDestructorNeverThrows)
{
    // The destructor closes the command while every context close fails with a positive code,
    // which throws from Close; the destructor must not let it escape.
    EXPECT_NO_THROW({
        Command cmd;
        cmd.Open(L"accounts");
        host.FailAlways(slot::CloseContext, 1);
    });
    // Removes the standing failure set inside the block.
    host.ClearFailures();
}

TEST_F(CommandBase, CloseFailsWithTheStateKept)
{
    Command cmd;
    cmd.Open(L"accounts");
    // A failing close throws before any state is dropped, so the columns and the current row
    // remain readable.
    host.FailNext(slot::CloseContext, 2);
    EXPECT_THROW(cmd.Close(), CZELTProcException);
    EXPECT_EQ(cmd.GetColumnCount(), 4u);
    EXPECT_EQ(cmd.GetLong(1), 1);
}

TEST_F(CommandBase, ExecuteSQLClosesFirstAndDropsNegativeCodes)
{
    Command cmd;
    cmd.Open(L"accounts");
    // ExecuteSQL closes the open result first, releasing its context, and then runs the statement.
    cmd.ExecuteSQL(L"DELETE FROM T");
    EXPECT_EQ(cmd.GetColumnCount(), 0u);
    EXPECT_EQ(host.LiveContexts(), 0u);
    // A negative code is dropped and a positive one throws; every statement still reaches the
    // host, as the recorded SQL list shows.
    host.FailNext(slot::ExecuteSQL, -2);
    EXPECT_NO_THROW(cmd.ExecuteSQL(L"x"));
    host.FailNext(slot::ExecuteSQL, 2);
    EXPECT_THROW(cmd.ExecuteSQL(L"y"), CZELTProcException);
    EXPECT_THAT(host.Sql(), ElementsAre("accounts", "DELETE FROM T", "x", "y"));
}

TEST_F(CommandBase, MoveFirstAndMoveLast)
{
    Command cmd;
    // On a closed command both moves fail with E_FAIL.
    EXPECT_EQ(cmd.MoveFirst(), E_FAIL);
    EXPECT_EQ(cmd.MoveLast(), E_FAIL);
    cmd.Open(L"accounts");
    EXPECT_EQ(cmd.MoveFirst(), S_OK);      // the host reads forward: the second row
    EXPECT_EQ(cmd.GetLong(1), 2);
    EXPECT_EQ(cmd.MoveLast(), S_OK);
    EXPECT_EQ(cmd.GetLong(1), 2);
    EXPECT_THROW(cmd.MoveFirst(), CZELTProcException);   // the host answers 2049 at the end
    ExpectNoRowIsRead(cmd);
}

TEST_F(CommandBase, SettersFillTheRowBufferWithinTheColumnList)
{
    Command cmd;
    cmd.Open(L"accounts");
    // The row buffer must be sized before the setters, which write only into columns 1 to 4.
    cmd.Row().SetColumnCount(4);
    cmd.SetValue(1, 7L);
    cmd.SetValue(2, "Name");
    cmd.SetValue(3, 1.5);
    cmd.SetValue(4, true);
    cmd.SetValue(5, 9);                    // past the column list: no effect
    cmd.Row().PrepareRow();
    // The values render in the bulk row's text forms: the long as 7, the narrow text widened, the
    // double as 1.5 and true as 1.
    EXPECT_EQ(cmd.Row().GetRowText(), L"7|~Name|~1.5|~1");
    // SetStatus and SetNull are only checked for reporting success; the rendered row is not
    // checked again.
    EXPECT_TRUE(cmd.SetStatus(1, 3));
    EXPECT_TRUE(cmd.SetNull(1));
}

TEST_F(CommandBase, PassThroughOperations)
{
    host.DefineTable("T", {Num("Id"), Text("Name", 8)});
    Command cmd;
    cmd.Open(L"accounts");
    EXPECT_EQ(cmd.OpenTableForBI(L"T"), 0);
    EXPECT_EQ(cmd.GetColumnCount(), 0u);   // closed first
    wchar_t row[] = L"1|~a";
    // The row text uses the same "|~" separator that CBulkOpRow renders and is passed as a
    // writable array.
    EXPECT_EQ(cmd.InsertDSRow(row), 0);
    // The commit reaches the host as one batch marked as inserted.
    EXPECT_EQ(cmd.CommitToDS(5, L"T", true), 0);
    ASSERT_EQ(host.Batches().size(), 1u);
    EXPECT_TRUE(host.Batches()[0].inserted);

    // A positive insert failure throws, unlike the negative file-delete code below.
    host.FailNext(slot::InsertDSRow, 3258);
    EXPECT_THROW(cmd.InsertDSRow(row), CZELTProcException);
    host.FailNext(slot::DeleteFile, -4);
    EXPECT_EQ(cmd.DeleteFile("x"), -4);    // a negative code is returned
    EXPECT_TRUE(cmd.LoadSimulEqnPackage());
    EXPECT_EQ(cmd.UnLoadSimulEqnPackage(), 0);
    host.SetDatabaseType(2);
    EXPECT_EQ(cmd.GetDatabaseType(), 2);
    __FILE* file = nullptr;
    // The file handle is written into file and then passed by address to each call; LineWrite ends
    // the line with CR LF, as the stored file shows.
    EXPECT_EQ(cmd.TempFileCreate("f", &file), 0);
    EXPECT_EQ(cmd.LineWrite("line", &file), 0);
    EXPECT_EQ(cmd.CloseFile(&file), 0);
    EXPECT_EQ(host.File("f"), "line\r\n");
    // Both lookups accept a null output and return 0.
    EXPECT_EQ(cmd.GetValueByOrdinal(1, nullptr), 0);
    EXPECT_EQ(cmd.GetValueByName(L"Id", nullptr), 0);
}

} // namespace
} // namespace orvik::test

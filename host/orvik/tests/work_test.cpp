// The library WORK through the data-set services as a procedure calls them: data sets written
// and read back, the missing number, blank texts, end of data, stale handles, member names,
// and the CSV dump at the job's end.
#include "testing/orvik_host.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orvik::host {
namespace {

using ::testing::ElementsAre;

constexpr char kWork[] = "WORK    ";

std::string Member(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

double MissingNumber()
{
    const uint64_t bits = ORVIK_MISSING_BITS;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class WorkLibraryTest : public orvik::test::OrvikHostTest {
protected:
    explicit WorkLibraryTest(host::HostConfig config = Config()) : OrvikHostTest(std::move(config)) {}

    OrvikDataSetServices& ds = host.Block()->dataSet;

    // Writes a data set of a number column "N" and a 6-byte text column "T".
    void WriteNumbersAndTexts(const std::string& name, const std::vector<std::pair<double, std::string>>& rows)
    {
        void* out = nullptr;
        OrvikRecordDesc desc{};
        ASSERT_EQ(ds.xoopen(kWork, Member(name).c_str(), ORVIK_OPEN_OUTPUT, &out, &desc), 0);
        void* defs = nullptr;
        ASSERT_EQ(ds.xvputi(out, 2, &defs), 0);
        ASSERT_EQ(ds.xvputd(defs, "N", ORVIK_VARIABLE_NUMBER, 8, 0), 0);
        ASSERT_EQ(ds.xvputd(defs, "T", ORVIK_VARIABLE_TEXT, 6, 8), 0);
        ASSERT_EQ(ds.xvpute(defs), 0);
        for (const auto& [number, text] : rows) {
            char record[14];
            std::memcpy(record, &number, 8);
            std::memset(record + 8, ' ', 6);
            std::memcpy(record + 8, text.data(), std::min<size_t>(text.size(), 6));
            ASSERT_EQ(ds.xyvput(out, record), 0);
            ASSERT_EQ(desc.add(&desc), 0);
        }
        EXPECT_EQ(ds.xvputt(out), 0);
        EXPECT_EQ(ds.xoclose(out), 0);
    }

    struct Row {
        uint64_t numberBits;
        std::string text;
    };
    // Reads a data set to its end as a procedure does; the last code is 2049.
    std::vector<Row> ReadAll(const std::string& name)
    {
        std::vector<Row> rows;
        void* in = nullptr;
        OrvikRecordDesc desc{};
        EXPECT_EQ(ds.xoopen(kWork, Member(name).c_str(), ORVIK_OPEN_INPUT, &in, &desc), 0);
        for (;;) {
            int32_t code = desc.readNext(&desc);
            if (code != 0 || desc.endMark)
                code = ds.xofprc(&desc, code);
            if (code != 0) {
                EXPECT_EQ(code, ORVIK_RC_END_OF_DATA);
                break;
            }
            double number = 0;
            char text[7];
            EXPECT_EQ(ds.xvget1f(in, 1, &number), 0);
            EXPECT_EQ(ds.xvget1c(in, 2, text, sizeof text), 0);
            rows.push_back({Bits(number), text});
        }
        // Reading on after the end stays at the end.
        EXPECT_EQ(ds.xofprc(&desc, desc.readNext(&desc)), ORVIK_RC_END_OF_DATA);
        ds.xoclose(in);
        return rows;
    }
};

TEST_F(WorkLibraryTest, ADataSetReadsBackAsWritten)
{
    WriteNumbersAndTexts("staged", {{1.5, "abc"}, {MissingNumber(), "      "}, {-2.0, "abcdef"}});
    const std::vector<Row> rows = ReadAll("STAGED"); // any letter case names the member
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].numberBits, Bits(1.5));
    EXPECT_EQ(rows[0].text, "abc");
    // The missing number comes back as the same 64-bit value; an all-blank text as empty.
    EXPECT_EQ(rows[1].numberBits, ORVIK_MISSING_BITS);
    EXPECT_EQ(rows[1].text, "");
    EXPECT_EQ(rows[2].text, "abcdef");

    void* in = nullptr;
    OrvikRecordDesc desc{};
    ASSERT_EQ(ds.xoopen(kWork, Member("staged").c_str(), ORVIK_OPEN_INPUT, &in, &desc), 0);
    OrvikDataSetInfo info{};
    int32_t count = 0;
    char name[33];
    int32_t type = 0;
    int32_t length = 0;
    EXPECT_EQ(ds.xoinfo(in, &info), 0);
    EXPECT_EQ(ds.xvallvr(in, &count), 0);
    EXPECT_EQ(ds.xvname(in, 2, name, &type, &length), 0);
    EXPECT_EQ(info.observationCount, 3);
    EXPECT_EQ(info.observationLength, 14);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(name, "T");
    EXPECT_EQ(type, ORVIK_VARIABLE_TEXT);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(ds.xvname(in, 3, name, &type, &length), ORVIK_RC_INVALID);
    // No value before the first read.
    double number = 0;
    EXPECT_EQ(ds.xvget1f(in, 1, &number), ORVIK_RC_INVALID);
    ds.xoclose(in);
}

TEST_F(WorkLibraryTest, HandlesAndMembersAreCheckedNotTrusted)
{
    void* handle = nullptr;
    OrvikRecordDesc desc{};
    EXPECT_EQ(ds.xoopen(kWork, Member("absent").c_str(), ORVIK_OPEN_INPUT, &handle, &desc), ORVIK_RC_NOT_FOUND);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ds.xoopen("SASUSER ", Member("x").c_str(), ORVIK_OPEN_OUTPUT, &handle, &desc), ORVIK_RC_NOT_FOUND);
    EXPECT_EQ(ds.xoopen(kWork, Member("bad-name").c_str(), ORVIK_OPEN_OUTPUT, &handle, &desc), ORVIK_RC_INVALID);

    WriteNumbersAndTexts("kept", {{1, "a"}});
    ASSERT_EQ(ds.xoopen(kWork, Member("kept").c_str(), ORVIK_OPEN_INPUT, &handle, &desc), 0);
    // Replacing the member leaves the open reader on the rows it opened.
    WriteNumbersAndTexts("kept", {{2, "b"}, {3, "c"}});
    EXPECT_EQ(desc.readNext(&desc), 0);
    double number = 0;
    EXPECT_EQ(ds.xvget1f(handle, 1, &number), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ds.xoclose(handle), 0);
    // A closed handle and its descriptor are refused, not read.
    EXPECT_EQ(ds.xoclose(handle), ORVIK_RC_INVALID);
    EXPECT_EQ(desc.readNext(&desc), ORVIK_RC_INVALID);
    EXPECT_EQ(ds.xvget1f(handle, 1, &number), ORVIK_RC_INVALID);
    EXPECT_EQ(ReadAll("kept").size(), 2u);
}

TEST_F(WorkLibraryTest, DefinitionsMustDescribeTheRecord)
{
    void* out = nullptr;
    OrvikRecordDesc desc{};
    ASSERT_EQ(ds.xoopen(kWork, Member("d").c_str(), ORVIK_OPEN_OUTPUT, &out, &desc), 0);
    void* defs = nullptr;
    ASSERT_EQ(ds.xvputi(out, 2, &defs), 0);
    EXPECT_EQ(ds.xvputd(defs, "N", ORVIK_VARIABLE_NUMBER, 4, 0), ORVIK_RC_INVALID);   // a number has 8 bytes
    EXPECT_EQ(ds.xvputd(defs, "", ORVIK_VARIABLE_TEXT, 4, 0), ORVIK_RC_INVALID);
    EXPECT_EQ(ds.xvputd(defs, "T", ORVIK_VARIABLE_TEXT, 0, 0), ORVIK_RC_INVALID);
    ASSERT_EQ(ds.xvputd(defs, "A", ORVIK_VARIABLE_TEXT, 4, 0), 0);
    EXPECT_EQ(ds.xvpute(defs), ORVIK_RC_INVALID); // one of two
    ASSERT_EQ(ds.xvputd(defs, "B", ORVIK_VARIABLE_NUMBER, 8, 2), 0);
    EXPECT_EQ(ds.xvpute(defs), ORVIK_RC_INVALID); // overlapping
    // A record cannot be added before it is written.
    EXPECT_EQ(desc.add(&desc), ORVIK_RC_INVALID);
    EXPECT_EQ(ds.xyvput(out, "x"), ORVIK_RC_INVALID);
    ds.xoclose(out);
}

TEST_F(WorkLibraryTest, ViewsEndWithTheirStepAndDataSetsWithTheJob)
{
    orvik::host::Work& work = host.WorkLibrary();
    work.DefineView("BRIXData_1", {"orvik", "", ""}, 100, "SELECT 1");
    work.DefineView("brixdata_1", {"orvik", "", ""}, 100, "SELECT 2"); // a collision replaces
    WriteNumbersAndTexts("Kept", {{1, "a"}});
    ASSERT_EQ(work.Names().size(), 2u);
    EXPECT_EQ(work.Find("BRIXDATA_1")->sql, "SELECT 2");
    Run("proc zelt; quit;");
    EXPECT_THAT(work.Names(), ElementsAre()); // the job's end empties the library
    work.DefineView("BRIXData_2", {"orvik", "", ""}, 100, "SELECT 1");
    WriteNumbersAndTexts("Kept", {{1, "a"}});
    work.EndStep();
    EXPECT_THAT(work.Names(), ElementsAre("Kept"));
}

// The folder of the dump, made before the host that writes into it.
class DumpingWork : public WorkLibraryTest {
protected:
    static host::HostConfig DumpConfig(const orvik::test::TempFolder& folder)
    {
        host::HostConfig config = Config();
        config.dumpWorkDir = folder.Path();
        return config;
    }
    DumpingWork() : WorkLibraryTest(DumpConfig(*folder)) {}

    static inline std::unique_ptr<orvik::test::TempFolder> folder = std::make_unique<orvik::test::TempFolder>();
};

TEST_F(DumpingWork, TheJobsEndWritesDataSetsAsCsvAndEmptiesTheLibrary)
{
    WriteNumbersAndTexts("Out1", {{0.25, "a,\"b\""}, {MissingNumber(), ""}});
    EXPECT_EQ(Run("%put done;"), kExitOk);
    EXPECT_EQ(orvik::test::TempFolder::Read(folder->Path("Out1.csv")), "N,T\n0.25,\"a,\"\"b\"\"\"\n,\n");
    EXPECT_TRUE(host.WorkLibrary().Names().empty());
}

} // namespace
} // namespace orvik::host

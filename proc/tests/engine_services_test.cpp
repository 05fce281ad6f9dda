// The files, message texts, log lines and text conversions the procedure gives the engine,
// served by the stand-in host in this process.
#include "proc/engine_services.h"

#include "proc/kernel.h"
#include "testing/orvik_host.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <fstream>
#include <memory>

namespace proc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EngineServices : public orvik::test::OrvikHostTest {
protected:
    std::string Path(const std::string& name) const { return folder.Path(name); }
    static std::string Contents(const std::string& path) { return orvik::test::TempFolder::Read(path); }

    orvik::test::TempFolder folder;
};

TEST_F(EngineServices, FileModesFollowTheModeText)
{
    struct Case {
        const char* mode;
        bool opens;
    };
    // "r" on an existing file, "w", "a+" and blank-padded forms open; other letter cases and
    // any other text open with mode 0, which the host refuses.
    const Case cases[] = {{"r", true}, {"w", true}, {"a+", true}, {"a+  ", true},
                          {"A+", false}, {"R", false}, {"rw", false}, {"", false}};
    std::ofstream(Path("f.txt")) << "seed";
    for (const Case& c : cases) {
        log.clear();
        __FILE* handle = reinterpret_cast<__FILE*>(0x1);
        EXPECT_EQ(CreateFile(Path("f.txt").c_str(), c.mode, &handle), 0);
        EXPECT_EQ(handle != nullptr, c.opens) << c.mode;
        EXPECT_EQ(log.empty(), c.opens) << c.mode; // a refused open writes the host's text
        if (handle) {
            EXPECT_EQ(CloseFile(&handle), 0);
            EXPECT_EQ(handle, nullptr);
        }
        std::ofstream(Path("f.txt")) << "seed";
    }
}

TEST_F(EngineServices, WritesAppendsAndEndsLinesWithCrLf)
{
    __FILE* file = nullptr;
    CreateFile(Path("t.txt").c_str(), "w", &file);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Write("a,", &file), 0);
    EXPECT_EQ(LineWrite("b", &file), 0);
    EXPECT_EQ(FlushFile(&file), 0);
    EXPECT_EQ(Contents(Path("t.txt")), "a,b\r\n");
    CloseFile(&file);
    CreateFile(Path("t.txt").c_str(), "a+", &file);
    LineWrite("c", &file);
    CloseFile(&file);
    EXPECT_EQ(Contents(Path("t.txt")), "a,b\r\nc\r\n");
    EXPECT_EQ(host.FileTable().OpenFiles(), 0u);

    // Without a file: one log line, result 0.
    __FILE* none = nullptr;
    EXPECT_EQ(Write("x", &none), 0);
    EXPECT_EQ(LineWrite("x", nullptr), 0);
    EXPECT_THAT(log, ElementsAre("Fatal error: null file handler returned in Write routine",
                                 "Fatal error: null file handler returned in LineWrite routine"));
    EXPECT_EQ(CloseFile(nullptr), 0);
    EXPECT_EQ(FlushFile(&none), 0);
}

TEST_F(EngineServices, FileExistsAndDelete)
{
    std::ofstream(Path("here")) << "x";
    EXPECT_EQ(FileExists(Path("here").c_str()), 1);
    EXPECT_EQ(FileExists(Path("absent").c_str()), 0);
    // A path the host cannot assign counts as existing.
    EXPECT_EQ(FileExists(""), 1);
    EXPECT_EQ(DeleteFile(Path("here").c_str()), 0);
    EXPECT_EQ(FileExists(Path("here").c_str()), 0);
    EXPECT_EQ(DeleteFile(Path("here").c_str()), ORVIK_RC_NOT_FOUND);
}

TEST_F(EngineServices, TemporaryFilesShareOneFileref)
{
    __FILE* first = nullptr;
    __FILE* second = nullptr;
    EXPECT_EQ(TempFileCreate(Path("one").c_str(), &first), 0);
    EXPECT_EQ(TempFileCreate(Path("two").c_str(), &second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(host.FileTable().PathOf("FOOBAR  "), Path("two"));
    LineWrite("1", &first);
    CloseFile(&first);
    CloseFile(&second);
    EXPECT_EQ(Contents(Path("one")), "1\r\n");

    __FILE* failed = reinterpret_cast<__FILE*>(0x1);
    const int code = TempFileCreate(Path("no/such/folder").c_str(), &failed);
    EXPECT_NE(code, 0);
    EXPECT_EQ(failed, nullptr);
    EXPECT_TRUE(Logged("could not open file " + Path("no/such/folder") + " in TempFileCreate"));
}

TEST_F(EngineServices, FixedDirectories)
{
    EXPECT_STREQ(Get2TempFilePath(0), "/tmp/");
    EXPECT_EQ(std::string(Get2TempFilePath(1)).find('\\'), 0u);
    EXPECT_STREQ(Get2BenchmarkDataPath(0), Get2TempFilePath(0));
    EXPECT_STREQ(Get2BenchmarkDataPath(7), Get2TempFilePath(7));
    EXPECT_STREQ(GetSQLLoaderPath(), "/usr/bin/sqlldr");
}

TEST_F(EngineServices, MessagesFromTheEngineCatalogue)
{
    int length = -1;
    const char* text = GetMessage(3411, &length);
    EXPECT_STREQ(text, "Model");
    EXPECT_EQ(length, 5);
    EXPECT_STREQ(GetMessage(9999, &length), "[806:9999]");

    // The size is in bytes: four go to the terminator, so 20 bytes hold four characters.
    auto buffer = std::make_unique<wchar_t[]>(5);
    int size = 20;
    GetMessageWide(3412, buffer.get(), &size);
    EXPECT_EQ(std::wstring(buffer.get()), L"Peri");
    EXPECT_EQ(size, 20);
    wchar_t whole[1024];
    size = 1024;
    GetMessageWide(3412, whole, &size);
    EXPECT_EQ(std::wstring(whole), L"Period");
    EXPECT_TRUE(log.empty());

    // Text the transcoder cannot read posts message 88 and still terminates the output.
    std::string error;
    ASSERT_TRUE(host.Catalog().Parse(806, "9998\tab\xff\xfe\n", error)) << error;
    GetMessageWide(9998, whole, &size);
    EXPECT_EQ(std::wstring(whole), L"ab");
    EXPECT_THAT(log, ElementsAre(HasSubstr("807-88")));
}

TEST_F(EngineServices, WriteMessageToLogIndentsByLevel)
{
    const std::pair<int, const char*> cases[] = {
        {0, "text"}, {1, "  text"}, {2, "    text"}, {3, "      text"}, {4, "        text"}};
    for (const auto& [level, line] : cases) {
        print.clear();
        WriteMessageToLog(level, L"text", 4);
        EXPECT_THAT(print, ElementsAre(line)) << level;
    }
    print.clear();
    WriteMessageToLog(5, L"text", 4);
    WriteMessageToLog(-1, L"text", 4);
    EXPECT_TRUE(print.empty());
    // A percent sign is text, not a format.
    WriteMessageToLog(0, L"100%s", 5);
    EXPECT_THAT(print, ElementsAre("100%s"));
    // A surrogate cannot be converted: message 88 and an empty line.
    print.clear();
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    WriteMessageToLog(0, bad, 3);
    EXPECT_THAT(print, ElementsAre(""));
    EXPECT_TRUE(Logged("807-88"));
}

TEST_F(EngineServices, ConvertsWithinTheCapacity)
{
    // To wide: at most capacity - 1 characters; the capacity receives the bytes written.
    auto wide = std::make_unique<wchar_t[]>(3);
    int capacity = 3;
    ConvertStringToWide("h\xC3\xA9llo", 6, wide.get(), &capacity);
    EXPECT_EQ(std::wstring(wide.get()), L"h\u00e9");
    EXPECT_EQ(capacity, 8);
    // To narrow: at most capacity - 1 bytes, never half a character.
    auto narrow = std::make_unique<char[]>(3);
    capacity = 3;
    ConvertStringToNarrow(L"a\u00e9b", 3, narrow.get(), &capacity);
    EXPECT_STREQ(narrow.get(), "a");
    EXPECT_EQ(capacity, 1);
    capacity = 16;
    char room[16];
    ConvertStringToNarrow(L"a\u00e9b", 3, room, &capacity);
    EXPECT_STREQ(room, "a\xC3\xA9" "b");
    EXPECT_EQ(capacity, 4);
    EXPECT_TRUE(log.empty());

    // Bad input: message 88, the output up to it, terminated.
    capacity = 16;
    wchar_t out[16];
    ConvertStringToWide("ok\xC0\x80", 4, out, &capacity);
    EXPECT_EQ(std::wstring(out), L"ok");
    EXPECT_EQ(capacity, 8);
    EXPECT_EQ(LogWith("807-88").size(), 1u);
    // A capacity of 0 writes nothing.
    capacity = 0;
    char untouched = 'x';
    ConvertStringToNarrow(L"abc", 3, &untouched, &capacity);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(capacity, 0);
}

TEST_F(EngineServices, AlphaStringIsThePrintableClass)
{
    EXPECT_EQ(IsAlphaString("", 0), 1);
    EXPECT_EQ(IsAlphaString("Stage 1", 7), 1);
    EXPECT_EQ(IsAlphaString("St\xC3\xA4ge", 6), 1);
    EXPECT_EQ(IsAlphaString("a\tb", 3), 0);
    EXPECT_EQ(IsAlphaString("\xFF", 1), 0);
}

TEST_F(EngineServices, LogLinesAreTextNotFormats)
{
    proc::LogText("%s", "100%d %s done");
    proc::LogText("%d of %d", 3, 7);
    const std::string longLine(3000, 'x');
    proc::LogText("%s", longLine.c_str());
    LogNonFormatMessage(806, 3327);
    EXPECT_THAT(log, ElementsAre("100%d %s done", "3 of 7", longLine, "Operation summary"));
}

TEST_F(EngineServices, DuplicatesIntoAHostPool)
{
    void* pool = host.Block()->memory.xytrcrt("dup", 1024, nullptr);
    ASSERT_NE(pool, nullptr);
    const char source[] = "abc";
    auto* copy = static_cast<char*>(skMemDup(source, 4, pool));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(skMemDup(source, 4, nullptr), nullptr);
    EXPECT_EQ(skMemDup(nullptr, 4, pool), nullptr);
    EXPECT_EQ(host.Block()->memory.wmpoold(pool), ORVIK_RC_OK);
}

} // namespace
} // namespace proc

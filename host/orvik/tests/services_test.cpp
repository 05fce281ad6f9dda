// The host's services as a procedure reaches them through the control block and the
// extension handle: memory pools, files, modules, transcoders, the operating system, macro
// variables and the log.
#include "host/orvik/transcode.h"
#include "testing/orvik_host.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace orvik::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// b and x are taken from host when the fixture is built; this relies on host, a member of the base
// class, already being constructed.
class HostServices : public orvik::test::OrvikHostTest {
protected:
    OrvikHostBlock& b = *host.Block();
    const OrvikExtensionHandle& x = *host.Extension();
};

TEST_F(HostServices, PoolsFreeTheirBlocksAndPools)
{
    // A pool is made under a parent, or under nothing for pool itself. wmtpc allocates zeroed
    // blocks from a pool and xymheap frees a single block.
    Pools& pools = host.MemoryPools();
    void* pool = b.memory.xytrcrt("_newreb", 1024, nullptr);
    void* child = b.memory.xytrcrt("child", 16, pool);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(child, nullptr);
    auto* a = static_cast<unsigned char*>(b.memory.wmtpc(pool, 100));
    void* c = b.memory.wmtpc(child, 8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    // Checks the first and last of the 100 bytes.
    EXPECT_EQ(a[0] | a[99], 0); // zeroed
    // LiveBlocks counts only the pool's own blocks: the block in child is not counted, so the
    // result is 1, not 2.
    EXPECT_EQ(pools.LiveBlocks(static_cast<Pool*>(pool)), 1u);
    EXPECT_EQ(b.memory.xymheap(a), ORVIK_RC_OK);
    EXPECT_EQ(pools.LiveBlocks(static_cast<Pool*>(pool)), 0u);
    // Deleting a pool frees its blocks and its pools (a leak would show under the sanitizer).
    b.memory.wmtpc(pool, 10);
    // Once deleted, the pool is refused by a second delete and by allocation, and the root pool
    // can never be deleted.
    EXPECT_EQ(b.memory.wmpoold(pool), ORVIK_RC_OK);
    EXPECT_FALSE(pools.IsLive(static_cast<Pool*>(child)));
    EXPECT_EQ(b.memory.wmpoold(pool), ORVIK_RC_INVALID);
    EXPECT_EQ(b.memory.wmtpc(pool, 1), nullptr);
    EXPECT_EQ(b.memory.wmpoold(pools.Root()), ORVIK_RC_INVALID);
}

TEST_F(HostServices, ControlBlockMemoryOfAStepEndsWithTheStep)
{
    // Statics, because the lambdas have no captures, which lets them convert to the function
    // pointers BindProcedure takes; they carry the results out of the step.
    static Pools* pools = nullptr;
    static Pool* during = nullptr;
    static void* block = nullptr;
    pools = &host.MemoryPools();
    host.BindProcedure(
        "ZELT", [](OrvikHostBlock*, void*) -> const OrvikModuleDescriptor* {
            static OrvikModuleDescriptor d = [] {
                OrvikModuleDescriptor m{};
                std::memcpy(m.tag, ORVIK_IMAGE_TAG, sizeof m.tag);
                m.tagValue = ORVIK_IMAGE_TAG_VALUE;
                return m;
            }();
            return &d;
        },
        [] {
            OrvikHostBlock* block0 = Host::Current()->Block();
            block = block0->memory.alloc(64);
            // Memory allocated during the step comes from a step pool other than the root. After
            // the run that pool is gone and the current pool is the root again.
            during = Host::Current()->CurrentPool();
            block0->system.xexit(0);
        });
    EXPECT_EQ(Run("proc zelt;\nquit;\n"), kExitOk);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(during, pools->Root());
    EXPECT_FALSE(pools->IsLive(during));
    EXPECT_EQ(host.CurrentPool(), pools->Root());
}

TEST_F(HostServices, FilerefsOnTheDiskDevice)
{
    Files& files = host.FileTable();
    char blank[8];
    std::memset(blank, ' ', 8);
    const char path[] = "/tmp/orvik-fileref-test";
    // Removes any leftover file, so the first existence check finds nothing.
    std::remove(path);
    // Filerefs and devices are 8 characters padded with blanks. An all-blank fileref asks for a
    // generated name, and the first is "#LN00001". Lengths are passed explicitly, without the
    // terminator.
    EXPECT_EQ(b.file.xxrasgn(blank, "DISK    ", path, sizeof path - 1), ORVIK_RC_OK);
    EXPECT_EQ(std::string(blank, 8), "#LN00001");
    EXPECT_EQ(b.file.xxrexsp(blank), ORVIK_RC_NOT_FOUND);
    char foobar[8];
    std::memcpy(foobar, "FOOBAR  ", 8);
    // wxasgn reports NEW_FILE because the path does not exist yet. Assigning an existing fileref
    // again replaces its path.
    EXPECT_EQ(b.file.wxasgn(foobar, "DISK    ", path, sizeof path - 1), ORVIK_RC_NEW_FILE);
    EXPECT_EQ(b.file.xxrasgn(foobar, "DISK    ", "/tmp", 4), ORVIK_RC_OK); // reassigned
    EXPECT_EQ(files.PathOf("FOOBAR  "), "/tmp");
    // Only the DISK device is accepted, and an empty path is refused.
    EXPECT_EQ(b.file.xxrasgn(foobar, "TAPE    ", path, sizeof path - 1), ORVIK_RC_INVALID);
    EXPECT_EQ(b.file.xxrasgn(foobar, "DISK    ", "", 0), ORVIK_RC_INVALID);

    const int32_t options[4] = {0, 2, 0, 0};
    OrvikHostFile* file = nullptr;
    // Open mode 3 is invalid. INPUT on a missing file gives NOT_FOUND and leaves file null, while
    // OUTPUT creates the file.
    EXPECT_EQ(b.file.xxropen(blank, 3, options, &file), ORVIK_RC_INVALID);
    EXPECT_EQ(b.file.xxropen(blank, ORVIK_FILE_INPUT, options, &file), ORVIK_RC_NOT_FOUND);
    EXPECT_EQ(file, nullptr);
    ASSERT_EQ(b.file.xxropen(blank, ORVIK_FILE_OUTPUT, options, &file), ORVIK_RC_OK);
    EXPECT_EQ(file->write(file, "abc", 3), ORVIK_RC_OK);
    EXPECT_EQ(b.file.xxclose(file), ORVIK_RC_OK);
    EXPECT_EQ(b.file.xxclose(file), ORVIK_RC_INVALID); // no double close
    // Once written and closed, the file exists. A second deassign or remove of the same target
    // reports NOT_FOUND.
    EXPECT_EQ(b.file.xxrexsp(blank), ORVIK_RC_OK);
    EXPECT_EQ(b.file.xxrdasg(blank), ORVIK_RC_OK);
    EXPECT_EQ(b.file.xxrdasg(blank), ORVIK_RC_NOT_FOUND);
    EXPECT_EQ(b.file.wxremov(path, sizeof path - 1), ORVIK_RC_OK);
    EXPECT_EQ(b.file.wxremov(path, sizeof path - 1), ORVIK_RC_NOT_FOUND);
}

// The job's own files are assigned and removed for no module, by whatever name: the same file
// (a link to it), the same path when it does not exist yet, a NAME.csv of the dump folder. A
// device is not held to it, as the log may be one.
TEST_F(HostServices, TheJobsOwnFilesAreNeitherAssignedNorRemoved)
{
    Files& files = host.FileTable();
    const test::TempFolder folder;
    const std::string log = folder.Write("job.log", "   1  proc zelt;\n");
    std::filesystem::create_directories(folder.Path("dump"));
    std::filesystem::create_symlink(log, folder.Path("link"));
    files.Keep("the log", log);
    files.Keep("the printed output", folder.Path("not-yet.lst"));
    files.Keep("the job file", "/dev/null");
    files.KeepDumpFolder(folder.Path("dump"));
    struct Case {
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {log, ORVIK_RC_FILE_KEPT},
        {folder.Path("link"), ORVIK_RC_FILE_KEPT},
        {folder.Path("dump/../job.log"), ORVIK_RC_FILE_KEPT},
        {folder.Path("./not-yet.lst"), ORVIK_RC_FILE_KEPT},
        {folder.Path("dump/COSTS.csv"), ORVIK_RC_FILE_KEPT},
        {folder.Path("dump/costs.txt"), ORVIK_RC_OK},
        {folder.Path("other.lst"), ORVIK_RC_OK},
        {"/dev/null", ORVIK_RC_OK},
    };
    // Assignments that succeed are undone, while a kept path is refused and leaves the fileref
    // blank.
    for (const Case& c : cases) {
        char fileref[8];
        std::memset(fileref, ' ', 8);
        EXPECT_EQ(b.file.xxrasgn(fileref, "DISK    ", c.path.c_str(), static_cast<int32_t>(c.path.size())), c.code)
            << c.path;
        if (c.code == ORVIK_RC_FILE_KEPT)
            EXPECT_EQ(std::string(fileref, 8), "        ") << c.path;
        else
            b.file.xxrdasg(fileref);
    }
    // Removal through the link is refused too, and the unchanged content shows that no call
    // touched the log.
    EXPECT_EQ(b.file.wxremov(folder.Path("link").c_str(), static_cast<int32_t>(folder.Path("link").size())),
              ORVIK_RC_FILE_KEPT);
    EXPECT_EQ(test::TempFolder::Read(log), "   1  proc zelt;\n");
    EXPECT_THAT(host.CodeText(ORVIK_RC_FILE_KEPT), HasSubstr("the job keeps it for itself"));
}

TEST_F(HostServices, ModulesByNameFromTheModuleFolderOnly)
{
    const std::wstring allocore = L"allocore";
    // Names are wide texts with explicit lengths. Loaded counts the loaded modules, and release
    // brings the count back to 0.
    OrvikModule* module = x.loadModule(allocore.c_str(), static_cast<int32_t>(allocore.size()), 0, 0);
    ASSERT_NE(module, nullptr) << LogText();
    const std::wstring symbol = L"register_funcs";
    EXPECT_NE(module->findSymbol(module, symbol.c_str(), static_cast<int32_t>(symbol.size()), 0), nullptr);
    EXPECT_EQ(module->findSymbol(module, L"no_such_symbol", 14, 0), nullptr);
    EXPECT_EQ(module->createObject(module), nullptr); // a plain module has no object
    EXPECT_EQ(host.ModuleTable().Loaded(), 1u);
    EXPECT_EQ(module->release(module), ORVIK_RC_OK);
    EXPECT_EQ(host.ModuleTable().Loaded(), 0u);

    // Not an extension; names with "/" and absent modules are refused with a note.
    EXPECT_EQ(x.loadExtension(allocore.c_str(), static_cast<int32_t>(allocore.size()), 0), nullptr);
    EXPECT_EQ(host.ModuleTable().Loaded(), 0u);
    const std::wstring names[] = {L"../allocore", L"/lib/x86_64-linux-gnu/libc", L"", L"nosuchmodule"};
    for (const std::wstring& name : names)
        EXPECT_EQ(x.loadModule(name.c_str(), static_cast<int32_t>(name.size()), 0, 0), nullptr);
    // Five notes: one for the refused extension and one for each of the four rejected names.
    EXPECT_EQ(LogWith("NOTE 129-18").size(), 5u);

    // What is still loaded is released with the host.
    EXPECT_NE(x.loadModule(allocore.c_str(), static_cast<int32_t>(allocore.size()), 0, 0), nullptr);
    EXPECT_EQ(host.ModuleTable().Loaded(), 1u);
}

// The solver is loaded and released once per cycle of a calculation: once loaded, an extension
// stays mapped after its release.
TEST_F(HostServices, ExtensionsStayMappedAfterTheirRelease)
{
    // With RTLD_NOLOAD, dlopen returns a handle only when the library is already in the process,
    // and it never loads it; dlclose drops the reference just taken.
    const auto mapped = [this](const std::string& name) {
        void* library = dlopen((host.ModuleTable().Folder() + "/" + name + ".so").c_str(),
                               RTLD_NOW | RTLD_NOLOAD);
        if (library)
            dlclose(library);
        return library != nullptr;
    };
    const std::wstring solver = L"eqsolver";
    OrvikModule* module = x.loadExtension(solver.c_str(), static_cast<int32_t>(solver.size()), 0);
    ASSERT_NE(module, nullptr) << LogText();
    EXPECT_EQ(module->release(module), ORVIK_RC_OK);
    EXPECT_EQ(host.ModuleTable().Loaded(), 0u);
    EXPECT_TRUE(mapped("eqsolver"));
}

TEST(Transcoders, ConvertWholeCharactersAndStopAtBadInput)
{
    struct Case {
        std::string in;
        int32_t code;
        std::wstring out;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ORVIK_RC_OK, L"a\u00e9\u20ac\U0001F600"},
        {"ok\xC0\x80", ORVIK_RC_BAD_TEXT, L"ok"},         // overlong
        {"ok\xED\xA0\x80", ORVIK_RC_BAD_TEXT, L"ok"},     // surrogate
        {"ok\xE2\x82", ORVIK_RC_BAD_TEXT, L"ok"},         // cut at the end
        {"ok\xF4\x90\x80\x80", ORVIK_RC_BAD_TEXT, L"ok"}, // above U+10FFFF
        {"\x80", ORVIK_RC_BAD_TEXT, L""},
    };
    for (const Case& c : cases) {
        wchar_t out[16] = {};
        int64_t written = -1;
        // Sizes and written are in bytes; with 4-byte wchar_t, out holds 64 bytes, so written/4
        // counts characters. Conversion stops at the first bad sequence, keeps what came before,
        // and reports BAD_TEXT.
        EXPECT_EQ(Utf8ToUtf32(c.in.data(), static_cast<int64_t>(c.in.size()), out, sizeof out, &written), c.code);
        EXPECT_EQ(std::wstring(out, static_cast<size_t>(written / 4)), c.out);
    }
    // Room for whole characters only.
    char narrow[4] = {};
    int64_t written = 0;
    const wchar_t euro[] = L"a\u20ac";
    // 8 bytes are two characters. "a" takes 1 byte, and the second character needs three more than
    // the 2 left, so only 1 byte is written and the result is still OK.
    EXPECT_EQ(Utf32ToUtf8(euro, 8, narrow, 3, &written), ORVIK_RC_OK);
    EXPECT_EQ(written, 1);
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0x110000)};
    // 0x110000 lies above the Unicode range; the "a" before it is still written.
    EXPECT_EQ(Utf32ToUtf8(bad, 8, narrow, 4, &written), ORVIK_RC_BAD_TEXT);
    EXPECT_EQ(written, 1);
    // 6 bytes are one and a half units.
    EXPECT_EQ(Utf32ToUtf8(euro, 6, narrow, 4, &written), ORVIK_RC_BAD_TEXT); // half a unit
    std::string text;
    EXPECT_TRUE(ToNarrow(L"\u00e9t\u00e9", text));
    std::wstring back;
    EXPECT_TRUE(ToWide(text, back));
    EXPECT_EQ(back, L"\u00e9t\u00e9");
}

TEST_F(HostServices, ExtensionHandleServices)
{
    EXPECT_EQ(x.version, ORVIK_EXTENSION_VERSION);
    // Encoding names are matched in any case, and an unknown pair gives null. The session locale
    // uses the same UTF-8 converter.
    EXPECT_EQ(x.transcoder("UTF-8", "UTF-32"), &Utf8ToUtf32);
    EXPECT_EQ(x.transcoder("utf-32", "utf-8"), &Utf32ToUtf8);
    EXPECT_EQ(x.transcoder("LATIN1", "UTF-32"), nullptr);
    EXPECT_EQ(b.locale->sessionToWide, &Utf8ToUtf32);
    EXPECT_EQ(x.charClasses("EBCDIC"), nullptr);
    OrvikClassifyFn classify = x.charClasses("UTF-8");
    ASSERT_NE(classify, nullptr);
    // The classifier gives 1 when every byte is of the class and 0 when one is not. Class number 1
    // is not accepted and gives a negative result.
    EXPECT_EQ(classify(ORVIK_CLASS_PRINTABLE, "a b", 3), 1);
    EXPECT_EQ(classify(ORVIK_CLASS_PRINTABLE, "a\x7f", 2), 0);
    EXPECT_LT(classify(1, "a", 1), 0);

    // Numbers in the C locale, blanks around them allowed.
    const std::pair<const char*, bool> numbers[] = {
        {" 1.5 ", true}, {"-2e3", true}, {"+7", true}, {"1,5", false},
        {"nan", false},  {"", false},    {"1 2", false}};
    // Parsed in the C locale, so "1,5" fails. Inner blanks, "nan" and the empty text are refused
    // as well.
    for (const auto& [text, ok] : numbers) {
        double value = 0;
        EXPECT_EQ(x.textToNumber(text, static_cast<int64_t>(std::strlen(text)), &value) == ORVIK_RC_OK, ok) << text;
    }
    double value = 0;
    x.textToNumber(" 1.5 ", 5, &value);
    EXPECT_EQ(value, 1.5);

    const OrvikRegistry* registry = x.registry();
    ASSERT_NE(registry, nullptr);
    wchar_t out[8];
    int32_t length = -1;
    // Keys are wide with explicit lengths. get copies at most capacity-1 characters and terminates
    // them, while length reports the full 9.
    EXPECT_EQ(registry->get(L"OSENV.DISPLAY", 13, out, 8, &length), ORVIK_RC_NOT_FOUND);
    EXPECT_EQ(registry->set(L"OSENV.DISPLAY", 13, L":0.0-long", 9), ORVIK_RC_OK);
    EXPECT_EQ(registry->get(L"OSENV.DISPLAY", 13, out, 8, &length), ORVIK_RC_OK);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(std::wstring(out), L":0.0-lo"); // cut to the capacity, terminated
}

TEST_F(HostServices, OperatingSystemServices)
{
    char out[8];
    int32_t length = -1;
    ::setenv("ORVIK_TEST_VARIABLE", "value-longer", 1);
    // The value is cut to capacity-1 and terminated. Unlike the registry, length reports the 7
    // characters copied, and a missing variable leaves an empty text.
    EXPECT_EQ(b.system.wzosvar("ORVIK_TEST_VARIABLE", out, sizeof out, &length), ORVIK_RC_OK);
    EXPECT_STREQ(out, "value-l");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(b.system.wzosvar("ORVIK_NO_SUCH_VARIABLE", out, sizeof out, &length), ORVIK_RC_NOT_FOUND);
    EXPECT_STREQ(out, "");
    // Commands only with --allow-oscmd.
    EXPECT_EQ(b.system.wzoscmd("true", 4), ORVIK_RC_UNSUPPORTED);

    // Seconds since 1970 become a Julian day number: 0 gives 2440588, and 10957 days plus one hour
    // gives 2440588 + 10957 = 2451545.
    EXPECT_EQ(b.system.zjuldat(0.0), 2440588);
    EXPECT_EQ(b.system.zjuldat(10957.0 * 86400 + 3600), 2451545); // 2000-01-01 01:00
    EXPECT_GT(b.system.zjuldat(b.system.wzdttme()), 2451545);

    uint8_t id[16];
    uint8_t other[16];
    ASSERT_EQ(b.system.wzuuicr(id), ORVIK_RC_OK);
    ASSERT_EQ(b.system.wzuuicr(other), ORVIK_RC_OK);
    EXPECT_NE(std::memcmp(id, other, 16), 0);
    char text[37];
    // The text takes 36 characters plus a terminator, so 36 bytes are refused. Positions 14 and 19
    // hold the version and variant digits of a random UUID.
    EXPECT_EQ(b.system.wzuuits(id, text, 36), ORVIK_RC_INVALID);
    ASSERT_EQ(b.system.wzuuits(id, text, 37), ORVIK_RC_OK);
    EXPECT_EQ(std::strlen(text), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4'); // version 4
    EXPECT_NE(std::strchr("89ab", text[19]), nullptr);

    // Counts the quoted items of a list separated by NULs: 8 bytes, two items.
    EXPECT_EQ(b.system.zparmn("'a'\0'b'\0", 8), 2);
    EXPECT_EQ(b.system.zparmn("", 0), 0);
    int64_t n = 0;
    // A whole integer with blanks around it is accepted, down to INT64_MIN. One past INT64_MAX,
    // trailing characters and fractions are refused.
    EXPECT_EQ(b.system.wzrlchr(" 42 ", 4, &n), ORVIK_RC_OK);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(b.system.wzrlchr("-9223372036854775808", 20, &n), ORVIK_RC_OK);
    EXPECT_EQ(n, INT64_MIN);
    EXPECT_EQ(b.system.wzrlchr("9223372036854775808", 19, &n), ORVIK_RC_INVALID);
    EXPECT_EQ(b.system.wzrlchr("4x", 2, &n), ORVIK_RC_INVALID);
    EXPECT_EQ(b.system.wzrlchr("1.5", 3, &n), ORVIK_RC_INVALID);
}

class HostServicesAllowingCommands : public orvik::test::OrvikHostTest {
protected:
    static HostConfig Allowing()
    {
        HostConfig config = Config();
        config.allowOsCommands = true;
        return config;
    }
    HostServicesAllowingCommands() : OrvikHostTest(Allowing()) {}
};

TEST_F(HostServicesAllowingCommands, RunsCommandsAndReturnsTheirStatus)
{
    // With commands allowed, the result is the command's exit status, for example 3 for "exit 3".
    EXPECT_EQ(host.Block()->system.wzoscmd("true", 4), 0);
    EXPECT_EQ(host.Block()->system.wzoscmd("exit 3", 6), 3);
}

TEST_F(HostServicesAllowingCommands, MacroVariables)
{
    OrvikMacroServices& m = host.Block()->macro;
    void* scope = m.xalanch();
    // Names are matched in any case, and a name starting with a digit is refused.
    EXPECT_EQ(m.xjsympn(scope, "proczeltcc", 41), ORVIK_RC_OK);
    EXPECT_EQ(m.xjsympn(scope, "9bad", 1), ORVIK_RC_INVALID);
    double value = -1;
    EXPECT_EQ(m.xjsymgn(scope, "PROCZELTCC", &value), ORVIK_RC_OK);
    EXPECT_EQ(value, 41);
    EXPECT_EQ(m.xjsymgn(scope, "NOSUCH", &value), ORVIK_RC_NOT_FOUND);
    // A missing name sets the value to 0, and a text variable cannot be read as a number.
    EXPECT_EQ(value, 0);
    host.MacroTable().Set("TEXTVAR", "abc");
    EXPECT_EQ(m.xjsymgn(scope, "TEXTVAR", &value), ORVIK_RC_NOT_FOUND);
    int32_t length = -1;
    // The text returned, even the empty one for a missing name, is handed back through xjsymfr.
    char* text = m.xjsymgc(scope, "textvar", &length);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(length, 3);
    m.xjsymfr(text);
    text = m.xjsymgc(scope, "NOSUCH", &length);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
    m.xjsymfr(text);
}

TEST_F(HostServices, LogAndPrintServicesNeverTakeTextAsAFormat)
{
    // A lone text is written as it stands, percent signs and all. With a format, "%s" inserts the
    // argument, whose own percent signs stay literal.
    b.log.xpsnlog("%1zheld as it stands %d");
    b.log.xpsnlog("%-2z too");
    b.log.xpsnlog("%4h ok");
    b.log.xpsnlog("     %s", "tab line %n");
    b.log.xpslog("%s", "%s%s%n");
    EXPECT_THAT(log, ElementsAre("%1zheld as it stands %d", "%-2z too", "%4h ok", "     tab line %n", "%s%s%n"));

    b.log.xpsprn("%s", "to print");
    // xpselec moves xpsprn output between print and log, and an unknown channel is refused.
    EXPECT_EQ(b.log.xpselec(ORVIK_CHANNEL_LOG), ORVIK_RC_OK);
    b.log.xpsprn("%s", "to log");
    EXPECT_EQ(b.log.xpselec(99), ORVIK_RC_INVALID);
    EXPECT_EQ(b.log.xpselec(ORVIK_CHANNEL_DEFAULT), ORVIK_RC_OK);
    EXPECT_THAT(print, ElementsAre("to print"));
    EXPECT_EQ(log.back(), "to log");

    char out[16];
    // At most size-1 characters are written and counted: with 6 bytes, "abc-4" and 5.
    EXPECT_EQ(b.log.xpslstr(out, 6, "%s-%d", "abc", 42), 5);
    EXPECT_STREQ(out, "abc-4");
    // Message 807-89 is filled with two integers ("ii") and cut to 15 characters, and the count of
    // characters written is returned.
    EXPECT_EQ(b.log.xpmstr(807, 89, out, sizeof out, "ii", 323, 324), 15);
    EXPECT_STREQ(out, "The calculation");
    char full[128];
    b.log.xpmstr(807, 89, full, sizeof full, "ii", 323, 324);
    EXPECT_THAT(full, HasSubstr("version 323; this procedure needs version 324"));

    log.clear();
    b.log.xpmlog(807, 90, "ss", "2024", "Actual");
    b.log.xpmlog(807, 59, "i", 5);
    // A null text insert renders as empty, hence the two blanks. xprrlog writes nothing for
    // ORVIK_RC_OK, so the five calls give four lines.
    b.log.xpmlog(129, 54, "s", nullptr);
    b.log.xprrlog(ORVIK_RC_OK);
    b.log.xprrlog(ORVIK_RC_NOT_FOUND);
    EXPECT_THAT(log, ElementsAre("NOTE 807-90: Period 2024 and scenario Actual are published; they are not calculated.",
                                 HasSubstr("WARNING 807-59: BRIX_CALC_MSTAT (5 characters)"),
                                 "ERROR 129-54: The host routine  cannot be resolved.",
                                 "ERROR: The file or member does not exist."));
    EXPECT_EQ(b.log.xprlstr(ORVIK_RC_UNSUPPORTED, out, sizeof out), 15);
    // An unknown code still yields a text, and it carries the number.
    const int32_t written = b.log.xprlstr(12345, full, sizeof full);
    EXPECT_EQ(written, static_cast<int32_t>(std::strlen(full)));
    EXPECT_THAT(full, HasSubstr("12345"));
}

} // namespace
} // namespace orvik::host

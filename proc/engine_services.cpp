/*
 * Adapts engine requests for files, paths, catalogue messages, log lines, text conversion and
 * character classes onto host service tables reached through HostBlock(). Files are addressed by
 * an eight-character blank-padded fileref that is assigned to a path on the disk device, opened or
 * tested, and for FileExists released again. Open host files travel back to the engine disguised
 * as __FILE pointers, so FileOf and SetHandle are the only places that cast between the two types.
 * Every conversion goes through Transcode, and each failure it reports bumps a process-wide
 * counter and posts message 88.
 */
#include "proc/engine_services.h"

#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/kernel.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace proc {
namespace {

constexpr char kDevice[] = "DISK    ";
constexpr char kBlankFileref[] = "        ";
constexpr char kTempFileref[] = "FOOBAR  ";
// Filerefs are exactly this many characters, blank-padded and not zero-terminated; vzmp copies
// only these eight from the padded literals above.
constexpr int kFilerefWidth = 8;
constexpr int kRecordFormText = 2;
constexpr int kRecordFormTemp = 1;
// One byte of the field is kept back for the terminator, so at most 1023 converted bytes reach a
// print line.
constexpr int kLogFieldSize = 1024;

constexpr char kShareDirectory[] = "\\\\orvik\\share\\tmp\\";
constexpr char kUnixDirectory[] = "/tmp/";
constexpr char kSqlLoaderPath[] = "/usr/bin/sqlldr";

// A null handle address yields null, so every caller treats it like an unopened file.
OrvikHostFile* FileOf(__FILE** handle)
{
    return handle ? reinterpret_cast<OrvikHostFile*>(*handle) : nullptr;
}

// A null handle address is ignored, which lets callers clear or set the result without checking it
// first.
void SetHandle(__FILE** handle, OrvikHostFile* file)
{
    if (handle)
        *handle = reinterpret_cast<__FILE*>(file);
}

// Assigns the path to a fileref on the disk device: the host's code.
int32_t Assign(char fileref[kFilerefWidth], const char* path)
{
    return HostBlock()->file.xxrasgn(fileref, kDevice, path, wzstlen(path));
}

// Whether a mode text equals a mode word, both blank-padded.
bool ModeIs(const char* mode, const char* word)
{
    return wzbcomp(mode, wzstlen(mode), word, wzstlen(word), ' ') == 0;
}

// An unrecognised mode gives 0, which is passed on to the host's open unchanged.
int32_t OpenModeOf(const char* mode)
{
    if (ModeIs(mode, "r"))
        return ORVIK_FILE_INPUT;
    if (ModeIs(mode, "a+"))
        return ORVIK_FILE_APPEND;
    if (ModeIs(mode, "w"))
        return ORVIK_FILE_OUTPUT;
    return 0;
}

// Only PostTranscoderFailure increments this count; it is never reset.
int64_t g_transcoderFailures = 0;

void PostTranscoderFailure()
{
    ++g_transcoderFailures;
    HostBlock()->log.xpmlog(ORVIK_CATALOGUE_PROCEDURE, kMessageTranscoderFailed, "");
}

// The step's transcoders; the host's own before a step has copied them.
OrvikTranscodeFn SessionToWide()
{
    // A transcoder the step copied into the state wins; otherwise the host locale's is used, and
    // with neither the result is null, which Transcode reports as a failure.
    const ProcState* state = State();
    if (state && state->sessionToWide)
        return state->sessionToWide;
    return HostBlock()->locale ? HostBlock()->locale->sessionToWide : nullptr;
}

OrvikTranscodeFn WideToSession()
{
    const ProcState* state = State();
    if (state && state->wideToSession)
        return state->wideToSession;
    return HostBlock()->locale ? HostBlock()->locale->wideToSession : nullptr;
}

// Runs a transcoder into at most `room` bytes; false on a failure (the output then holds
// what was converted before it). `written` receives the bytes written.
bool Transcode(OrvikTranscodeFn transcoder, const void* in, int64_t inBytes, void* out,
               int64_t room, int64_t& written)
{
    written = 0;
    // Empty input or no room counts as success with nothing written, so a missing transcoder is
    // not reported in that case.
    if (room <= 0 || inBytes <= 0)
        return true;
    if (!transcoder)
        return false;
    const int32_t code = transcoder(in, inBytes, out, room, &written);
    // An out-of-range count from the transcoder is dropped to 0, so callers can always index their
    // buffer with it to place the terminator.
    if (written < 0 || written > room)
        written = 0;
    return code == 0;
}

int WriteText(OrvikHostFile* file, const char* text)
{
    return file->write(file, text ? text : "", wzstlen(text));
}

} // namespace

int64_t TranscoderFailures() { return g_transcoderFailures; }

int CreateFile(const char* path, const char* mode, __FILE** handle)
{
    // The handle is cleared first, so on every failure path the caller sees null while the return
    // value stays 0.
    SetHandle(handle, nullptr);
    char fileref[kFilerefWidth];
    vzmp(kBlankFileref, kFilerefWidth, fileref, kFilerefWidth);
    if (Assign(fileref, path) != 0)
        return 0;
    const int32_t options[4] = {0, kRecordFormText, 0, 0};
    OrvikHostFile* file = nullptr;
    const int32_t code = HostBlock()->file.xxropen(fileref, OpenModeOf(mode), options, &file);
    if (code != 0 || !file) {
        HostBlock()->log.xprrlog(code);
        return 0;
    }
    SetHandle(handle, file);
    return 0;
}

int FileExists(const char* path)
{
    OrvikHostBlock* host = HostBlock();
    char fileref[kFilerefWidth];
    vzmp(kBlankFileref, kFilerefWidth, fileref, kFilerefWidth);
    // When the path cannot be assigned, nothing was assigned that would need releasing, and the
    // file is reported as existing.
    if (Assign(fileref, path) != 0)
        return 1;
    const int32_t code = host->file.xxrexsp(fileref);
    int exists = 1;
    // Only the host's not-found code means absent; any other nonzero code is logged and still
    // counts as existing.
    if (code == ORVIK_RC_NOT_FOUND)
        exists = 0;
    else
        host->log.xprrlog(code);
    // The assignment is always released after the test; a failed release is logged but does not
    // change the answer.
    if (const int32_t released = host->file.xxrdasg(fileref))
        host->log.xprrlog(released);
    return exists;
}

int TempFileCreate(const char* path, __FILE** handle)
{
    OrvikHostBlock* host = HostBlock();
    SetHandle(handle, nullptr);
    char fileref[kFilerefWidth];
    vzmp(kTempFileref, kFilerefWidth, fileref, kFilerefWidth);
    if (const int32_t code = Assign(fileref, path))
        return code;
    const int32_t options[4] = {0, kRecordFormTemp, 0, 0};
    OrvikHostFile* file = nullptr;
    const int32_t code = host->file.xxropen(fileref, ORVIK_FILE_OUTPUT, options, &file);
    if (code != 0 || !file) {
        host->log.xpslog("could not open file %s in TempFileCreate", path ? path : "");
        host->log.xprrlog(code);
        // An open that returns 0 but no file still fails, with the generic file-error code.
        return code != 0 ? code : ORVIK_RC_FILE_ERROR;
    }
    SetHandle(handle, file);
    return 0;
}

int CloseFile(__FILE** handle)
{
    OrvikHostFile* file = FileOf(handle);
    if (!file)
        return 0;
    // The handle is cleared before the host closes the file, so it is null whatever code the close
    // returns.
    SetHandle(handle, nullptr);
    return HostBlock()->file.xxclose(file);
}

int FlushFile(__FILE** handle)
{
    OrvikHostFile* file = FileOf(handle);
    return file ? HostBlock()->file.xxflush(file) : 0;
}

int DeleteFile(const char* path) { return HostBlock()->file.wxremov(path, wzstlen(path)); }

int Write(const char* text, __FILE** handle)
{
    OrvikHostFile* file = FileOf(handle);
    if (!file) {
        HostBlock()->log.xpslog("Fatal error: null file handler returned in Write routine");
        return 0;
    }
    return WriteText(file, text);
}

int LineWrite(const char* text, __FILE** handle)
{
    OrvikHostFile* file = FileOf(handle);
    if (!file) {
        HostBlock()->log.xpslog("Fatal error: null file handler returned in LineWrite routine");
        return 0;
    }
    // A failed text write returns its code at once, and the CR LF is not written.
    if (const int code = WriteText(file, text))
        return code;
    return file->write(file, "\r\n", 2);
}

const char* Get2TempFilePath(int16_t flag) { return flag != 0 ? kShareDirectory : kUnixDirectory; }

const char* Get2BenchmarkDataPath(int16_t flag) { return Get2TempFilePath(flag); }

const char* GetSQLLoaderPath() { return kSqlLoaderPath; }

const char* GetMessage(int number, int* length)
{
    int32_t size = 0;
    const char* text = HostBlock()->session.wkread(ORVIK_CATALOGUE_ENGINE, number, &size);
    if (length)
        *length = size;
    return text;
}

void GetMessageWide(int number, wchar_t* buffer, int* size)
{
    // The buffer must hold at least one wchar_t for the terminator; otherwise it is left
    // untouched.
    if (!buffer || !size || *size < static_cast<int>(sizeof(wchar_t)))
        return;
    int length = 0;
    const char* text = GetMessage(number, &length);
    // Room excludes the terminator: for *size 20 bytes, 16 bytes of conversion fit and the zero
    // goes at index written/4, at most index 4.
    const int64_t room = *size - static_cast<int64_t>(sizeof(wchar_t));
    int64_t written = 0;
    if (!Transcode(SessionToWide(), text, length, buffer, room, written))
        PostTranscoderFailure();
    buffer[written / sizeof(wchar_t)] = L'\0';
}

void WriteMessageToLog(int level, const wchar_t* text, int length)
{
    char field[kLogFieldSize];
    int64_t written = 0;
    // Wide characters are taken as four bytes each, so 10 characters are 40 input bytes.
    const int64_t inBytes = text && length > 0 ? int64_t{length} * 4 : 0;
    // Unlike the Convert functions, a failure here prints an empty line instead of the partial
    // text.
    if (!Transcode(WideToSession(), text, inBytes, field, kLogFieldSize - 1, written)) {
        PostTranscoderFailure();
        written = 0;
    }
    field[written] = '\0';
    OrvikLogServices& log = HostBlock()->log;
    switch (level) {
    case 0: log.xpsprn("%s", field); break;
    case 1: log.xpsprn("  %s", field); break;
    case 2: log.xpsprn("    %s", field); break;
    case 3: log.xpsprn("      %s", field); break;
    case 4: log.xpsprn("        %s", field); break;
    default: break;
    }
}

void ConvertStringToWide(const char* text, int length, wchar_t* buffer, int* capacity)
{
    if (!capacity)
        return;
    if (!buffer || *capacity <= 0) {
        *capacity = 0;
        return;
    }
    // Capacity counts characters: for 10, room is (10 - 1) * 4 = 36 bytes, and the terminator
    // lands at index written/4, at most 9.
    const int64_t room = (int64_t{*capacity} - 1) * 4;
    int64_t written = 0;
    if (!Transcode(SessionToWide(), text, text && length > 0 ? length : 0, buffer, room, written))
        PostTranscoderFailure();
    buffer[written / 4] = L'\0';
    *capacity = static_cast<int>(written);
}

void ConvertStringToNarrow(const wchar_t* text, int length, char* buffer, int* capacity)
{
    if (!capacity)
        return;
    if (!buffer || *capacity <= 0) {
        *capacity = 0;
        return;
    }
    // Capacity counts bytes here: for 10, up to 9 converted bytes plus the zero byte fit.
    const int64_t room = int64_t{*capacity} - 1;
    const int64_t inBytes = text && length > 0 ? int64_t{length} * 4 : 0;
    int64_t written = 0;
    if (!Transcode(WideToSession(), text, inBytes, buffer, room, written))
        PostTranscoderFailure();
    buffer[written] = '\0';
    *capacity = static_cast<int>(written);
}

int IsAlphaString(const char* text, int length)
{
    if (length <= 0 || !text)
        return 1;
    const OrvikExtensionHandle* handle = Exported_QuixHandle;
    const OrvikLocale* locale = HostBlock()->locale;
    OrvikClassifyFn classify =
        handle && handle->charClasses && locale ? handle->charClasses(locale->encoding) : nullptr;
    if (!classify)
        return 1;
    return classify(ORVIK_CLASS_PRINTABLE, text, length) > 0 ? 1 : 0;
}

void LogText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The copy is consumed by the measuring call, so the original list is still valid for the real
    // formatting.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format ? format : "", measure);
    va_end(measure);
    // A negative result from vsnprintf, meaning a formatting error, leaves a one-byte empty line.
    std::vector<char> line(needed > 0 ? static_cast<size_t>(needed) + 1 : 1, '\0');
    if (needed > 0)
        std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    // The filled text is passed as an argument, so percent signs in it are not read as a format
    // again.
    HostBlock()->log.xpslog("%s", line.data());
}

void LogNonFormatMessage(int catalogue, int number)
{
    HostBlock()->log.xpmlog(catalogue, number, "");
}

} // namespace proc

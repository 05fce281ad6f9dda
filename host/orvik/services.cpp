// The services of the global control block and the extension handle: C entry points that
// reach the running host through Host::Current().
#include "host/orvik/host.h"

#include "host/orvik/step_parse.h"
#include "host/orvik/transcode.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <strings.h>
#include <sys/wait.h>

namespace orvik::host {
namespace {

constexpr int32_t kMaxMessageArgs = 9;

// Every service reaches the running host through this, and it dereferences Host::Current() without
// a check; Xxclose and Xxflush do their own check first.
Host& H() { return *Host::Current(); }

std::string FormatV(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list measure;
    va_copy(measure, args);
    // This first pass only measures, using a copy, because a va_list can be read only once and the
    // real list is needed for the second pass.
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format that writes nothing or fails yields an empty text.
    if (needed <= 0)
        return std::string();
    // One extra byte for the terminator vsnprintf writes; it is trimmed off afterwards.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

// Copies a text into out (at most capacity - 1 bytes, terminated); returns the bytes copied.
int32_t CopyOut(std::string_view text, char* out, int32_t capacity)
{
    if (!out || capacity <= 0)
        return 0;
    // capacity - 1 leaves room for the terminator: a 10-byte text into capacity 4 copies 3 bytes
    // and returns 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int32_t>(n);
}

// The message arguments a kinds text lists, read from the variable arguments.
std::vector<std::string> MessageArgs(const char* kinds, va_list args)
{
    std::vector<std::string> out;
    // Each letter of kinds takes one argument of that type, up to kMaxMessageArgs: kinds "is" with
    // 7 and "a" gives "7" and "a". An unknown letter stops the reading, because the types of the
    // remaining arguments can no longer be known.
    for (int32_t i = 0; kinds && kinds[i] && i < kMaxMessageArgs; ++i) {
        switch (kinds[i]) {
        case 'i': out.push_back(std::to_string(va_arg(args, int))); break;
        case 'l': out.push_back(std::to_string(va_arg(args, int64_t))); break;
        case 'g': out.push_back(NumberText(va_arg(args, double))); break;
        case 's': {
            const char* text = va_arg(args, const char*);
            out.emplace_back(text ? text : "");
            break;
        }
        default: return out;
        }
    }
    return out;
}

// A null, empty or unconvertible text comes back empty.
std::string Narrow(const wchar_t* text, int32_t length)
{
    std::string out;
    if (!text || length <= 0 || !ToNarrow(std::wstring_view(text, static_cast<size_t>(length)), out))
        return std::string();
    return out;
}

// ---- Parser ------------------------------------------------------------------------------------

int32_t Xsproc(OrvikGrammarBlock* block, OrvikPrintRecord* print, int32_t trace, OrvikParserBlock* parser)
{
    return H().Parse(block, print, trace, parser);
}

void* Xtanch() { return H().NewAnchor(); }

void* Vir2g(const char* name)
{
    if (!name)
        return nullptr;
    // Only these two names resolve, to the step parser's routines; any other name gives null.
    if (std::strcmp(name, "xttk") == 0)
        return reinterpret_cast<void*>(&StepParse::TokenRoutine);
    if (std::strcmp(name, "xsem") == 0)
        return reinterpret_cast<void*>(&StepParse::SemanticRoutine);
    return nullptr;
}

// ---- Macro variables ---------------------------------------------------------------------------

void* Xalanch() { return &H().MacroTable(); }

int32_t Xjsympn(void*, const char* name, double value)
{
    // Numbers are stored as text, formatted by NumberText.
    return name && H().MacroTable().Set(name, NumberText(value)) ? ORVIK_RC_OK : ORVIK_RC_INVALID;
}

int32_t Xjsymgn(void*, const char* name, double* value)
{
    // The output is zeroed first, so every failure leaves 0 in it.
    if (value)
        *value = 0;
    const std::string* text = name ? H().MacroTable().Get(name) : nullptr;
    if (!text || !value)
        return ORVIK_RC_NOT_FOUND;
    // Blanks around the number are allowed and nothing else is: " 12 " gives 12, while "12a" or an
    // all-blank value gives ORVIK_RC_NOT_FOUND.
    const size_t start = text->find_first_not_of(' ');
    if (start == std::string::npos)
        return ORVIK_RC_NOT_FOUND;
    double number = 0;
    const auto [end, ec] = std::from_chars(text->data() + start, text->data() + text->size(), number);
    if (ec != std::errc() || text->find_first_not_of(' ', static_cast<size_t>(end - text->data())) != std::string::npos)
        return ORVIK_RC_NOT_FOUND;
    *value = number;
    return ORVIK_RC_OK;
}

char* Xjsymgc(void*, const char* name, int32_t* length)
{
    const std::string* text = name ? H().MacroTable().Get(name) : nullptr;
    const std::string value = text ? *text : std::string();
    // The copy is on the C heap and belongs to the caller, who returns it through Xjsymfr. A
    // missing variable gives an empty copy, not null.
    char* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy)
        std::memcpy(copy, value.c_str(), value.size() + 1);
    // The length is 0 when malloc fails.
    if (length)
        *length = copy ? static_cast<int32_t>(value.size()) : 0;
    return copy;
}

void Xjsymfr(char* text) { std::free(text); }

// ---- Log, messages and print -------------------------------------------------------------------

int32_t Xpmlog(int32_t catalogue, int32_t number, const char* kinds, ...)
{
    // The variable arguments are read once into strings before the host sees them.
    va_list args;
    va_start(args, kinds);
    const std::vector<std::string> values = MessageArgs(kinds, args);
    va_end(args);
    H().PostMessage(catalogue, number, values);
    return ORVIK_RC_OK;
}

int32_t Xpmstr(int32_t catalogue, int32_t number, char* out, int32_t capacity, const char* kinds, ...)
{
    va_list args;
    va_start(args, kinds);
    const std::vector<std::string> values = MessageArgs(kinds, args);
    va_end(args);
    // The catalogue text is filled with the arguments and copied out, truncated if needed; the
    // return is the number of bytes copied.
    return CopyOut(Catalogues::Fill(H().Catalog().Text(catalogue, number), values), out, capacity);
}

void Xpslog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = FormatV(format, args);
    va_end(args);
    H().Log(line);
}

void Xpsnlog(const char* format, ...)
{
    // A log directive is passed on as it stands and is not used as a format.
    if (orvik_is_log_directive(format)) {
        H().Log(format);
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string line = FormatV(format, args);
    va_end(args);
    H().Log(line);
}

void Xpsprn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = FormatV(format, args);
    va_end(args);
    // Printed output goes to whichever channel Xpselec last selected in the host.
    H().PrintOnSelected(line);
}

int32_t Xpslstr(char* out, int32_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return CopyOut(text, out, capacity);
}

int32_t Xprlstr(int32_t code, char* out, int32_t capacity)
{
    return CopyOut(H().CodeText(code), out, capacity);
}

void Xprrlog(int32_t code)
{
    // ORVIK_RC_OK logs nothing; ORVIK_RC_NEW_FILE logs the code's text as a warning, and any other
    // code logs it as an error.
    if (code == ORVIK_RC_OK)
        return;
    const char* severity = code == ORVIK_RC_NEW_FILE ? "WARNING: " : "ERROR: ";
    H().Log(severity + H().CodeText(code));
}

// Opening does nothing, and the channels below are fixed constants.
int32_t Xpopen() { return ORVIK_RC_OK; }
int64_t Xpoutl() { return ORVIK_CHANNEL_OUTPUT; }
int64_t Xpprnl() { return ORVIK_CHANNEL_PRINT; }
int64_t Xplogl() { return ORVIK_CHANNEL_LOG; }
int64_t Xpmsgl() { return ORVIK_CHANNEL_MESSAGE; }
int32_t Xpselec(int64_t channel) { return H().SelectChannel(channel); }

// ---- Session -----------------------------------------------------------------------------------

const char* Xoptcgt(const char* name) { return name ? H().Option(name) : nullptr; }

const char* Wkread(int32_t catalogue, int32_t number, int32_t* length)
{
    const std::string& text = H().Catalog().Text(catalogue, number);
    if (length)
        *length = static_cast<int32_t>(text.size());
    // The pointer is into the string Text returns by reference; no copy is made.
    return text.c_str();
}

// ---- Memory ------------------------------------------------------------------------------------

void* Alloc(int64_t size) { return H().MemoryPools().Allocate(H().CurrentPool(), size); }
// Frees through the pool table, which refuses pointers that are not live blocks; the result is
// dropped.
void Free(void* block) { H().MemoryPools().Free(block); }

void* Xytrcrt(const char* name, int32_t blockSize, void* parent)
{
    // A null parent means the current pool, not the root.
    Pool* under = parent ? static_cast<Pool*>(parent) : H().CurrentPool();
    return H().MemoryPools().Create(name ? name : "", blockSize, under);
}

void* Wmtpc(void* pool, int64_t size) { return H().MemoryPools().Allocate(static_cast<Pool*>(pool), size); }

int32_t Wmpoold(void* pool)
{
    return H().MemoryPools().Delete(static_cast<Pool*>(pool)) ? ORVIK_RC_OK : ORVIK_RC_INVALID;
}

int32_t Xymheap(void* block) { return H().MemoryPools().Free(block) ? ORVIK_RC_OK : ORVIK_RC_INVALID; }

// ---- Submission and data sets ------------------------------------------------------------------

int32_t Xalinit(void*, void** session) { return H().Db().Begin(session); }
int32_t Xalbufs(void* session, const char* text, int64_t length) { return H().Db().Append(session, text, length); }
int32_t Xalstup(void* session) { return H().Db().SetUp(session); }
int32_t Xalproc(void* session) { return H().Db().Run(session, H().WorkLibrary()); }
int32_t Xalterm(void* session) { return H().Db().End(session); }

// The host's work library, used by the data-set services below.
Work& W() { return H().WorkLibrary(); }

int32_t Xoopen(const char library[8], const char member[32], int32_t mode, void** dataSet, OrvikRecordDesc* desc)
{
    return W().Open(library, member, mode, dataSet, desc);
}
int32_t Xoclose(void* dataSet) { return W().Close(dataSet); }
int32_t Xoinfo(void* dataSet, OrvikDataSetInfo* info) { return W().Info(dataSet, info); }
int32_t Xomsg(void* dataSet, int64_t observations) { return W().Note(dataSet, observations); }
int32_t Xvallvr(void* dataSet, int32_t* count) { return W().VariableCount(dataSet, count); }
int32_t Xvname(void* dataSet, int32_t index, char name[33], int32_t* type, int32_t* length)
{
    return W().VariableName(dataSet, index, name, type, length);
}
int32_t Xvget1c(void* dataSet, int32_t index, char* out, int32_t capacity)
{
    return W().GetText(dataSet, index, out, capacity);
}
int32_t Xvget1f(void* dataSet, int32_t index, double* value) { return W().GetNumber(dataSet, index, value); }
int32_t Xvputi(void* dataSet, int32_t count, void** definitions)
{
    return W().BeginDefinitions(dataSet, count, definitions);
}
int32_t Xvputd(void* definitions, const char* name, int32_t type, int32_t length, int32_t offset)
{
    return W().Define(definitions, name, type, length, offset);
}
int32_t Xvpute(void* definitions) { return W().EndDefinitions(definitions); }
int32_t Xvputt(void* dataSet) { return W().FinishWrites(dataSet); }
int32_t Xyvput(void* dataSet, const void* record) { return W().PutRecord(dataSet, record); }
// Completes the descriptor through a static Work call, without the running host.
int32_t Xofprc(OrvikRecordDesc* desc, int32_t code) { return Work::Complete(desc, code); }

// ---- External files ----------------------------------------------------------------------------

int32_t Wxasgn(char fileref[8], const char device[8], const char* path, int32_t length)
{
    // Wxasgn and Xxrasgn differ only in the flag they pass to Assign.
    return H().FileTable().Assign(fileref, device, path, length, true);
}
int32_t Xxrasgn(char fileref[8], const char device[8], const char* path, int32_t length)
{
    return H().FileTable().Assign(fileref, device, path, length, false);
}
int32_t Xxropen(const char fileref[8], int32_t mode, const int32_t[4], OrvikHostFile** file)
{
    return H().FileTable().Open(fileref, mode, file);
}
int32_t Xxrexsp(const char fileref[8]) { return H().FileTable().Exists(fileref); }
int32_t Xxrdasg(const char fileref[8]) { return H().FileTable().Deassign(fileref); }
// The engine closes its trace and benchmark files when their loggers end, which can be at the
// process's exit, after the host has closed every file it opened.
int32_t Xxclose(OrvikHostFile* file) { return Host::Current() ? H().FileTable().Close(file) : ORVIK_RC_INVALID; }
// Guarded for the same reason as Xxclose.
int32_t Xxflush(OrvikHostFile* file) { return Host::Current() ? H().FileTable().Flush(file) : ORVIK_RC_INVALID; }
int32_t Wxremov(const char* path, int32_t length) { return H().FileTable().Remove(path, length); }

// ---- Operating system --------------------------------------------------------------------------

int32_t Getenv(const char* name, char* out, int32_t capacity, int32_t* length)
{
    // The length is reset first, so it reads 0 on any failure.
    if (length)
        *length = 0;
    if (!name || !out || capacity <= 0)
        return ORVIK_RC_INVALID;
    const char* value = std::getenv(name);
    // A missing variable still writes an empty text and returns ORVIK_RC_NOT_FOUND. A long value
    // is truncated, and length gives the bytes copied, not the full size.
    const int32_t copied = CopyOut(value ? value : "", out, capacity);
    if (length)
        *length = copied;
    return value ? ORVIK_RC_OK : ORVIK_RC_NOT_FOUND;
}

int32_t Wzoscmd(const char* command, int32_t length)
{
    // Commands run only when the host allows them; otherwise ORVIK_RC_UNSUPPORTED comes back
    // before any argument is checked.
    if (!H().AllowOsCommands())
        return ORVIK_RC_UNSUPPORTED;
    if (!command || length <= 0)
        return ORVIK_RC_INVALID;
    // The length bounds the command, so it need not be terminated; a NUL inside it ends the
    // command that std::system sees.
    const std::string text(command, static_cast<size_t>(length));
    const int status = std::system(text.c_str());
    // A shell that could not start, or a command ended by a signal, gives ORVIK_RC_COMMAND_FAILED;
    // otherwise the command's own exit status comes back.
    if (status == -1 || !WIFEXITED(status))
        return ORVIK_RC_COMMAND_FAILED;
    return WEXITSTATUS(status);
}

double Wzdttme()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds since 1970 shifted by the local offset from UTC, so the value reads as local wall
    // time: at an offset of +3600 it is one hour more than the UTC count.
    return static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
}

int64_t Zjuldat(double datetime)
{
    constexpr int64_t kJulianDayOf1970 = 2440588;
    // floor keeps times before 1970 on the right day: 0 gives 2440588, and -1 second gives day -1,
    // so 2440587.
    return static_cast<int64_t>(std::floor(datetime / 86400.0)) + kJulianDayOf1970;
}

int32_t Wzuuicr(uint8_t uuid[16])
{
    if (!uuid)
        return ORVIK_RC_INVALID;
    std::random_device device;
    // Four 32-bit words from random_device fill the 16 bytes.
    for (int i = 0; i < 16; i += 4) {
        const uint32_t word = device();
        std::memcpy(uuid + i, &word, 4);
    }
    // Sets the version nibble to 4 and the variant bits to the RFC 4122 variant, as random UUIDs
    // carry.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
    return ORVIK_RC_OK;
}

int32_t Wzuuits(const uint8_t uuid[16], char* out, int32_t capacity)
{
    // 37 bytes hold 32 hex digits, 4 dashes and the terminator.
    if (!uuid || !out || capacity < 37)
        return ORVIK_RC_INVALID;
    char* p = out;
    for (int i = 0; i < 16; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        // Each byte writes two digits. The size of 3 leaves snprintf room for its terminator,
        // which the next write or the final NUL overwrites.
        p += std::snprintf(p, 3, "%02x", uuid[i]);
    }
    *p = '\0';
    return ORVIK_RC_OK;
}

int32_t Zparmn(const char* list, int64_t length)
{
    int32_t count = 0;
    // Counts the NULs within length bytes: "a\0b\0" with length 4 gives 2.
    for (int64_t i = 0; list && i < length; ++i) {
        if (list[i] == '\0')
            ++count;
    }
    return count;
}

std::string_view Blanked(const char* text, int64_t length)
{
    // A null text or a non-positive length gives an empty view.
    std::string_view view(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ')
        view.remove_suffix(1);
    // One leading plus is dropped because from_chars does not accept a sign of +. "+-5" keeps its
    // plus and fails to parse, and a lone "+" stays and fails too.
    if (view.size() > 1 && view.front() == '+' && view[1] != '-')
        view.remove_prefix(1);
    return view;
}

int32_t Wzrlchr(const char* text, int32_t length, int64_t* value)
{
    const std::string_view view = Blanked(text, length);
    long long number = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), number);
    // The whole trimmed text must be the number: " 42 " gives 42, while "4 2" and "" fail. A null
    // value fails as well, after parsing.
    if (view.empty() || ec != std::errc() || end != view.data() + view.size() || !value)
        return ORVIK_RC_INVALID;
    *value = number;
    return ORVIK_RC_OK;
}

// The code is recorded with the host as the step's code.
void Xexit(int32_t code) { H().RecordStepCode(code); }

// ---- Extension handle --------------------------------------------------------------------------

OrvikModule* LoadModule(const wchar_t* name, int32_t length, int32_t, int32_t)
{
    const std::string narrow = Narrow(name, length);
    std::string error;
    OrvikModule* module = H().ModuleTable().Load(narrow, error);
    // A failed load posts message 18 of the parser catalogue with the name and the reason, then
    // returns null.
    if (!module)
        H().PostMessage(ORVIK_CATALOGUE_PARSER, 18, {narrow, error});
    return module;
}

OrvikModule* LoadExtension(const wchar_t* name, int32_t length, int32_t)
{
    const std::string narrow = Narrow(name, length);
    std::string error;
    OrvikModule* module = H().ModuleTable().LoadExtension(narrow, error);
    if (!module)
        H().PostMessage(ORVIK_CATALOGUE_PARSER, 18, {narrow, error});
    return module;
}

int32_t RegistryGet(const wchar_t* key, int32_t keyLength, wchar_t* value, int32_t capacity, int32_t* length)
{
    // The length is 0 on every failure. On success it is the full size of the value, even when the
    // copy is truncated.
    if (length)
        *length = 0;
    if (!key || keyLength <= 0)
        return ORVIK_RC_INVALID;
    const auto& registry = H().Registry();
    const auto found = registry.find(std::wstring(key, static_cast<size_t>(keyLength)));
    // An unknown key leaves an empty text when there is room for one.
    if (found == registry.end()) {
        if (value && capacity > 0)
            value[0] = L'\0';
        return ORVIK_RC_NOT_FOUND;
    }
    if (length)
        *length = static_cast<int32_t>(found->second.size());
    if (value && capacity > 0) {
        // Truncates to capacity - 1 wide characters and terminates.
        const size_t n = std::min(found->second.size(), static_cast<size_t>(capacity - 1));
        std::wmemcpy(value, found->second.data(), n);
        value[n] = L'\0';
    }
    return ORVIK_RC_OK;
}

int32_t RegistrySet(const wchar_t* key, int32_t keyLength, const wchar_t* value, int32_t length)
{
    // A null value is allowed only with length 0, which stores an empty value; an existing key is
    // overwritten.
    if (!key || keyLength <= 0 || length < 0 || (!value && length > 0))
        return ORVIK_RC_INVALID;
    H().Registry()[std::wstring(key, static_cast<size_t>(keyLength))] =
        std::wstring(value ? value : L"", static_cast<size_t>(length));
    return ORVIK_RC_OK;
}

// The table has static storage, so the pointer HostRegistry returns stays valid for the whole
// process.
const OrvikRegistry kRegistry = {&RegistryGet, &RegistrySet};

const OrvikRegistry* HostRegistry() { return &kRegistry; }

// Encoding names match ignoring case, so "utf-8" is accepted.
bool SameEncoding(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

int32_t ClassifyUtf8(int32_t charClass, const char* text, int64_t length)
{
    // Only the printable class is known, and any other class gives -1; a null or empty text counts
    // as printable.
    if (charClass != ORVIK_CLASS_PRINTABLE)
        return -1;
    if (!text || length <= 0)
        return 1;
    return IsPrintableUtf8(std::string_view(text, static_cast<size_t>(length))) ? 1 : 0;
}

OrvikClassifyFn CharClasses(const char* encoding)
{
    return SameEncoding(encoding, "UTF-8") ? &ClassifyUtf8 : nullptr;
}

// Only UTF-8 and UTF-32 pairs have converters; any other pair gives null.
OrvikTranscodeFn Transcoder(const char* from, const char* to)
{
    if (SameEncoding(from, "UTF-8") && SameEncoding(to, "UTF-32"))
        return &Utf8ToUtf32;
    if (SameEncoding(from, "UTF-32") && SameEncoding(to, "UTF-8"))
        return &Utf32ToUtf8;
    if (SameEncoding(from, "UTF-8") && SameEncoding(to, "UTF-8"))
        return &Utf8ToUtf8;
    return nullptr;
}

int32_t TextToNumber(const char* text, int64_t length, double* value)
{
    const std::string_view view = Blanked(text, length);
    double number = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), number);
    // Same rules as Wzrlchr but for doubles, and infinities and NaN are refused as well, so "inf"
    // parses but is rejected.
    if (view.empty() || ec != std::errc() || end != view.data() + view.size() || !std::isfinite(number) || !value)
        return ORVIK_RC_INVALID;
    *value = number;
    return ORVIK_RC_OK;
}

} // namespace

void Host::BuildBlock()
{
    // The block points at m_extension and m_locale, which are members of this host, so the tables
    // handed to modules live as long as the host does.
    m_extension.version = ORVIK_EXTENSION_VERSION;
    m_extension.loadModule = &LoadModule;
    m_extension.loadExtension = &LoadExtension;
    m_extension.registry = &HostRegistry;
    m_extension.charClasses = &CharClasses;
    m_extension.transcoder = &Transcoder;
    m_extension.textToNumber = &TextToNumber;

    // The session encoding is UTF-8, so both conversions between session text and UTF-8 are plain
    // UTF-8 copies.
    m_locale.encoding = "UTF-8";
    m_locale.sessionToWide = &Utf8ToUtf32;
    m_locale.wideToSession = &Utf32ToUtf8;
    m_locale.sessionToUtf8 = &Utf8ToUtf8;
    m_locale.utf8ToSession = &Utf8ToUtf8;

    OrvikHostBlock& b = m_block;
    b.version = ORVIK_HOST_BLOCK_VERSION;
    // size records the block size this host was built with.
    b.size = sizeof(OrvikHostBlock);
    // No procedure slot is set here.
    b.procedureSlot = nullptr;
    b.extension = &m_extension;
    b.locale = &m_locale;
    b.parser = {&Xsproc, &Xtanch, &Vir2g};
    b.macro = {&Xalanch, &Xjsympn, &Xjsymgn, &Xjsymgc, &Xjsymfr};
    b.log = {&Xpmlog, &Xpmstr, &Xpslog, &Xpsnlog, &Xpsprn, &Xpslstr, &Xprlstr,
             &Xprrlog, &Xpopen, &Xpoutl, &Xpprnl, &Xplogl, &Xpmsgl, &Xpselec};
    b.session = {&Xoptcgt, &Wkread};
    b.memory = {&Alloc, &Free, &Xytrcrt, &Wmtpc, &Wmpoold, &Xymheap};
    b.submit = {&Xalinit, &Xalbufs, &Xalstup, &Xalproc, &Xalterm};
    b.dataSet = {&Xoopen,  &Xoclose, &Xoinfo, &Xomsg,  &Xvallvr, &Xvname, &Xvget1c,
                 &Xvget1f, &Xvputi,  &Xvputd, &Xvpute, &Xvputt,  &Xyvput, &Xofprc};
    b.file = {&Wxasgn, &Xxrasgn, &Xxropen, &Xxrexsp, &Xxrdasg, &Xxclose, &Xxflush, &Wxremov};
    // Getenv fills two slots of the system table.
    b.system = {&Getenv, &Wzoscmd, &Wzdttme, &Zjuldat, &Wzuuicr,
                &Wzuuits, &Zparmn, &Wzrlchr, &Getenv, &Xexit};
}

} // namespace orvik::host

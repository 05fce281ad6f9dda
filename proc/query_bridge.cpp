/*
 * Runs the QUERY statement through a Java bridge, and starts Java for it and for the installation
 * check. StartJava loads the Java extension once per state. It starts a machine through jstartJVM
 * with the extension's own option followed by the step's options, then attaches the thread and
 * snaps the console so that later output starts empty. Contributions starts Java when it is first
 * needed and hands the print record's statement to a QueryRun. QueryRun sets the bridge's
 * location, turns the login, query and model texts into Java Strings and calls doQuery. It writes
 * each result row's texts and a cost into an output data set, then closes that data set and copies
 * the console into the host log. Texts cross between the session and Java through the state's
 * transcoders.
 */
#include "proc/query_bridge.h"

#include "abi/utf8.h"
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/java_options.h"
#include "proc/statement_slots.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace proc {
namespace {

// Messages of the procedure's catalogue.
enum QueryMessage : int {
    // Post sends these numbers to the procedure catalogue, which holds their texts; the enum only
    // names them.
    kMsgJavaNotStarted = 18,
    kMsgExtensionMissing = 19,
    kMsgExtensionNotLoaded = 20,
    kMsgVmNotCreated = 21,
    kMsgExtensionAbsent = 22,
    kMsgNoBridgeClass = 23,
    kMsgNoSetQueryLocInfo = 24,
    kMsgHostString = 25,
    kMsgPortString = 26,
    kMsgSetQueryLocInfo = 27,
    kMsgNoDoQuery = 28,
    kMsgConnectionString = 30,
    kMsgQueryString = 31,
    kMsgDriverString = 32,
    kMsgUserString = 33,
    kMsgPasswordString = 34,
    kMsgModelString = 35,
    kMsgPeriodString = 36,
    kMsgScenarioString = 37,
    kMsgQueryThrew = 38,
    kMsgQueryFailed = 39,
    kMsgNoRows = 40,
    kMsgNoGetReport = 41,
    kMsgReport = 42,
    kMsgColumns = 43,
    kMsgRowCount = 45,
    kMsgRowCountThrew = 46,
    kMsgOutputNotOpened = 47,
    kMsgNoGetDimcost = 48,
    kMsgNoLocalRoom = 49,
    kMsgNoResults = 50,
    kMsgRow = 51,
    kMsgValue = 52,
    kMsgRecordNotWritten = 53,
    kMsgRecordNotAdded = 54,
    kMsgTranscoder = 56,
    kMsgCheckAnswers = 71,
    kMsgCheckNoAnswer = 72,
    kMsgCheckNoMethod = 73,
    kMsgCheckNoClass = 74,
    kMsgCheckNoJava = 75,
};

// The empty wide literal joined to the macro makes the name a wide string, so Length can count its
// characters for loadExtension.
constexpr wchar_t kExtensionName[] = L"" ORVIK_JAVA_EXTENSION_NAME;
constexpr char kDriverClass[] = "com.microsoft.sqlserver.jdbc.SQLServerDriver";
// DISPLAY is read from the host's settings; the two wide keys are registry entries that
// jsetDisplay reads and writes.
constexpr char kDisplaySetting[] = "DISPLAY";
constexpr wchar_t kDisplayKey[] = L"OSENV.DISPLAY";
constexpr wchar_t kAltDisplayKey[] = L"OSENV.ORVIK_ALT_DISPLAY";
constexpr int kDisplayCapacity = 1024;
// The pool exists only inside jstartJVM, which holds the copied options there while the machine is
// created.
constexpr char kJvmPoolName[] = "_jvmargs";
constexpr int kJvmPoolBlockSize = 4096;
// A library name is blank-padded into this many characters; OpenOutput refuses a longer one
// instead of cutting it.
constexpr int kLibraryWidth = 8;

template <size_t N>
constexpr int32_t Length(const wchar_t (&)[N])
{
    // N counts the terminator, so the result is the character count: for L"OSENV.DISPLAY" N is 14
    // and Length gives 13.
    return static_cast<int32_t>(N - 1);
}

// The overload without text passes an empty format; the one with text passes it as a single "s"
// argument, so percent signs in it are never read as directives.
void Post(int number) { HostBlock()->log.xpmlog(ORVIK_CATALOGUE_PROCEDURE, number, ""); }

void Post(int number, const std::string& text)
{
    HostBlock()->log.xpmlog(ORVIK_CATALOGUE_PROCEDURE, number, "s", text.c_str());
}

// ---- Texts between the session and Java ----------------------------------------------------------

// Converts with a transcoder into at most `capacity` bytes (whole characters); a failed
// conversion posts message 56 and keeps what came before the failure. No transcoder copies.
std::string Transcode(OrvikTranscodeFn transcoder, std::string_view text, size_t capacity)
{
    // With no transcoder the text is copied unchanged, cut to at most capacity bytes without
    // splitting a character.
    if (!transcoder) {
        // Cut on a character boundary of UTF-8, the host's session encoding.
        return std::string(text.substr(0, orvik_utf8_head(text.data(), text.size(), capacity)));
    }
    // The buffer is sized to the capacity before the call. The reported count is clamped into
    // 0..capacity, so a negative or oversized count cannot make resize grow past what was written.
    std::string out(capacity, '\0');
    int64_t written = 0;
    const int32_t code = transcoder(text.data(), static_cast<int64_t>(text.size()), out.data(),
                                    static_cast<int64_t>(capacity), &written);
    out.resize(static_cast<size_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(capacity))));
    if (code != ORVIK_RC_OK)
        Post(kMsgTranscoder);
    return out;
}

// Room for any text converted whole: four bytes per byte at most.
size_t WholeRoom(std::string_view text) { return text.size() * 4 + 4; }

// Text going to Java gets WholeRoom, so it is never cut: a 10-byte session text gets 44 bytes of
// room.
std::string ToJavaText(std::string_view session) { return Transcode(State()->sessionToUtf8, session, WholeRoom(session)); }

// Text coming from Java is cut to a capacity the caller chooses, such as a column slot's width.
std::string FromJavaText(std::string_view utf8, size_t capacity)
{
    return Transcode(State()->utf8ToSession, utf8, capacity);
}

// The terminated text of a fixed field.
std::string_view FieldText(const char* field, size_t width) { return std::string_view(field, strnlen(field, width)); }

// ---- The native interface ------------------------------------------------------------------------

// Local references deleted when the holder ends.
class LocalRefs {
public:
    // Every non-null reference passed to Keep is deleted once when the holder ends. Copying is
    // forbidden so that two holders cannot delete the same reference.
    explicit LocalRefs(OrvikJavaEnv* env) : m_env(env) {}
    ~LocalRefs()
    {
        for (OrvikJavaObject ref : m_refs)
            (*m_env)->deleteLocalRef(m_env, ref);
    }
    LocalRefs(const LocalRefs&) = delete;
    LocalRefs& operator=(const LocalRefs&) = delete;

    // Returns its argument, so a call can be wrapped inline. A null is returned but not recorded.
    OrvikJavaObject Keep(OrvikJavaObject ref)
    {
        if (ref)
            m_refs.push_back(ref);
        return ref;
    }

private:
    OrvikJavaEnv* m_env;
    std::vector<OrvikJavaObject> m_refs;
};

bool ExceptionPending(OrvikJavaEnv* env)
{
    // The throwable returned is a new local reference and is deleted at once; the exception itself
    // stays pending, and the caller must still describe or clear it.
    OrvikJavaThrowable thrown = (*env)->exceptionOccurred(env);
    if (!thrown)
        return false;
    (*env)->deleteLocalRef(env, thrown);
    return true;
}

// Describes the pending exception, when there is one; true when there was.
bool DescribePending(OrvikJavaEnv* env)
{
    // Only when an exception is pending is exceptionDescribe called, so the function can be used
    // freely after any call.
    if (!ExceptionPending(env))
        return false;
    (*env)->exceptionDescribe(env);
    return true;
}

void ClearPending(OrvikJavaEnv* env)
{
    // Used where a failure is expected and must not reach the next Java call, such as a missing
    // optional method.
    if (ExceptionPending(env))
        (*env)->exceptionClear(env);
}

// The session text of a String, converted into at most `capacity` bytes (0: whole); false
// for a null reference or when its bytes cannot be had.
bool StringText(OrvikJavaEnv* env, OrvikJavaString text, size_t capacity, std::string& out)
{
    // The output is cleared first, so a false return always leaves it empty.
    out.clear();
    if (!text)
        return false;
    const char* chars = (*env)->getStringUtfChars(env, text, nullptr);
    if (!chars)
        return false;
    // The length comes from getStringUtfLength rather than a terminator search; a negative length
    // counts as 0.
    const std::string_view utf8(chars, static_cast<size_t>(std::max((*env)->getStringUtfLength(env, text), 0)));
    // A capacity of 0 means the whole text: the room becomes four bytes per byte plus four.
    out = FromJavaText(utf8, capacity > 0 ? capacity : WholeRoom(utf8));
    (*env)->releaseStringUtfChars(env, text, chars);
    return true;
}

// One console line into the host log: only a directive goes as a format.
void WriteConsoleLine(const std::string& line)
{
    const OrvikLogServices& log = HostBlock()->log;
    // A line starting with a carriage return is dropped. A log directive is passed as the format
    // itself. A tab-led line is written with five blanks in place of the tab. Any other line goes
    // through "%s" so its percent signs stay text.
    if (!line.empty() && line[0] == '\r')
        return;
    if (orvik_is_log_directive(line.c_str()))
        log.xpsnlog(line.c_str());
    else if (!line.empty() && line[0] == '\t')
        log.xpsnlog("     %s", line.c_str() + 1);
    else
        log.xpsnlog("%s", line.c_str());
}

// The bytes of a byte array.
std::string ByteText(OrvikJavaEnv* env, OrvikJavaArray array)
{
    const int32_t length = (*env)->getArrayLength(env, array);
    // An empty or negative-length array gives an empty text without asking for its elements.
    if (length <= 0)
        return std::string();
    int8_t* bytes = (*env)->getByteArrayElements(env, array, nullptr);
    if (!bytes)
        return std::string();
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    (*env)->releaseByteArrayElements(env, array, bytes, 0);
    return text;
}

// What the console collected since the last snap (null when it cannot be had; the pending
// exception is then cleared), and the console class.
OrvikJavaArray SnapConsole(OrvikJavaEnv* env, LocalRefs& refs, OrvikJavaClass& console)
{
    // Both the console class and the snapped array are kept in the caller's holder, so they stay
    // usable until that holder ends. The class is handed back for getSeparationChars.
    console = refs.Keep((*env)->findClass(env, ORVIK_JAVA_CONSOLE_CLASS));
    OrvikJavaMethod snap = console ? (*env)->getStaticMethodId(env, console, "snapLog", ORVIK_JAVA_SIG_SNAP_LOG)
                                   : nullptr;
    OrvikJavaArray bytes = snap ? refs.Keep((*env)->callStaticObjectMethod(env, console, snap, nullptr)) : nullptr;
    // A missing class or method, or a pending exception, gives null, and the exception is cleared
    // so the caller's next Java call starts clean.
    if (!bytes || ExceptionPending(env)) {
        ClearPending(env);
        return nullptr;
    }
    return bytes;
}

// ---- Starting Java ---------------------------------------------------------------------------------

// Steps 1 to 5 of the start; `query` adds message 18 to the failures of QUERY.
int StartJava(bool query)
{
    ProcState* state = State();
    // The extension object is made once and kept in the state; later starts skip loading.
    if (!state->javaExtension) {
        const OrvikExtensionHandle* handle = Exported_QuixHandle;
        OrvikModule* module = handle && handle->loadExtension
                                  ? handle->loadExtension(kExtensionName, Length(kExtensionName), 0)
                                  : nullptr;
        state->javaExtension = module && module->createObject ? module->createObject(module) : nullptr;
        if (!state->javaExtension) {
            Post(kMsgExtensionNotLoaded);
            // Message 18 follows the specific failure only for QUERY. InitJava and the
            // installation check leave it out.
            if (query)
                Post(kMsgJavaNotStarted);
            return kJavaNoExtension;
        }
    }
    auto* extension = static_cast<OrvikJavaExtension*>(state->javaExtension);
    int32_t count = 0;
    extension->optionCount(extension, &count);
    // The count starts at the step's option count and grows by one when the extension supplies its
    // own option, which is placed before the step's options.
    count = state->jvmOptionCount;
    std::vector<const char*> options;
    if (const char* own = extension->optionText(extension)) {
        options.push_back(own);
        ++count;
    }
    for (int32_t i = 0; i < state->jvmOptionCount; ++i)
        options.push_back(state->jvmOptions[i]);

    OrvikJavaVm* vm = jstartJVM(extension, count, options.data());
    if (!vm) {
        Post(kMsgVmNotCreated);
        if (query)
            Post(kMsgJavaNotStarted);
        return kJavaNoVm;
    }

    OrvikJavaEnv* env = nullptr;
    // When the thread cannot be attached, the environment is cleared, so Contributions later finds
    // no environment and posts message 18.
    if ((*vm)->attachCurrentThread(vm, &env, nullptr) != ORVIK_JAVA_OK || !env) {
        state->javaEnvironment = nullptr;
        if (query)
            Post(kMsgJavaNotStarted);
        return kJavaNoEnvironment;
    }
    state->javaEnvironment = env;
    // setStdOut snaps the console and drops what it collected, so the first restoreStdout shows
    // only output produced after the start.
    setStdErr(env);
    setStdIn(env);
    setStdOut(env);
    return kJavaStarted;
}

// ---- The output data set -----------------------------------------------------------------------------

struct OutputName {
    // These defaults hold whenever OUT= is absent or empty, or names no library.
    std::string library = kQueryOutputLibrary;
    std::string member = kQueryOutputMember;
    std::string options;  // the data set options, parenthesised, as written
};

std::string Trimmed(std::string_view text)
{
    // Only blanks are trimmed, not tabs: "  a b " becomes "a b", and a text of blanks alone
    // becomes empty.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// OUT=library.member(options) or OUT=member(options); the library defaults to WORK.
OutputName ParseOutput(const OrvikValueSlot& slot)
{
    OutputName out;
    // An absent, null or empty slot leaves all three defaults.
    if (!slot.present || !slot.address || slot.value.length <= 0)
        return out;
    const std::string_view text(static_cast<const char*>(slot.address), static_cast<size_t>(slot.value.length));
    // For "mylib.res (keep=x)" the paren is found at 10, the name trims to "mylib.res" and the
    // options to "(keep=x)". The dot at 5 then gives library "mylib" and member "res". For "res"
    // alone, only the member changes.
    const size_t paren = text.find('(');
    const std::string name = Trimmed(text.substr(0, paren));
    if (paren != std::string_view::npos)
        out.options = Trimmed(text.substr(paren));
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        out.member = name;
    } else {
        out.library = Trimmed(std::string_view(name).substr(0, dot));
        out.member = Trimmed(std::string_view(name).substr(dot + 1));
    }
    return out;
}

// A text blank-padded into a fixed field.
void PadInto(const std::string& text, char* field, size_t width)
{
    // The field gets no terminator. A text longer than the width is cut, though OpenOutput checks
    // both lengths before padding.
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

// ---- One QUERY statement -------------------------------------------------------------------------

class QueryRun {
public:
    QueryRun(OrvikJavaEnv* env, ProcState& state, const OrvikStatementRecord& statement)
        : m_env(env), m_state(state), m_statement(statement), m_refs(env)
    {
    }
    // The statement's result; whatever ends it closes the output data set and copies the
    // console into the log.
    int Run()
    {
        // Run always closes the data set without the observation note, so a step that fails after
        // OpenOutput still closes it. After WriteRows has closed it, m_dataSet is null and the
        // call does nothing. The console is copied into the log last.
        const int code = Steps();
        CloseOutput(false);
        restoreStdout(m_env);
        return code;
    }

private:
    // A failing step: the pending exception described, then the message; the statement's code.
    int Fail(int message, int code = kQueryBridgeFailed)
    {
        // The exception is described before the message, so Java's description appears in the log
        // above the procedure's message.
        DescribePending(m_env);
        Post(message);
        return code;
    }

    OrvikJavaMethod Method(const char* name, const char* signature)
    {
        // Looks up a static method of m_bridge, so it is only valid after Steps has found the
        // bridge class.
        return (*m_env)->getStaticMethodId(m_env, m_bridge, name, signature);
    }

    // A String for Java of a session text (null for none): false when Java cannot make it.
    bool JavaString(const char* text, size_t length, OrvikJavaString& out)
    {
        // A null text gives a null String and true: an absent connection, user or password reaches
        // doQuery as Java null instead of failing the step.
        out = nullptr;
        if (!text)
            return true;
        const std::string utf8 = ToJavaText(std::string_view(text, length));
        out = m_refs.Keep((*m_env)->newStringUtf(m_env, utf8.c_str()));
        return out != nullptr;
    }
    bool JavaString(const char* text, OrvikJavaString& out)
    {
        return JavaString(text, text ? std::strlen(text) : 0, out);
    }

    // The text of getException for the result; empty when it gives none.
    std::string ExceptionText(OrvikJavaObject result)
    {
        // getException is optional: when its lookup failed, no failure text can be had and the
        // text is empty.
        if (!m_getException)
            return std::string();
        const OrvikJavaValue args[] = {orvik_java_object(result)};
        // The result may itself be null here, when doQuery threw; the bridge is asked with a null
        // argument.
        OrvikJavaString text = m_refs.Keep((*m_env)->callStaticObjectMethod(m_env, m_bridge, m_getException, args));
        DescribePending(m_env);
        std::string out;
        StringText(m_env, text, 0, out);
        return out;
    }

    int Steps();
    int OpenOutput(int32_t columns, OrvikJavaArray names);
    void CloseOutput(bool note);
    int WriteRows(OrvikJavaObject result, int32_t columns, int32_t rows);

    OrvikJavaEnv* m_env;
    ProcState& m_state;
    const OrvikStatementRecord& m_statement;
    LocalRefs m_refs;
    OrvikJavaClass m_bridge = nullptr;
    OrvikJavaMethod m_getException = nullptr;
    void* m_dataSet = nullptr;
    OrvikRecordDesc m_desc{};
    int64_t m_observations = 0;
};

int QueryRun::Steps()
{
    m_bridge = m_refs.Keep((*m_env)->findClass(m_env, ORVIK_JAVA_BRIDGE_CLASS));
    if (!m_bridge)
        return Fail(kMsgNoBridgeClass);
    OrvikJavaMethod setLocation = Method("setQueryLocInfo", ORVIK_JAVA_SIG_SET_QUERY_LOC_INFO);
    if (!setLocation)
        return Fail(kMsgNoSetQueryLocInfo);
    // The host and port go to the bridge before doQuery through setQueryLocInfo. Its int return
    // value is not used: only a pending exception fails the step.
    OrvikJavaString host = nullptr;
    if (!JavaString(m_state.queryHost, host))
        return Fail(kMsgHostString);
    OrvikJavaString port = nullptr;
    if (!JavaString(m_state.queryPort, port))
        return Fail(kMsgPortString);
    const OrvikJavaValue location[] = {orvik_java_object(host), orvik_java_object(port)};
    (*m_env)->callStaticIntMethod(m_env, m_bridge, setLocation, location);
    if (ExceptionPending(m_env))
        return Fail(kMsgSetQueryLocInfo);

    OrvikJavaMethod doQuery = Method("doQuery", ORVIK_JAVA_SIG_DO_QUERY);
    if (!doQuery)
        return Fail(kMsgNoDoQuery);
    m_getException = Method("getException", ORVIK_JAVA_SIG_GET_EXCEPTION);
    // A missing getException only clears the pending lookup exception, so doQuery still runs; its
    // failures are then known only through Java exceptions.
    if (!m_getException)
        ClearPending(m_env);

    const OrvikValueSlot& querySlot = m_statement.slots[kSlotQueryText];
    // An absent query slot gives an empty text; a negative length counts as 0.
    const char* queryText = querySlot.address ? static_cast<const char*>(querySlot.address) : "";
    const size_t queryLength = querySlot.address ? static_cast<size_t>(std::max(querySlot.value.length, 0)) : 0;
    // A user id or password that starts with a blank is none.
    const char* user = m_state.userId[0] == ' ' ? nullptr : m_state.userId;
    const char* password = m_state.password[0] == ' ' ? nullptr : m_state.password;
    OrvikJavaString connection, query, driver, userId, secret, model, period, scenario;
    if (!JavaString(m_state.connection, connection))
        return Fail(kMsgConnectionString);
    if (!JavaString(queryText, queryLength, query))
        return Fail(kMsgQueryString);
    if (!JavaString(kDriverClass, driver))
        return Fail(kMsgDriverString);
    // strnlen is bounded by the field size because a value filling the whole field may carry no
    // terminator.
    if (!JavaString(user, user ? strnlen(user, sizeof m_state.userId) : 0, userId))
        return Fail(kMsgUserString);
    if (!JavaString(password, password ? strnlen(password, sizeof m_state.password) : 0, secret))
        return Fail(kMsgPasswordString);
    // The model, period and scenario fields are read up to their terminator or their full width,
    // whichever comes first.
    const std::string_view modelName = FieldText(m_state.modelName, sizeof m_state.modelName);
    const std::string_view periodName = FieldText(m_state.periodName, sizeof m_state.periodName);
    const std::string_view scenarioName = FieldText(m_state.scenarioName, sizeof m_state.scenarioName);
    if (!JavaString(modelName.data(), modelName.size(), model))
        return Fail(kMsgModelString);
    if (!JavaString(periodName.data(), periodName.size(), period))
        return Fail(kMsgPeriodString);
    if (!JavaString(scenarioName.data(), scenarioName.size(), scenario))
        return Fail(kMsgScenarioString);

    // 1-4: the query, its failure, its emptiness, its report.
    const OrvikJavaValue queryArgs[] = {orvik_java_object(connection), orvik_java_object(driver), orvik_java_object(userId), orvik_java_object(secret),
                                        orvik_java_object(query),      orvik_java_object(model),  orvik_java_object(period), orvik_java_object(scenario)};
    // The argument order must match the doQuery signature: connection, driver, user, password,
    // query, model, period, scenario.
    OrvikJavaObject result = m_refs.Keep((*m_env)->callStaticObjectMethod(m_env, m_bridge, doQuery, queryArgs));
    // A thrown exception is described first; then message 38 carries whatever getException reports
    // for the result.
    if (DescribePending(m_env)) {
        Post(kMsgQueryThrew, ExceptionText(result));
        return kQueryFailed;
    }
    // doQuery can also fail without throwing; getException's text is then the only sign, and it
    // ends the statement with message 39.
    if (const std::string failure = ExceptionText(result); !failure.empty()) {
        Post(kMsgQueryFailed, failure);
        return kQueryFailed;
    }
    // A null result with no failure text means no rows: message 40 and code 0, and no data set is
    // opened.
    if (!result) {
        Post(kMsgNoRows);
        return 0;
    }
    const OrvikJavaValue resultArg[] = {orvik_java_object(result)};
    OrvikJavaMethod getReport = Method("getReport", ORVIK_JAVA_SIG_GET_REPORT);
    if (!getReport)
        return Fail(kMsgNoGetReport);
    (*m_env)->callStaticIntMethod(m_env, m_bridge, getReport, resultArg);
    // When getReport throws, message 39 is posted with the failure text and then message 42
    // through Fail, with the query-failed code.
    if (DescribePending(m_env)) {
        Post(kMsgQueryFailed, ExceptionText(result));
        return Fail(kMsgReport, kQueryFailed);
    }

    // 5: the columns and the row count.
    OrvikJavaMethod getColumns = Method("getColumns", ORVIK_JAVA_SIG_GET_COLUMNS);
    // A missing getColumns or a failed call gives null names, and the statement fails with message
    // 43.
    OrvikJavaArray names = getColumns ? m_refs.Keep((*m_env)->callStaticObjectMethod(m_env, m_bridge, getColumns,
                                                                                     resultArg))
                                      : nullptr;
    if (!names || ExceptionPending(m_env))
        return Fail(kMsgColumns);
    const int32_t columns = (*m_env)->getArrayLength(m_env, names);
    OrvikJavaMethod getRows = Method("getNumofRows", ORVIK_JAVA_SIG_GET_NUM_OF_ROWS);
    if (!getRows)
        return Fail(kMsgRowCount);
    const int32_t rows = (*m_env)->callStaticIntMethod(m_env, m_bridge, getRows, resultArg);
    if (ExceptionPending(m_env))
        return Fail(kMsgRowCountThrew);
    // Zero or negative rows end the statement successfully without creating the output data set.
    if (rows <= 0) {
        Post(kMsgNoRows);
        return 0;
    }

    // 6: the output data set.
    if (const int code = OpenOutput(columns, names))
        return code;

    // 7-9: the rows.
    return WriteRows(result, columns, rows);
}

int QueryRun::OpenOutput(int32_t columns, OrvikJavaArray names)
{
    const OrvikDataSetServices& ds = HostBlock()->dataSet;
    const OrvikLogServices& log = HostBlock()->log;
    const OutputName out = ParseOutput(m_statement.slots[kSlotQueryOut]);
    if (!out.options.empty())
        log.xpslog("NOTE: The data set options %s of the query's output data set are ignored.", out.options.c_str());
    // Library and member are checked before padding, so a long name is refused rather than cut
    // into a different name.
    if (out.library.size() > kLibraryWidth || out.member.size() > ORVIK_MEMBER_NAME_MAX) {
        log.xprrlog(ORVIK_RC_INVALID);
        Post(kMsgOutputNotOpened);
        return kQueryOutputNotOpened;
    }
    char library[kLibraryWidth];
    char member[ORVIK_MEMBER_NAME_MAX];
    PadInto(out.library, library, sizeof library);
    PadInto(out.member, member, sizeof member);
    // Any nonzero code is a failure; m_dataSet is reset so that CloseOutput does nothing.
    if (const int32_t code = ds.xoopen(library, member, ORVIK_OPEN_OUTPUT, &m_dataSet, &m_desc)) {
        m_dataSet = nullptr;
        log.xprrlog(code);
        Post(kMsgOutputNotOpened);
        return kQueryOutputNotOpened;
    }

    void* definitions = nullptr;
    // One variable per column plus one for the cost, hence columns + 1 definitions.
    if (const int32_t code = ds.xvputi(m_dataSet, columns + 1, &definitions)) {
        log.xprrlog(code);
        return code;
    }
    // Column k is a text variable kQueryTextSlot wide at offset k times kQueryTextSlot: the third
    // column (k = 2) starts at 2 × kQueryTextSlot. This matches the record WriteRows builds.
    for (int32_t k = 0; k < columns; ++k) {
        OrvikJavaString name = (*m_env)->getObjectArrayElement(m_env, names, k);
        std::string text;
        // A column name is cut to the member-name width; a null element gives an empty name.
        StringText(m_env, name, ORVIK_MEMBER_NAME_MAX, text);
        // The element is deleted at once instead of kept, so the holder does not grow with the
        // number of columns.
        if (name)
            (*m_env)->deleteLocalRef(m_env, name);
        DescribePending(m_env);
        if (const int32_t code = ds.xvputd(definitions, text.c_str(), ORVIK_VARIABLE_TEXT, kQueryTextSlot,
                                           k * kQueryTextSlot)) {
            log.xprrlog(code);
            return kQueryVariableNotDefined;
        }
    }
    // The cost variable sits right after the last text slot and is a double, matching costAt in
    // WriteRows.
    if (const int32_t code = ds.xvputd(definitions, kQueryCostVariable, ORVIK_VARIABLE_NUMBER, sizeof(double),
                                       columns * kQueryTextSlot)) {
        log.xprrlog(code);
        return kQueryVariableNotDefined;
    }
    if (const int32_t code = ds.xvpute(definitions)) {
        log.xprrlog(code);
        return code;
    }
    return 0;
}

void QueryRun::CloseOutput(bool note)
{
    // Does nothing when the data set was never opened or is already closed, so Run and WriteRows
    // can both call it.
    if (!m_dataSet)
        return;
    const OrvikDataSetServices& ds = HostBlock()->dataSet;
    // The observation note is posted only when asked for, which WriteRows does after its rows.
    if (note)
        ds.xomsg(m_dataSet, m_observations);
    // m_dataSet is cleared before the close, so even a failing close is never attempted twice.
    void* dataSet = m_dataSet;
    m_dataSet = nullptr;
    if (const int32_t code = ds.xoclose(dataSet))
        HostBlock()->log.xprrlog(code);
}

int QueryRun::WriteRows(OrvikJavaObject result, int32_t columns, int32_t rows)
{
    OrvikJavaMethod getCost = Method("getDimcost", ORVIK_JAVA_SIG_GET_DIMCOST);
    if (!getCost)
        return Fail(kMsgNoGetDimcost);
    OrvikJavaMethod getResults = Method("getresults", ORVIK_JAVA_SIG_GET_RESULTS);
    if (!getResults)
        return Fail(kMsgNoResults);
    // Failing to reserve local room only posts message 49; the rows are still read.
    if ((*m_env)->ensureLocalCapacity(m_env, kQueryLocalCapacity) != ORVIK_JAVA_OK) {
        DescribePending(m_env);
        Post(kMsgNoLocalRoom);
    }
    const OrvikJavaValue resultArg[] = {orvik_java_object(result)};
    OrvikJavaArray texts = m_refs.Keep((*m_env)->callStaticObjectMethod(m_env, m_bridge, getResults, resultArg));
    // Without the result texts, no rows can be written: message 50 with the rows-lost code. The
    // data set is left for Run to close.
    if (!texts || ExceptionPending(m_env))
        return Fail(kMsgNoResults, kQueryRowsLost);

    const OrvikDataSetServices& ds = HostBlock()->dataSet;
    // The record holds the column slots followed by the cost: with 3 columns the cost starts at 3
    // × kQueryTextSlot and the record is that plus sizeof(double) bytes.
    const size_t costAt = static_cast<size_t>(columns) * kQueryTextSlot;
    std::vector<char> record(costAt + sizeof(double));
    int code = 0;
    for (int32_t j = 0; j < rows; ++j) {
        // Each record starts all blanks, so short values and null values stay blank-padded and
        // nothing is left over from the previous row.
        std::memset(record.data(), ' ', record.size());
        // A holder per row deletes that row's references at the end of each pass, so the number of
        // local references does not grow with the row count.
        LocalRefs rowRefs(m_env);
        OrvikJavaArray row = rowRefs.Keep((*m_env)->getObjectArrayElement(m_env, texts, j));
        // A row that cannot be read stops the loop. Records already added are kept, and the data
        // set is closed with its note.
        if (DescribePending(m_env) || !row) {
            Post(kMsgRow);
            code = kQueryRowsLost;
            break;
        }
        // Only as many values as the result has columns: the record has no room for more.
        const int32_t values = std::min((*m_env)->getArrayLength(m_env, row), columns);
        for (int32_t k = 0; k < values; ++k) {
            OrvikJavaString value = rowRefs.Keep((*m_env)->getObjectArrayElement(m_env, row, k));
            if (!value) {
                DescribePending(m_env);
                continue; // a null value stays blank
            }
            std::string text;
            // The value is cut to kQueryTextSlot bytes, so the copy stays inside its slot. The
            // early return leaves closing to Run, without the note.
            if (!StringText(m_env, value, kQueryTextSlot, text)) {
                Post(kMsgValue);
                return kQueryRowsLost;
            }
            std::memcpy(record.data() + static_cast<size_t>(k) * kQueryTextSlot, text.data(), text.size());
        }
        const OrvikJavaValue costArgs[] = {orvik_java_object(result), orvik_java_int(j)};
        // The cost is asked per row index j of the same result.
        const double cost = (*m_env)->callStaticDoubleMethod(m_env, m_bridge, getCost, costArgs);
        if (DescribePending(m_env)) {
            code = kQueryRowsLost;
            break;
        }
        std::memcpy(record.data() + costAt, &cost, sizeof cost);
        if (ds.xyvput(m_dataSet, record.data()) != ORVIK_RC_OK) {
            Post(kMsgRecordNotWritten);
            code = kQueryRowsLost;
            continue; // adding now would add the previous record again
        }
        // An observation is counted only when both the put and the add succeed; a failed add posts
        // 54 and the loop goes on.
        if (m_desc.add(&m_desc) != ORVIK_RC_OK) {
            Post(kMsgRecordNotAdded);
            code = kQueryRowsLost;
        } else {
            ++m_observations;
        }
    }
    // Closing here posts the note with the number of observations added.
    CloseOutput(true);
    return code;
}

} // namespace

// ---- Entry points ------------------------------------------------------------------------------------

int InitJava() { return StartJava(false); }

OrvikJavaVm* jstartJVM(OrvikJavaExtension* extension, int count, const char* const* options)
{
    OrvikHostBlock* host = HostBlock();
    // The option copies live in this pool, which is deleted before returning whether or not a
    // machine was created.
    void* pool = host->memory.xytrcrt(kJvmPoolName, kJvmPoolBlockSize, nullptr);
    if (!pool)
        return nullptr;
    // The options, copied into the pool for the extension.
    char** copies = getArgs(pool, count, options);
    OrvikJavaVm* vm = nullptr;
    if (copies) {
        // The registry's display value is settled just before the machine is created, and only
        // when the option copies were made.
        jsetDisplay();
        if (extension->createVm(extension, count, copies, &vm) != ORVIK_JAVA_OK)
            vm = nullptr;
    }
    host->memory.wmpoold(pool);
    return vm;
}

void setStdErr(OrvikJavaEnv*) {}
void setStdIn(OrvikJavaEnv*) {}
void restoreStderr(OrvikJavaEnv*) {}

void setStdOut(OrvikJavaEnv* env)
{
    // The snapped bytes are dropped: this only empties what the console has collected so far.
    LocalRefs refs(env);
    OrvikJavaClass console = nullptr;
    SnapConsole(env, refs, console);
}

void restoreStdout(OrvikJavaEnv* env)
{
    LocalRefs refs(env);
    OrvikJavaClass console = nullptr;
    // Whatever the console collected since the last snap is written to the host log; nothing
    // happens when it is empty or cannot be had.
    OrvikJavaArray bytes = SnapConsole(env, refs, console);
    const std::string text = bytes ? ByteText(env, bytes) : std::string();
    if (text.empty())
        return;
    OrvikJavaMethod separation =
        (*env)->getStaticMethodId(env, console, "getSeparationChars", ORVIK_JAVA_SIG_GET_SEPARATION_CHARS);
    OrvikJavaArray separatorBytes =
        separation ? refs.Keep((*env)->callStaticObjectMethod(env, console, separation, nullptr)) : nullptr;
    // When the separator cannot be had, the collected text is dropped and the pending exception
    // cleared.
    if (!separation || ExceptionPending(env)) {
        ClearPending(env);
        return;
    }
    std::string separator = ByteText(env, separatorBytes);
    if (separator.empty())
        separator = "\n"; // splitting at an empty separator would never end
    // Complete lines only: bytes after the last separator are not written.
    for (size_t at = 0, end; (end = text.find(separator, at)) != std::string::npos; at = end + separator.size())
        WriteConsoleLine(text.substr(at, end - at));
}

int jsetDisplay()
{
    // Returns 1 when there is no registry. Otherwise it returns 0, or the registry's set code when
    // it writes.
    const OrvikExtensionHandle* handle = Exported_QuixHandle;
    const OrvikRegistry* registry = handle && handle->registry ? handle->registry() : nullptr;
    if (!registry)
        return 1;
    OrvikHostBlock* host = HostBlock();

    // 1: the host's DISPLAY setting, as wide text.
    char display[kDisplayCapacity];
    int32_t displayLength = 0;
    // A return of 0 means the host has a DISPLAY setting.
    const bool hostHas = host->system.wyrcget(kDisplaySetting, display, sizeof display, &displayLength) == 0;
    wchar_t wide[kDisplayCapacity];
    int32_t wideLength = 0;
    if (hostHas && displayLength > 0) {
        ProcState* state = State();
        int64_t written = 0;
        // The transcoder reports bytes, so the character count is bytes divided by
        // sizeof(wchar_t): 28 bytes with a 4-byte wchar_t give 7 characters. Without a transcoder,
        // each byte is widened to one character.
        if (state && state->sessionToWide) {
            state->sessionToWide(display, displayLength, wide, static_cast<int64_t>(sizeof wide), &written);
            wideLength = static_cast<int32_t>(written / static_cast<int64_t>(sizeof(wchar_t)));
        } else {
            for (; wideLength < displayLength; ++wideLength)
                wide[wideLength] = static_cast<unsigned char>(display[wideLength]);
        }
    }

    // 2: the registry's value.
    wchar_t stored[kDisplayCapacity];
    int32_t storedLength = 0;
    const bool registryHas =
        registry->get(kDisplayKey, Length(kDisplayKey), stored, kDisplayCapacity, &storedLength) == ORVIK_RC_OK;

    // 3-4: store the host's value when it differs; without either, the alternative.
    if (hostHas) {
        // When the host has a setting, it is written unless the registry already holds a value
        // that compare finds equal.
        const RegistryValue values[] = {{wide, wideLength}, {stored, storedLength}};
        const bool same = registryHas && compare(values, 0, 1) == 0;
        return same ? 0 : registry->set(kDisplayKey, Length(kDisplayKey), wide, wideLength);
    }
    // With neither a host setting nor a stored value, the alternative key's value is copied into
    // the DISPLAY key, cut to one less than the capacity.
    if (!registryHas) {
        wchar_t alternative[kDisplayCapacity];
        int32_t alternativeLength = 0;
        if (registry->get(kAltDisplayKey, Length(kAltDisplayKey), alternative, kDisplayCapacity,
                          &alternativeLength) == ORVIK_RC_OK) {
            return registry->set(kDisplayKey, Length(kDisplayKey), alternative,
                                 std::min(alternativeLength, kDisplayCapacity - 1));
        }
    }
    return 0;
}

int Contributions()
{
    ProcState* state = State();
    OrvikPrintRecord* print = PrintRecord();
    // Without a state or a print record holding a statement, there is nothing to run and the code
    // is 0.
    if (!state || !print || !print->statement)
        return 0;
    if (!state->jvmStarted) {
        const int started = StartJava(true);
        // A missing extension posts 22 and 19 after StartJava's own messages.
        if (!state->javaExtension) {
            Post(kMsgExtensionAbsent);
            Post(kMsgExtensionMissing);
            return kQueryBridgeFailed;
        }
        // Without a machine or an environment there is nothing to call.
        if (started != kJavaStarted)
            return kQueryBridgeFailed;
    }
    auto* env = static_cast<OrvikJavaEnv*>(state->javaEnvironment);
    // The machine may be marked started while no environment is held; the statement then fails
    // with message 18.
    if (!env) {
        Post(kMsgJavaNotStarted);
        return kQueryBridgeFailed;
    }
    QueryRun run(env, *state, *print->statement);
    return run.Run();
}

// Uses InitJava, so a failed start posts no message 18, only the check's message 75.
int QueryBridgeCheck()
{
    if (InitJava() != kJavaStarted) {
        Post(kMsgCheckNoJava);
        return kCheckJavaNotStarted;
    }
    auto* env = static_cast<OrvikJavaEnv*>(State()->javaEnvironment);
    int code = 0;
    {
        // The references are held in an inner scope, so they are deleted before restoreStdout
        // copies the console.
        LocalRefs refs(env);
        OrvikJavaClass bridge = refs.Keep((*env)->findClass(env, ORVIK_JAVA_BRIDGE_CLASS));
        OrvikJavaMethod diagnostic =
            bridge ? (*env)->getStaticMethodId(env, bridge, "getDiagnostic", ORVIK_JAVA_SIG_GET_DIAGNOSTIC) : nullptr;
        if (!bridge) {
            DescribePending(env);
            Post(kMsgCheckNoClass);
            code = kCheckNoBridgeClass;
        } else if (!diagnostic) {
            DescribePending(env);
            Post(kMsgCheckNoMethod);
            code = kCheckNoDiagnosticMethod;
        } else {
            // A nonzero answer posts 71 and gives code 0; zero posts 72 and gives the no-answer
            // code.
            const int32_t answer = (*env)->callStaticIntMethod(env, bridge, diagnostic, nullptr);
            DescribePending(env);
            Post(answer != 0 ? kMsgCheckAnswers : kMsgCheckNoAnswer);
            code = answer != 0 ? 0 : kCheckNoAnswer;
        }
    }
    restoreStdout(env);
    return code;
}

} // namespace proc

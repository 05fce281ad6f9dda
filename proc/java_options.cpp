/*
 * Supports the Java start: it copies the option vector into a host pool, dumps it to the log when
 * an operating-system variable asks for it, rejoins option texts that were split apart, compares
 * registry values and tests whether the extension is loaded. getArgs, dumpArgs and InitBRIX reach
 * the host through HostBlock, so the module entry must have set the control block first. InitBRIX
 * reads the extension that StartJava stores in the procedure state.
 */
#include "proc/java_options.h"

#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstring>
#include <cwchar>

namespace proc {
namespace {

constexpr int kMsgExtensionAbsent = 22;
constexpr int kSwitchCapacity = 8;

} // namespace

char** getArgs(void* pool, int count, const char* const* options)
{
    OrvikMemoryServices& memory = HostBlock()->memory;
    // A count of 0 or less still asks the pool for one slot, so an empty option list gets a
    // non-null vector when the pool has room.
    const int slots = count > 0 ? count : 1;
    auto** copies = static_cast<char**>(memory.wmtpc(pool, static_cast<int64_t>(sizeof(char*)) * slots));
    if (!copies)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const char* option = options && options[i] ? options[i] : "";
        const size_t length = std::strlen(option);
        auto* text = static_cast<char*>(memory.wmtpc(pool, static_cast<int64_t>(length) + 1));
        // A failed text allocation abandons the whole vector, and the copies already made are not
        // released here.
        if (!text)
            return nullptr;
        std::memcpy(text, option, length + 1);
        copies[i] = text;
    }
    return copies;
}

int dumpArgs(int count, const char* const* options)
{
    OrvikHostBlock* host = HostBlock();
    char value[kSwitchCapacity] = {};
    int32_t length = 0;
    // Only the first character of the variable decides. A read failure, an empty value or any
    // other first letter skips the dump.
    if (host->system.wzosvar(kDumpArgsVariable, value, sizeof value, &length) != ORVIK_RC_OK || length < 1 ||
        (value[0] != 'y' && value[0] != 'Y'))
        return count;
    for (int i = 0; i < count; ++i)
        host->log.xpslog("%s", options && options[i] ? options[i] : "");
    host->log.xpslog("%s", "");
    return count;
}

void terminateArgs(int count, char** options)
{
    if (!options)
        return;
    for (int i = 0; i + 1 < count; ++i) {
        if (!options[i] || !options[i + 1] || options[i + 1] <= options[i])
            continue;
        // strnlen is bounded by the gap to the next option, so it finds this option's terminator
        // without reading into the next one: "-Xmx1g\0-Dx=1" becomes "-Xmx1g -Dx=1".
        char* end = options[i] + strnlen(options[i], static_cast<size_t>(options[i + 1] - options[i]));
        if (end < options[i + 1])
            *end = ' ';
    }
}

int compare(const RegistryValue* values, int i, int j)
{
    if (values[i].length != values[j].length)
        return 1;
    return values[i].length > 0 ? std::wmemcmp(values[i].text, values[j].text, static_cast<size_t>(values[i].length))
                                : 0;
}

int InitBRIX()
{
    const ProcState* state = State();
    if (state && state->javaExtension)
        return 0;
    HostBlock()->log.xpmlog(ORVIK_CATALOGUE_PROCEDURE, kMsgExtensionAbsent, "");
    return 1;
}

int jstopJVM() { return 0; }

} // namespace proc

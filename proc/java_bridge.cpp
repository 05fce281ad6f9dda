#include "proc/java_bridge.h"

#include "proc/executor.h"
#include "proc/frame.h"

namespace proc {
namespace {

constexpr wchar_t kJavaExtension[] = L"quixjni";
constexpr int32_t kJavaExtensionLength = static_cast<int32_t>(sizeof kJavaExtension / sizeof(wchar_t) - 1);

// Loads the extension when the state has none. The virtual machine is created through the
// extension's object, which no extension of this build offers: a loaded extension still
// leaves Java not started.
int StartJava(bool forQuery)
{
    ProcState* state = State();
    if (!state->javaExtension) {
        const OrvikExtensionHandle* handle = Exported_QuixHandle;
        state->javaExtension = handle && handle->loadExtension
                                   ? handle->loadExtension(kJavaExtension, kJavaExtensionLength, 0)
                                   : nullptr;
        if (!state->javaExtension) {
            Post(kMsgNoJavaExtension);
            if (forQuery)
                Post(kMsgQueryJavaNotStarted);
            return kJavaNoExtension;
        }
    }
    Post(kMsgNoJavaMachine);
    if (forQuery)
        Post(kMsgQueryJavaNotStarted);
    return kJavaNoMachine;
}

} // namespace

int InitJava() { return StartJava(false); }

int Contributions()
{
    ProcState* state = State();
    if (!state->jvmStarted)
        StartJava(true);
    if (!state->javaExtension) {
        Post(kMsgJavaExtensionNotLoaded);
        Post(kMsgQueryNoExtension);
    }
    return 0;
}

} // namespace proc

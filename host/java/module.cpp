// The extension module quixjni: its one export hands out the extension object, which creates
// the process's stand-in Java virtual machine on its first request and hands back the running
// one on every later request. The machine lives until the module is unloaded, which the host
// does when it releases its modules at exit.
#include "host/java/java_vm.h"

#include <cstdio>

namespace {

// The option the extension passes first: the machine leaves the process's signals alone.
constexpr char kOwnOption[] = "-Xrs";

int32_t OptionCount(OrvikJavaExtension*, int32_t* count)
{
    if (!count)
        return ORVIK_JAVA_ERROR;
    *count = 1;
    return ORVIK_JAVA_OK;
}

const char* OptionText(OrvikJavaExtension*) { return kOwnOption; }

int32_t CreateVm(OrvikJavaExtension* self, int32_t count, const char* const* options, OrvikJavaVm** vm);

struct Extension {
    OrvikJavaExtension object{&OptionCount, &OptionText, &CreateVm};
    std::unique_ptr<orvik::java::Vm> machine;
};

Extension g_extension;

int32_t CreateVm(OrvikJavaExtension*, int32_t count, const char* const* options, OrvikJavaVm** vm)
{
    if (!vm)
        return ORVIK_JAVA_ERROR;
    *vm = nullptr;
    if (!g_extension.machine) {
        std::vector<std::string> list;
        for (int32_t i = 0; i < count && options; ++i)
            list.emplace_back(options[i] ? options[i] : "");
        std::string error;
        g_extension.machine = orvik::java::Vm::Create(list, error);
        if (!g_extension.machine) {
            // Where a Java virtual machine reports the options it refuses.
            std::fprintf(stderr, "%s\n", error.c_str());
            return ORVIK_JAVA_ERROR;
        }
    }
    *vm = g_extension.machine->Interface();
    return ORVIK_JAVA_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) OrvikJavaExtension* orvik_extension_create(void)
{
    return &g_extension.object;
}

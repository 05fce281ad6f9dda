// The stand-in Java virtual machine through its native interface: classes by simple name,
// methods by exact signature, pending exceptions and their description on the console, local
// references, the options it takes, and the extension module that hands out one machine.
#include "host/java/java_vm.h"
#include "testing/test_switches.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace orvik::java {
namespace {

using ::testing::HasSubstr;

// The options mix -X, -verbose and -ea, which are taken without effect, with a property that makes
// getReport missing in builds with the test switches.
class JavaVmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        vm = Vm::Create({"-Xrs", "-Xmx64m", "-Dquixjni.missing=getReport", "-verbose:gc", "-ea"}, error);
        ASSERT_TRUE(vm) << error;
        env = vm->Env();
    }

    OrvikJavaClass Find(const char* name) { return (*env)->findClass(env, name); }
    // The pending exception as type: message, empty when none; reading it leaves it pending.
    std::string Pending()
    {
        const Throwable* t = vm->PendingException();
        return t ? t->type + ": " + t->message : std::string();
    }
    // The array's bytes as a string, empty when no elements come back.
    std::string Bytes(OrvikJavaArray array)
    {
        const int32_t n = (*env)->getArrayLength(env, array);
        int8_t* bytes = (*env)->getByteArrayElements(env, array, nullptr);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)) : std::string();
    }

    std::unique_ptr<Vm> vm;
    OrvikJavaEnv* env = nullptr;
};

TEST_F(JavaVmTest, ClassesBySimpleNameAndMethodsByExactSignature)
{
    // Without the switches quixjni.missing is a plain property and getReport would be found.
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    // Only the last part of the name counts, whatever package comes before it.
    OrvikJavaClass bridge = Find("any/package/brixDataFeed");
    ASSERT_NE(bridge, nullptr);
    EXPECT_NE(Find("logOutput"), nullptr);
    EXPECT_FALSE(vm->Pending());

    EXPECT_NE((*env)->getStaticMethodId(env, bridge, "doQuery", ORVIK_JAVA_SIG_DO_QUERY), nullptr);
    // The same name with another signature is not found, and a NoSuchMethodError naming both is
    // left pending.
    EXPECT_EQ((*env)->getStaticMethodId(env, bridge, "doQuery", "()I"), nullptr);
    EXPECT_THAT(Pending(), HasSubstr("java.lang.NoSuchMethodError: doQuery()I"));
    (*env)->exceptionClear(env);
    // A method the options make missing.
    EXPECT_EQ((*env)->getStaticMethodId(env, bridge, "getReport", ORVIK_JAVA_SIG_GET_REPORT), nullptr);
    (*env)->exceptionClear(env);

    EXPECT_EQ(Find("orvik/brix/NoSuchClass"), nullptr);
    // The message keeps the name as asked for, package included.
    EXPECT_EQ(Pending(), "java.lang.NoClassDefFoundError: orvik/brix/NoSuchClass");
    // Calling a method of another class is refused.
    (*env)->exceptionClear(env);
    OrvikJavaMethod snap = (*env)->getStaticMethodId(env, Find("logOutput"), "snapLog", ORVIK_JAVA_SIG_SNAP_LOG);
    ASSERT_NE(snap, nullptr);
    // A method ID of logOutput called through the bridge class returns null and leaves an
    // IllegalArgumentException pending.
    EXPECT_EQ((*env)->callStaticObjectMethod(env, bridge, snap, nullptr), nullptr);
    EXPECT_THAT(Pending(), HasSubstr("IllegalArgumentException"));
}

TEST_F(JavaVmTest, TheConsoleHandsOutWhatWasPrintedSinceItsLastSnap)
{
    OrvikJavaClass console = Find("orvik/util/logOutput");
    OrvikJavaMethod snap = (*env)->getStaticMethodId(env, console, "snapLog", ORVIK_JAVA_SIG_SNAP_LOG);
    OrvikJavaMethod separator =
        (*env)->getStaticMethodId(env, console, "getSeparationChars", ORVIK_JAVA_SIG_GET_SEPARATION_CHARS);
    ASSERT_TRUE(snap && separator);

    // Leaves a NoClassDefFoundError pending, to be described.
    Find("NoSuchClass");
    ASSERT_NE((*env)->exceptionOccurred(env), nullptr);
    (*env)->exceptionDescribe(env);
    EXPECT_EQ((*env)->exceptionOccurred(env), nullptr); // describing clears it
    vm->Print("second line");

    // The description comes first, in the form of an uncaught exception of the main thread, then
    // the printed line, each ending in the separator.
    EXPECT_EQ(Bytes((*env)->callStaticObjectMethod(env, console, snap, nullptr)),
              "Exception in thread \"main\" java.lang.NoClassDefFoundError: NoSuchClass\nsecond line\n");
    // A second snap right after gets nothing.
    EXPECT_EQ(Bytes((*env)->callStaticObjectMethod(env, console, snap, nullptr)), "");
    EXPECT_EQ(Bytes((*env)->callStaticObjectMethod(env, console, separator, nullptr)), "\n");
}

TEST_F(JavaVmTest, LocalReferencesLiveUntilDeleted)
{
    OrvikJavaString text = (*env)->newStringUtf(env, "Kostenstelle ü");
    EXPECT_STREQ((*env)->getStringUtfChars(env, text, nullptr), "Kostenstelle ü");
    // 15 bytes: 14 characters, with ü taking two in UTF-8.
    EXPECT_EQ((*env)->getStringUtfLength(env, text), 15);
    const size_t inUse = vm->LocalCount();
    (*env)->deleteLocalRef(env, text);
    EXPECT_EQ(vm->LocalCount(), inUse - 1);
    // A deleted reference resolves to nothing.
    EXPECT_EQ((*env)->getStringUtfChars(env, text, nullptr), nullptr);
    (*env)->deleteLocalRef(env, text); // twice: nothing happens
    EXPECT_EQ((*env)->newStringUtf(env, nullptr), nullptr);

    // Capacity is kLocalCapacity, 2^20 = 1048576, beyond the references in use: 996000 fits,
    // 2000000 does not.
    EXPECT_EQ((*env)->ensureLocalCapacity(env, 996000), ORVIK_JAVA_OK);
    EXPECT_EQ((*env)->ensureLocalCapacity(env, 2000000), ORVIK_JAVA_ERROR);
    EXPECT_THAT(Pending(), HasSubstr("OutOfMemoryError"));
}

TEST(JavaVmOptions, OnlyOptionsAMachineTakes)
{
    std::string error;
    // One refused option refuses the whole machine, and the message names that option.
    EXPECT_FALSE(Vm::Create({"-Xmx1g", "-cp"}, error));
    EXPECT_EQ(error, "Unrecognized option: -cp");
    // A bare -X is refused.
    EXPECT_FALSE(Vm::Create({"-X"}, error));
    const auto vm = Vm::Create({"-Da=1", "-Db", "-Dc=x=y", "-Xss1m", "-dsa"}, error);
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->Property("a"), "1");
    // -Db without '=' reads as empty.
    EXPECT_EQ(vm->Property("b"), "");
    // Only the first '=' splits the name from the value.
    EXPECT_EQ(vm->Property("c"), "x=y");
}

TEST(JavaExtension, OneMachineForTheModulesLife)
{
    // Needs the switches so that quixjni.missing takes effect.
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    void* module = dlopen(ORVIK_QUIXJNI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto create = reinterpret_cast<OrvikJavaExtension* (*)()>(dlsym(module, "orvik_extension_create"));
    ASSERT_NE(create, nullptr);
    OrvikJavaExtension* extension = create();
    int32_t count = 0;
    EXPECT_EQ(extension->optionCount(extension, &count), ORVIK_JAVA_OK);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(extension->optionText(extension), "-Xrs");

    const char* refused[] = {"-nosuch"};
    // vm starts non-null, so the check below sees a refused creation set it to null.
    OrvikJavaVm* vm = reinterpret_cast<OrvikJavaVm*>(1);
    EXPECT_EQ(extension->createVm(extension, 1, refused, &vm), ORVIK_JAVA_ERROR);
    EXPECT_EQ(vm, nullptr);
    const char* options[] = {"-Xrs", "-Dquixjni.missing=logOutput"};
    ASSERT_EQ(extension->createVm(extension, 2, options, &vm), ORVIK_JAVA_OK);
    OrvikJavaVm* again = nullptr;
    // Once a machine runs, later options are not looked at, refused ones included, and the same
    // machine comes back.
    EXPECT_EQ(extension->createVm(extension, 1, refused, &again), ORVIK_JAVA_OK);
    EXPECT_EQ(again, vm);
    // The export hands out the same extension object each time.
    EXPECT_EQ(create(), extension);

    OrvikJavaEnv* env = nullptr;
    ASSERT_EQ((*vm)->attachCurrentThread(vm, &env, nullptr), ORVIK_JAVA_OK);
    // logOutput is missing because of the options of the first successful creation.
    EXPECT_EQ((*env)->findClass(env, "logOutput"), nullptr); // the first options count
    EXPECT_NE((*env)->findClass(env, "brixDataFeed"), nullptr);
    EXPECT_EQ(dlclose(module), 0);
}

} // namespace
} // namespace orvik::java

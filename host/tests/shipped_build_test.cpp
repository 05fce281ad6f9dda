// The ODBC layer and the Java machine as a release builds them (without ORVIK_TEST_SWITCHES):
// the settings that make calls fail on purpose in a test build change nothing there.
#include "host/java/java_vm.h"
#include "host/odbc/connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

#if ORVIK_TEST_SWITCHES
#error "the shipped-build check must be built without the test switches"
#endif

TEST(ShippedBuild, TheOdbcLayerFailsNoCallAndWritesNoCount)
{
    const std::filesystem::path countFile =
        std::filesystem::temp_directory_path() / ("orvik_shipped_count_" + std::to_string(::getpid()));
    std::filesystem::remove(countFile);
    ::setenv("ORVIK_ODBC_FAIL_CALL", "1", 1);
    ::setenv("ORVIK_ODBC_COUNT_FILE", countFile.c_str(), 1);
    // The connection reaches the driver manager, which names the missing data source; with the
    // switch the first checked call would fail before it.
    const auto connect = [] {
        std::unique_ptr<orvik::odbc::Connection> connection;
        return orvik::odbc::Connection::Open("orvik_no_such_dsn", "", "", connection);
    };
    const orvik::odbc::Status status = connect();
    EXPECT_EQ(status.code, orvik::odbc::kConnectFailed);
    EXPECT_EQ(status.sqlstate, "IM002") << status.Text();
    // A process that exits after checked calls leaves no count file.
    EXPECT_EXIT(
        {
            connect();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(countFile));
    ::unsetenv("ORVIK_ODBC_FAIL_CALL");
    ::unsetenv("ORVIK_ODBC_COUNT_FILE");
}

TEST(ShippedBuild, TheJavaMachineFindsAndCallsWhatTheOptionsNameMissingOrThrowing)
{
    std::string error;
    const std::unique_ptr<orvik::java::Vm> vm = orvik::java::Vm::Create(
        {"-Dquixjni.missing=brixDataFeed,getDiagnostic", "-Dquixjni.throwing=getDiagnostic"}, error);
    ASSERT_TRUE(vm) << error;
    OrvikJavaEnv* env = vm->Env();
    OrvikJavaClass bridge = (*env)->findClass(env, ORVIK_JAVA_BRIDGE_CLASS);
    ASSERT_NE(bridge, nullptr);
    OrvikJavaMethod diagnostic =
        (*env)->getStaticMethodId(env, bridge, "getDiagnostic", ORVIK_JAVA_SIG_GET_DIAGNOSTIC);
    ASSERT_NE(diagnostic, nullptr);
    (*env)->callStaticIntMethod(env, bridge, diagnostic, nullptr);
    EXPECT_EQ(vm->PendingException(), nullptr);
}

} // namespace

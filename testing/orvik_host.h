// The stand-in host orvik in the test's process: the shipped catalogues, the built modules'
// folder, log and print lines collected, and procedure ZELT bound to costproc's entries linked
// into the test (targets that include this link orvik_host and orvik_proc).
//
// The test's build defines ORVIK_CATALOG_DIR (the catalogue sources) and ORVIK_BUILD_DIR (the
// folder of the built modules and of orvik). ORVIKROOT names the build folder, where the
// procedure's installation check finds its parser files.
#ifndef ORVIK_TESTING_ORVIK_HOST_H
#define ORVIK_TESTING_ORVIK_HOST_H

#include "host/orvik/host.h"
#include "proc/module.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <string_view>
#include <vector>

namespace orvik::test {

class OrvikHostTest : public ::testing::Test {
protected:
    static host::HostConfig Config()
    {
        host::HostConfig config;
        config.catalogDir = ORVIK_CATALOG_DIR;
        config.modulePath = ORVIK_BUILD_DIR;
        return config;
    }

    explicit OrvikHostTest(host::HostConfig config = Config())
        : host(std::move(config), [this](std::string_view line) { log.emplace_back(line); },
               [this](std::string_view line) { print.emplace_back(line); })
    {
        setenv("ORVIKROOT", ORVIK_BUILD_DIR, 1);
        host.BindProcedure("ZELT", &mcn_main, &costproc);
    }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(host.Start(error)) << error;
        // The procedure's services reach this host from the start, as after a module load.
        mcn_main(host.Block(), &host);
    }

    int Run(std::string text) { return host.RunText(std::move(text), "test.job"); }

    // The log lines that contain a text.
    std::vector<std::string> LogWith(std::string_view part) const
    {
        std::vector<std::string> found;
        for (const std::string& line : log) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
    bool Logged(std::string_view part) const { return !LogWith(part).empty(); }

    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : log)
            text += line + "\n";
        return text;
    }

    std::vector<std::string> log;
    std::vector<std::string> print;
    host::Host host;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_ORVIK_HOST_H

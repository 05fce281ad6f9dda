// The model-metrics report of small models built in code, as the engine log receives it.
#include "engine/algo/model_metrics.h"
#include "engine/algo/tests/algo_fixture.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

class ModelMetricsTest : public AlgoTest {
protected:
    // The report's lines, the object sizes left out.
    std::vector<std::string> Report(std::string* sizes = nullptr)
    {
        // Indexes are built here, so a test only adds items and then calls Report.
        b.BuildIndexes();
        LogCapture log;
        // OnCalculate writes the report to the log, which the LogCapture in scope collects.
        CEvalPhysicalStages metrics(m, loader, saver, adaptor, CAlgoModelMetrics::kMsgModelMetrics);
        metrics.OnCalculate();
        // The sizes part depends on the build's type sizes, so only the lines before it are
        // compared exactly. If the marker is missing and sizes is asked for, substr throws
        // std::out_of_range.
        const size_t objects = log.text.find("\nObject Sizes\n");
        EXPECT_NE(objects, std::string::npos);
        if (sizes != nullptr)
            *sizes = log.text.substr(objects);
        std::vector<std::string> lines;
        std::istringstream text(log.text.substr(0, objects));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
};

// External unit 20 feeds resource 1, which assigns to activity 2; activities 2 and 3 form cycle
// 1, from which 3 assigns to cost object 4. Resource 5 has entered cost and no flow. No account
// lies in module 4, and no flow goes from resources to cost objects.
TEST_F(ModelMetricsTest, ReportOfASmallModelLineByLine)
{
    Driver(3, eDriverQuantity, true, false, false);
    b.Unit(20);
    b.Account(1, eModuleResource, 3);
    b.Account(2, eModuleActivity, 3);
    b.Account(3, eModuleActivity, 3);
    b.Account(4, eModuleCostObject, 3);
    b.Account(5, eModuleResource, 3).SetMeasure(eSrcEntered, 50.0);
    b.XBOC(20, 1);
    b.Assignment(1, 2);
    b.Assignment(2, 3);
    b.Assignment(3, 2);
    b.Assignment(3, 4);
    b.Cycle(1, {2, 3});
    // Six accounts and five flows (four assignments and one XBOC) give the assignment ratio 5 / 6
    // = 0.833 and the density 6² / 5 = 7.2.
    const std::vector<std::string> expected = {
        "",
        "Accounts:",
        "\tCount\tStart\tTerminals\tCostStart\tCostTerm",
        "\tExtUnit\t1\t1\t0\t1\t0",
        "\tResource\t2\t1\t1\t1\t1",
        "\tActivity\t2\t0\t0\t0\t0",
        "\tCostObj\t1\t0\t1\t0\t1",
        "\tTotal:\t6\t2\t2\t2\t2",
        "",
        "Assignments:",
        "\tAssignments\t4",
        "\tInternalCE\t0",
        "\tExternalCE\t1",
        "",
        "Intra/Inter-module assignments",
        "\t\t\tExtUnit\tResource\tActivity\tCostObj\tProfit",
        "\tExtUnit\t       \t      1\t       \t       \t       ",
        "\tResource\t       \t       \t      1\t       \t       ",
        "\tActivity\t       \t       \t      2\t      1\t       ",
        "\tCostObj\t       \t       \t       \t       \t       ",
        "\tProfit\t       \t       \t       \t       \t       ",
        "",
        "Other Item Counts",
        "\tEntered CE\t0",
        "\tAttribute\t0",
        "\tAttr Assoc\t?",
        "\tBalAdj\t0",
        "\tDimensions\t0",
        "\tDimMembers\t0",
        "",
        // The walk: 20, 1, 2, then 3 (the cycle made ready by 2, 3 after 2), 4; then 5 on
        // its own.
        "Model Stages",
        "\tStage[0] Count=2",
        "\tStage[1] Count=1",
        "\tStage[2] Count=1",
        "\tStage[3] Count=1",
        "\tStage[4] Count=1",
        "Module Stages",
        "\tModule[0]",
        "\t\tStage[0] Count=1",
        "\tModule[1]",
        "\t\tStage[0] Count=2",
        "\tModule[2]",
        "\t\tStage[0] Count=1",
        "\t\tStage[1] Count=1",
        "\tModule[3]",
        "\t\tStage[0] Count=1",
        "",
        "",
        "Other Statistics",
        "\tCost path count\t2",
        "\t\tFull path count\t2",
        "\t\tPartial path count\t0\t(from unassigned idle)",
        "\tFan-out ratio\t  1.250",
        "\tFan-in ratio\t  1.250",
        "\tAssignment ratio (alloc/acct)\t  0.833",
        "\tAssignment density (acct^2/asgn)\t  7.200",
        "Cycles",
        "\t\t\tAccounts",
        "\tHandle\tModule\tAllocs\ttotal\tIn\tOut\tIn/Out\tInterior\t\tRatio\tDensity",
        "\t1\tActivity\t2\t2\t1\t1\t0\t0\t\t1.000\t0.500",
    };
    const std::vector<std::string> lines = Report();
    // The sizes are checked first so the loop's indexes stay in range, and a mismatch prints every
    // line.
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// One account without flows: no cycle, and every ratio whose divisor is 0 prints 0.
TEST_F(ModelMetricsTest, NoCyclesAndRatiosOverNothing)
{
    b.Account(1, eModuleActivity);
    std::string sizes;
    const std::vector<std::string> lines = Report(&sizes);
    // Takes the last seven lines of the report.
    const std::vector<std::string> tail(lines.end() - 7, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"\t\tPartial path count\t0\t(from unassigned idle)",
                                              "\tFan-out ratio\t  0.000",
                                              "\tFan-in ratio\t  0.000",
                                              "\tAssignment ratio (alloc/acct)\t  0.000",
                                              "\tAssignment density (acct^2/asgn)\t  0.000",
                                              "Cycles", "\t(none)"}))
        << ::testing::PrintToString(lines);

    // Twelve type sizes and twelve element sizes, names padded to 26 and 40 places.
    const std::regex format("\nObject Sizes\n"
                            "(\tsizeof\\([A-Za-z]+\\) *=[0-9]+\n){12}"
                            "\nContainer Element Sizes\n"
                            "(\tsizeof\\([A-Za-z]+::value_type\\) *=[0-9]+\n){12}");
    // regex_match must cover the whole string, so each section holds exactly twelve lines.
    EXPECT_TRUE(std::regex_match(sizes, format)) << sizes;
    // "sizeof(CAccount)" has 16 characters; ten spaces pad it to 26.
    EXPECT_NE(sizes.find("\n\tsizeof(CAccount)          =" + std::to_string(sizeof(CAccount)) +
                         "\n"),
              std::string::npos);
    // "sizeof(AllocKeyByDest::value_type)" has 34 characters; six spaces pad it to 40.
    EXPECT_NE(sizes.find("\n\tsizeof(AllocKeyByDest::value_type)      ="), std::string::npos);
}

} // namespace
} // namespace orvik::test

// The sample model "Bike Works" (40_bike_works.sql) as the fact engine reads its calculated,
// published April: the paths counted and written by its driver agree with the hand count of
// 40_bike_works.md, and the facts carry every product's and every resource's cost.
#include "engine/fact/msc_driver.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/tests/fact_fixture.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using testing::TextRows;

class BikeWorksFacts : public DbHostTest {
protected:
    BikeWorksFacts()
    {
        ScriptFactTexts(host);
        // April as shipped: calculated and published, whatever other tests made of the statuses.
        host.Run("UPDATE ModelPeriodScenario SET DataStatus = 1, CalcStatus = 4 WHERE ModelId = 40 AND PeriodId = 4 "
                 "AND ScenarioId = 1");
        host.Run("DROP TABLE IF EXISTS BikeFacts");
    }
    ~BikeWorksFacts() override { host.Run("DROP TABLE IF EXISTS BikeFacts"); }

    // FACTGEN MSC of April over the stages Inputs, Operations and Sales of the dimension
    // STAGES (each named by its member id, its key the first account of the stage on a path),
    // with the attribute "Cost per unit", into the table BikeFacts or only counted.
    static FACTCMD Request(const wchar_t* action)
    {
        FACTCMD fact = TestFact();
        fact.m_nModelId = 40;
        fact.m_nPeriodId = 4;
        std::strcpy(fact.m_szModelName, "Bike Works");
        std::strcpy(fact.m_szPeriodName, "April");
        fact.m_strOperationId = L"BIKE-1";
        fact.m_strStageDefinition = L"STAGES";
        fact.m_strCubeAction = action;
        fact.m_strFactTable = L"BikeFacts";
        fact.m_strExternalName = L"BikeFacts";
        int sequence = 0;
        for (const auto& [name, member] : {std::pair{L"Inputs", 4011L}, {L"Operations", 4012L}, {L"Sales", 4013L}}) {
            STAGEDEF1 stage;
            stage.m_nId = ++sequence;
            stage.m_strName = name;
            stage.m_strCostFlow = L"IN";
            stage.m_nStageId = member;
            fact.m_vecStageDefs.push_back(stage);
        }
        ATTRDEF1 perUnit;
        perUnit.m_nId = 1;
        perUnit.m_strName = L"Cost per unit";
        perUnit.m_nAttrId = 4602;
        fact.m_vecAttrDefs.push_back(perUnit);
        return fact;
    }

    std::vector<std::string> Run(FACTCMD fact)
    {
        zeltMSCV2::COperationSummaryMSCV2 summary(fact);
        EXPECT_EQ(zeltMSCV2::CCommandDirectorMSCV2().ExecuteMSCV2(fact, &summary), 0);
        return SummaryReports(summary);
    }

    TextRows Query(const std::string& sql) { return testing::QueryRows(host.Db(), sql); }
};

TEST_F(BikeWorksFacts, CountsTheHandCountedPaths)
{
    // 18 paths from a resource through its first activity to a product, and a row for each of
    // the three products of the last stage.
    EXPECT_EQ(Run(Request(L"CountRows")), (std::vector<std::string>{"0/3297: 21 rows for BikeFacts"}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = SCHEMA() AND "
                    "table_name = 'BikeFacts'"),
              (TextRows{{"0"}}));
}

TEST_F(BikeWorksFacts, ADimensionFilterOfTheLastStageMergesItsProducts)
{
    // Sales by the first level of Region: City bikes and Road bikes are both Domestic.
    FACTCMD fact = Request(L"CountRows");
    DIMDEF1 region;
    region.m_nId = 1;
    region.m_strName = L"Sales";
    region.m_strReference = L"REG";
    region.m_nDimensionId = 4002;
    region.m_nLevel = 1;
    fact.m_vecDimDefs.push_back(region);
    EXPECT_EQ(Run(fact), (std::vector<std::string>{"0/3297: 13 rows for BikeFacts"}));
}

TEST_F(BikeWorksFacts, TheFactsCarryEveryProductsAndEveryResourcesCost)
{
    LogCapture log;
    EXPECT_EQ(Run(Request(L"")), (std::vector<std::string>{"0/3297: 21 rows for BikeFacts"}));
    EXPECT_EQ(log.text.find("don't match"), std::string::npos);
    // The path rows by the Region member of their product (North: City bikes, South: Road
    // bikes, Export: Repair contracts) and of their resource (North: Wages, South: Rent).
    EXPECT_EQ(Query("SELECT S3Dim4002, COUNT(*), ROUND(SUM(Cost), 6) FROM BikeFacts WHERE Cost IS NOT NULL "
                    "GROUP BY S3Dim4002 ORDER BY S3Dim4002"),
              (TextRows{{"4022", "7", "6900"}, {"4023", "7", "4725"}, {"4024", "4", "1375"}}));
    EXPECT_EQ(Query("SELECT S1Dim4002, COUNT(*), ROUND(SUM(Cost), 6) FROM BikeFacts WHERE Cost IS NOT NULL "
                    "GROUP BY S1Dim4002 ORDER BY S1Dim4002"),
              (TextRows{{"4022", "10", "10000"}, {"4023", "8", "3000"}}));
    // The products' rows: sold quantity and the calculated cost per unit.
    EXPECT_EQ(Query("SELECT S3Dim4002, SoldQuantity, Attribute4602 FROM BikeFacts WHERE Cost IS NULL "
                    "ORDER BY S3Dim4002"),
              (TextRows{{"4022", "200", "34.5"}, {"4023", "50", "94.5"}, {"4024", "25", "55"}}));
}

} // namespace
} // namespace orvik::test

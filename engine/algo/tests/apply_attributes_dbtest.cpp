// Attribute application on the seed model 12 (period 3, scenario 1) read from the private
// MariaDB server by the database loader, with a saver that saves nothing: values and a member
// associated with region North (2001) reach Labor (7, in North) and Product (9, in North East,
// below North). The association rows are inserted by the test and removed again.
#include "engine/algo/apply_attributes.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/io/load_model_full.h"
#include "engine/io/saver.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace orvik::test {
namespace {

class ApplyAttributesDbTest : public DbHostTest {
protected:
    ApplyAttributesDbTest()
    {
        Clean();
        // Text 301 and a member of "Stages" (1002): Stage A (2005), both on North.
        host.Run("INSERT INTO M12_AttributeAssociation (ItemId, ItemType, AttributeId, "
                 "AttributeType, TextValue, NumericValue, MemberValue, IsSystem, PeriodId, "
                 "ScenarioId) VALUES (2001, 37, 301, 31, 'north', NULL, NULL, 0, 3, 1), "
                 "(2001, 37, 1002, 29, NULL, NULL, 2005, 0, 3, 1), "
                 "(2001, 37, 300, 32, NULL, 0.7, NULL, 0, 3, 1)");
        std::strcpy(record.m_szOperationId, "DBT-ATTR");
        context.emplace(record, L"ApplyAttributes", nullptr);
        model.m_oContext = *context;
        InitializeModel(model);
    }
    ~ApplyAttributesDbTest() override { Clean(); }

    void Clean() { host.Run("DELETE FROM M12_AttributeAssociation WHERE ItemType = 37"); }

    const CAttrValue& Value(long item, long attribute) const
    {
        return model.m_mapAttrValues.at({item, attribute});
    }

    CXML record = TestRecord(-1, true);
    std::optional<CCommandContext> context;
    CModel model;
    CLoadModelFull loader{model};
    CSaver saver{model};
    CEquationAdaptor adaptor{model, loader};
};

TEST_F(ApplyAttributesDbTest, MemberValuesReachTheAccountsBelowTheMember)
{
    CApplyAttributesAlgorithm pass(model, loader, saver, adaptor, 3130);
    pass.Execute();

    EXPECT_EQ(model.m_vecAttrDimensions, (std::vector<long>{1001}));
    // Labor and Product inherit the text; their own numbers (a user's) stay.
    for (long id : {7L, 9L}) {
        SCOPED_TRACE(id);
        EXPECT_STREQ(static_cast<const wchar_t*>(Value(id, 301)), L"north");
        EXPECT_TRUE(Value(id, 301).IsSystem());
        EXPECT_TRUE(Value(id, 301).IsModified());
        EXPECT_FALSE(Value(id, 300).IsSystem());
        const CAccount& account = model.m_mapAccounts.at(id);
        ASSERT_EQ(account.ParentIdVector().size(), 2u);
        EXPECT_EQ(account.ParentIdVector()[1], 2005);
        EXPECT_TRUE(account.SystemFlags().test(1));
    }
    EXPECT_EQ(static_cast<double>(Value(7, 300)), 0.25);
    EXPECT_EQ(static_cast<double>(Value(9, 300)), 0.40);
    // Machining has no region: nothing.
    EXPECT_EQ(model.m_mapAttrValues.count({10, 301}), 0u);
    EXPECT_EQ(model.m_mapAccounts.at(10).ParentIdVector()[1], 1);
}

} // namespace
} // namespace orvik::test

// The equation adaptor over the seed model (model 12, period 3, scenario 1) as the database
// loader loads it, on the private MariaDB server: formulas that read names, references,
// member texts and attribute associations have each piece loaded once, and a failing load ends
// the formula with error 2.
#include "engine/formula/equation_adaptor.h"
#include "engine/io/load_model_full.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::DbHostTest;

class AdaptorDbTest : public DbHostTest {
protected:
    void SetUp() override
    {
        orvik::test::InitializeModel(model);
        loader.GetDimensions();
        loader.GetDimMemberParents();
        loader.GetDrivers2();
        const auto ids = [](std::initializer_list<int> list) {
            std::vector<EProperty> properties;
            for (int id : list)
                properties.push_back(static_cast<EProperty>(id));
            return properties;
        };
        loader.GetAccounts(ids({1111, 1064, 1092, 1167}));
        loader.GetExternalUnits(ids({1111, 1167}));
        loader.GetAttributes();
        model.BuildIndexDimensionByReference();
        model.BuildIndexAttributeByReference();
        host.ClearRecords();
    }

    size_t Sent() const { return host.Sql().size(); }

    // A text formula for an account (13: the external unit) as "<type> <value>".
    std::wstring Text(long id, const wchar_t* formula, EItemType type = eItemAccount)
    {
        CItemValue out;
        adaptor.EvaluateCalcAttr(type, id, L"Probe", eAttrText, formula, out);
        return Describe(out);
    }
    std::wstring Bool(long id, const wchar_t* formula)
    {
        CItemValue out;
        adaptor.EvaluateCalcAttr(eItemAccount, id, L"Test", eAttrBoolean, formula, out);
        return Describe(out);
    }
    std::wstring Number(long id, const wchar_t* formula)
    {
        CItemValue out;
        adaptor.EvaluateCalcAttr(eItemAccount, id, L"Figure", eAttrDouble, formula, out);
        return Describe(out);
    }

    static std::wstring Describe(const CItemValue& v)
    {
        switch (v.getType()) {
        case eDtWString: return L"text " + std::wstring(v.getString());
        case eDtBoolean: return v.getBool() ? L"true" : L"false";
        case eDtDouble: return L"double " + std::to_wstring(v.getDouble());
        default: return L"error " + std::to_wstring(v.getEqnError()) + L" " + v.getErrorMsg();
        }
    }

    CModel model;
    CLoadModelFull loader{model};
    CEquationAdaptor adaptor{model, loader};
};

TEST_F(AdaptorDbTest, NamesAndReferencesAreReadOncePerModule)
{
    EXPECT_STREQ(model.m_mapAccounts.at(7).Name(), L"");   // the family read no names
    EXPECT_EQ(Text(7, L"Name"), L"text Labor");
    EXPECT_EQ(Text(7, L"Name"), L"text Labor");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Text(10, L"Name"), L"text Machining");   // another module
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(Text(9, L"Reference"), L"text A9");
    EXPECT_EQ(Text(9, L"Reference"), L"text A9");
    EXPECT_EQ(Sent(), 3u);
    EXPECT_EQ(Text(13, L"Name", eItemExternalUnit), L"text Supplier");
    EXPECT_EQ(Text(13, L"Reference", eItemExternalUnit), L"text X13");
    EXPECT_EQ(Text(13, L"Name", eItemExternalUnit), L"text Supplier");
    EXPECT_EQ(Sent(), 5u);
}

TEST_F(AdaptorDbTest, MemberTextsAndAncestryAreReadOncePerDimension)
{
    // Account 9 lies in North East (2003), under North; account 7 in North.
    EXPECT_EQ(Text(9, L"REG.Name"), L"text North East");
    EXPECT_EQ(Text(9, L"REG.DimMemName"), L"text North East");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Bool(9, L"REG.ischildof(\"n\")"), L"true");
    EXPECT_EQ(Bool(7, L"REG.ischildof(\"NE\")"), L"false");
    EXPECT_EQ(Text(9, L"REG.Reference"), L"text NE");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(AdaptorDbTest, AnAttributesAssociationsAreReadOnceForHasAttribute)
{
    EXPECT_EQ(Bool(7, L"hasattribute(\"at300\")"), L"true");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Bool(9, L"hasattribute(\"AT300\")"), L"true");
    EXPECT_EQ(Bool(7, L"hasattribute(\"AT301\")"), L"false");   // no value of Note
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(Number(9, L"AT300 * 2"), L"double 0.800000");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(AdaptorDbTest, AFailingLoadEndsTheFormulaWithErrorTwo)
{
    host.FailNext(orvik::test::slot::Open, 3);
    EXPECT_EQ(Text(9, L"Name"), L"error 2 Unexpected exception occurred during equation evaluation");
    EXPECT_EQ(adaptor.activeExprCount(), 0u);
    // The module stays unread: the next formula reads it.
    EXPECT_EQ(Text(9, L"Name"), L"text Product");
    EXPECT_EQ(Text(9, L"Name"), L"text Product");
}

} // namespace

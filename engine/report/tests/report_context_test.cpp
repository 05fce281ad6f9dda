/*
 * Drives CReportContext's posting methods and checks what lands in the COperationSummary they
 * share. Each test gets a record, a summary for operation A7 and a CCommandContext named
 * Calculate, whose report context rc() exposes. Per level, the summary keeps an ordered map from
 * message keys to entry lists, and it also keeps the sets of account, driver and attribute ids
 * that the posts registered. Message texts and query results come from the fixture's host, so
 * SetMessage and Queue calls must come before the post that reads them. The helpers flatten that
 * map into numbers, entry counts and descriptions for comparison.
 */
#include "engine/report/report_context.h"

#include "engine/foundation/exceptions.h"
#include "engine/model/model.h"
#include "engine/report/command_context.h"
#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::TestRecord;
using orvik::test::Text;

// Member order matters. operationId and record are built before summary, which is constructed from
// both, and summary is built before cc, which is given its address. Moving a field above the ones
// it uses would pass in an unbuilt object.
class ReportContextTest : public orvik::test::ReportTest {
protected:
    // The limit goes into the test record. The default of -1 lets every id register, while
    // LimitedReportContextTest passes 3.
    explicit ReportContextTest(long messageLimit = -1)
        : record(TestRecord(messageLimit)), summary(record, operationId),
          cc(record, L"Calculate", &summary)
    {
    }

    // The posting methods are const, so every test posts through this const reference to the
    // context that cc owns.
    const CReportContext& rc() const { return cc.m_oReportContext; }

    // The messages of a level in key order, as (resource id, entry count).
    std::vector<std::pair<unsigned long, size_t>> Messages(short level)
    {
        std::vector<std::pair<unsigned long, size_t>> messages;
        // A level with no messages gives an empty vector, which lets a test assert that nothing
        // was posted there.
        auto found = summary.Messages().find(level);
        if (found != summary.Messages().end())
            for (const auto& [key, entries] : found->second)
                messages.emplace_back(key.GetResourceId(), entries.size());
        return messages;
    }

    // The entries of the message of that number at that level; fails the test when absent.
    const MessageEntries& Entries(short level, unsigned long id)
    {
        // This is a function-local static, so the reference returned after ADD_FAILURE still
        // refers to a live, empty object; ADD_FAILURE does not stop the test.
        static const MessageEntries none;
        auto found = summary.Messages().find(level);
        if (found != summary.Messages().end())
            for (const auto& [key, entries] : found->second)
                if (key.GetResourceId() == id)
                    return entries;
        ADD_FAILURE() << "no message " << id << " at level " << level;
        return none;
    }

    // Returns descriptions in posting order. An absent message fails the test through Entries and
    // yields an empty vector.
    std::vector<std::wstring> Texts(short level, unsigned long id)
    {
        std::vector<std::wstring> texts;
        for (const CErrorMessageEntry& entry : Entries(level, id))
            texts.push_back(entry.GetDescription());
        return texts;
    }

    std::wstring operationId = L"A7";
    CXML record;
    COperationSummary summary;
    CCommandContext cc;
};

TEST_F(ReportContextTest, OneMessagePerNumberWithEntriesInPostingOrder)
{
    // This text becomes the description of the message key; the entries' own descriptions stay
    // empty.
    host.SetMessage(3019, L"Cycle to self");
    rc().CycleToSelf(7);
    rc().CycleToSelf(9);
    // Posting the same id again adds another entry, but the account id set keeps 9 only once:
    // three entries, two ids.
    rc().CycleToSelf(9);
    ASSERT_EQ(Messages(1), (std::vector<std::pair<unsigned long, size_t>>{{3019, 3}}));
    const MessageEntries& entries = Entries(1, 3019);
    EXPECT_EQ(entries[0].GetItemId(), 7u);
    EXPECT_EQ(entries[1].GetItemId(), 9u);
    EXPECT_EQ(entries[2].GetItemId(), 9u);
    EXPECT_EQ(entries[0].GetItemType(), 3);
    EXPECT_EQ(entries[0].GetDescription(), L"");
    EXPECT_EQ(summary.AccountIds(), (std::set<long>{7, 9}));

    // Level 1 holds only the 3019 key, so begin() is that key. Its period and scenario names come
    // from the test record.
    const CErrorMessage& key = summary.Messages().at(1).begin()->first;
    EXPECT_EQ(key.GetDescription(), L"Cycle to self");
    EXPECT_EQ(key.GetPeriodName(), L"P");
    EXPECT_EQ(key.GetScenarioName(), L"S");
}

TEST_F(ReportContextTest, MessagesOfALevelFollowTheirNumbers)
{
    rc().ZeroCostAccount(1);
    rc().AccountWithBadDim(2);
    rc().Over100Percent(3);
    // The posts came as 3091, 3000, 3084, yet level 1 lists 3000 before 3091. Keys sort by number,
    // not by posting order, and each finding goes to its own level.
    EXPECT_EQ(Messages(1), (std::vector<std::pair<unsigned long, size_t>>{{3000, 1}, {3091, 1}}));
    EXPECT_EQ(Messages(2), (std::vector<std::pair<unsigned long, size_t>>{{3084, 1}}));
}

class LimitedReportContextTest : public ReportContextTest {
protected:
    LimitedReportContextTest() : ReportContextTest(3) {}
};

TEST_F(LimitedReportContextTest, TheMessageLimitStopsOnlyTheRegistrationOfIds)
{
    // With limit 3, ids 1 and 2 register. Id 3 brings the message to three entries and id 4 to
    // four, so neither of those two registers.
    for (long id : {1, 2, 3, 4})
        rc().NotUsedAccount(id);
    // The entry that makes the count 3 or more no longer registers.
    EXPECT_EQ(summary.AccountIds(), (std::set<long>{1, 2}));
    // The limit does not drop entries: all four are kept.
    EXPECT_EQ(Entries(1, 3079).size(), 4u);
    // The first entry of a further message of the level registers.
    rc().MultipleMethods(10);
    // The count is kept per message number, so the first 3067 entry counts from one even though
    // 3079, at the same level, is past the limit.
    EXPECT_EQ(summary.AccountIds(), (std::set<long>{1, 2, 10}));
}

TEST_F(ReportContextTest, WithoutALimitEveryIdRegisters)
{
    for (long id : {1, 2, 3, 4, 5})
        rc().NotUsedAccount(id);
    // With the default of -1, no count stops registration.
    EXPECT_EQ(summary.AccountIds(), (std::set<long>{1, 2, 3, 4, 5}));
}

TEST_F(ReportContextTest, MessagesWithoutItems)
{
    rc().OperationCancelled();
    rc().CycleLimitExceeded();
    rc().CycleLimitExceeded();
    rc().LoadingSimultaneousEquationSolverFailed();
    // Four posts give three level-3 messages, two of them with no entries. The only entry holds
    // the command name passed to CCommandContext and has item type -1.
    EXPECT_EQ(Messages(3),
              (std::vector<std::pair<unsigned long, size_t>>{{3017, 0}, {3254, 1}, {3267, 0}}));
    EXPECT_EQ(Texts(3, 3254), std::vector<std::wstring>{L"Calculate"});
    EXPECT_EQ(Entries(3, 3254)[0].GetItemType(), -1);
}

TEST_F(ReportContextTest, ExceptionsBecomeFatalMessages)
{
    rc().AppendLogMsg(0, eLevelInformation, nullptr);
    // This post, with number 0 at information level, leaves the summary empty.
    EXPECT_TRUE(summary.Messages().empty());

    // The exception's number and text become the message number and the entry description at level
    // 3.
    cc.m_oReportContext.UnexpectedError(CZELTProcException(3260, L"Out of memory"));
    // This call and the _CALC_com_error one both post 3089 with the command name as text, so 3089
    // gets two entries.
    cc.m_oReportContext.UnexpectedError();
    cc.m_oReportContext.UnexpectedError(_CALC_com_error(-5));
    EXPECT_EQ(Texts(3, 3260), std::vector<std::wstring>{L"Out of memory"});
    EXPECT_EQ(Texts(3, 3089), (std::vector<std::wstring>{L"Calculate", L"Calculate"}));
}

TEST_F(ReportContextTest, LogMessagesPostOneEntryPerText)
{
    rc().AppendLogMsg(500, eLevelWarning, nullptr, L"b", L"c");
    rc().InvalidLevelNameAssumed(L"Level");
    rc().InvalidStageName(L"Stage 1", eLevelError);
    // Each text after the fixed arguments becomes its own entry. eLevelWarning lands at level 1
    // and eLevelError at level 2.
    EXPECT_EQ(Texts(1, 500), (std::vector<std::wstring>{L"b", L"c"}));
    // InvalidLevelNameAssumed posts two entries at level 3, and the first has an empty
    // description.
    EXPECT_EQ(Texts(3, 3237), (std::vector<std::wstring>{L"", L"Level"}));
    EXPECT_EQ(Texts(2, 3234), std::vector<std::wstring>{L"Stage 1"});
    // Findings that carry only text register no ids.
    EXPECT_TRUE(summary.AccountIds().empty());
}

TEST_F(ReportContextTest, PartialCalculationIsAnErrorAndMakesTheCodeOne)
{
    host.SetMessage(3199, L"Stopped at limit %1!d! after sequence %2!d!");
    // The 3199 text is filled with 5 and 7 and posted at level 2 under the number 1000.
    rc().SeqDriverLimit_PartialCalc(5, 7);
    EXPECT_EQ(Texts(2, 1000), std::vector<std::wstring>{L"Stopped at limit 5 after sequence 7"});
    // The flag is reached through the class, so it is static and shared by every summary in the
    // process.
    EXPECT_EQ(COperationSummary::m_nAdditionalErrorCondition, 1);
    EXPECT_EQ(summary.Commit(), kSummaryPartial);
}

TEST_F(ReportContextTest, EquationErrorsAreGroupedByCodeAndRegisterTheirIds)
{
    rc().EqnError(CItemValue(eErrDivideByZero, L"x / 0"), eItemAssignment, 4, 5);
    rc().EqnError(CItemValue(eErrMissingData), eItemAccount, 8, 9);
    rc().EqnError(CItemValue(eErrDivideByZero), eItemDriver, 6, 0);
    // Equation errors are kept apart from the messages, keyed by error code: two divide-by-zero
    // entries and one missing-data entry.
    ASSERT_EQ(summary.EqnErrors().size(), 2u);
    const EqnErrorEntries& divide = summary.EqnErrors().at(eErrDivideByZero);
    ASSERT_EQ(divide.size(), 2u);
    EXPECT_EQ(divide[0].GetItemId(), 4);
    EXPECT_EQ(divide[0].GetSecondId(), 5);
    EXPECT_STREQ(divide[0].GetValue().getErrorMsg(), L"x / 0");
    EXPECT_EQ(divide[1].GetItemType(), eItemDriver);
    // The assignment registers both its ids, 4 and 5, as accounts. The account error registers
    // only 8, not its second id 9. The driver error adds 6 to the driver set instead.
    EXPECT_EQ(summary.AccountIds(), (std::set<long>{4, 5, 8}));
    EXPECT_EQ(summary.DriverIds(), std::set<long>{6});
}

TEST_F(ReportContextTest, AccountsWithTheSameSignatureAndBadCubeNames)
{
    std::vector<long> ids{5, 3, 5};
    // All three ids become entries in the given order, including the duplicate 5.
    rc().AccountWithSameSignature(ids, true);
    rc().CubeNameWithBadChar(21, eItemAttribute);
    EXPECT_EQ(Entries(1, 3253).size(), 3u);
    EXPECT_EQ(Entries(1, 3253)[1].GetItemId(), 3u);
    // The item type passed in is kept, and the attribute type routes id 21 to the attribute set.
    EXPECT_EQ(Entries(1, 3015)[0].GetItemType(), eItemAttribute);
    EXPECT_EQ(summary.AttributeIds(), std::set<long>{21});
}

TEST_F(ReportContextTest, EveryFindingHasItsNumberLevelAndKind)
{
    using Item = void (CReportContext::*)(const long) const;
    using Flow = void (CReportContext::*)(const long, const long) const;
    // One row per single-item finding: its posting method, plus the message number, level and item
    // type that the post must yield.
    struct ItemCase {
        Item post;
        unsigned long id;
        short level;
        short type;
    };
    // Flow findings take a source id and a destination id instead of an item id.
    struct FlowCase {
        Flow post;
        unsigned long id;
        short level;
        short type;
    };
    const CReportContext& r = rc();
    const ItemCase items[] = {
        {&CReportContext::AccountWithBadDim, 3000, 1, 3},
        {&CReportContext::AccountWithNoDriver, 3001, 1, 3},
        {&CReportContext::AccountWithZeroUserOutputQty, 3002, 2, 3},
        {&CReportContext::AccountWithZeroUserTDQ, 3003, 2, 3},
        {&CReportContext::AccountWithoutDim, 3004, 1, 3},
        {&CReportContext::AttributeWithoutAssoc, 3008, 1, 9},
        {&CReportContext::AssignmentWithoutSrcOrDest, 3010, 1, 3},
        {&CReportContext::CostElementWithoutParent, 3013, 1, 46},
        {&CReportContext::CycleInvalid, 3016, 2, 61},
        {&CReportContext::CycleOnly, 3018, 1, 3},
        {&CReportContext::CycleToSelf, 3019, 1, 3},
        {&CReportContext::DriverNotExist, 3028, 2, 3},
        {&CReportContext::AttributeWithoutValue, 3033, 1, 9},
        {&CReportContext::RollupAccountWithoutChild, 3034, 2, 2},
        {&CReportContext::MultipleMethods, 3067, 1, 3},
        {&CReportContext::NegativeTDQ, 3071, 1, 3},
        {&CReportContext::NegativeUsedQuantity, 3072, 1, 3},
        {&CReportContext::NotUsedAccount, 3079, 1, 3},
        {&CReportContext::NotUsedDriver, 3080, 1, 3},
        {&CReportContext::NotUsedExternalUnit, 3081, 1, 13},
        {&CReportContext::Over100Percent, 3084, 2, 3},
        {&CReportContext::AccountOverdriven, 3085, 2, 3},
        {&CReportContext::Under100Percent, 3088, 1, 3},
        {&CReportContext::ZeroCostAccount, 3091, 1, 3},
        {&CReportContext::ZeroCostCE, 3092, 1, 4},
        {&CReportContext::ZeroCostExternalUnit, 3093, 1, 13},
        {&CReportContext::AttributeUsedInMultStages, 3229, 1, 9},
        {&CReportContext::AccountWithNegUserTDQ, 3232, 1, 3},
        {&CReportContext::EqnDrvrInvalidArgumentType, 3048, 2, 6},
        {&CReportContext::EqnAttrInvalidArgumentType, 3039, 2, 9},
        {&CReportContext::EqnDrvrArgumentOutOfRange, 3035, 2, 6},
        {&CReportContext::EqnAttrArgumentOutOfRange, 3036, 2, 9},
        {&CReportContext::EqnDrvrCircularReference, 3046, 2, 6},
        {&CReportContext::EqnAttrCircularReference, 3037, 2, 9},
    };
    const FlowCase flows[] = {
        {&CReportContext::CycleUnitQty, 3020, 2, 11},
        {&CReportContext::NegativeQtyAssignment, 3068, 1, 5},
        {&CReportContext::NegativeQtyIBOC, 3069, 1, 11},
        {&CReportContext::NegativeQtyXBOC, 3070, 1, 12},
        {&CReportContext::ZeroQtyAssignment, 3094, 1, 5},
        {&CReportContext::ZeroQtyIBOC, 3095, 1, 11},
        {&CReportContext::ZeroQtyXBOC, 3096, 1, 12},
        {&CReportContext::SharedDriverValuesInconsistent, 3212, 3, 5},
        {&CReportContext::EqnDrvrDivideByZero, 3047, 2, 5},
        {&CReportContext::EqnAttrDivideByZero, 3038, 2, 10},
    };
    for (const ItemCase& c : items) {
        (r.*c.post)(42);
        // back() is the entry this iteration just posted; streaming c.id names the row that
        // failed.
        const CErrorMessageEntry& entry = Entries(c.level, c.id).back();
        EXPECT_EQ(entry.GetItemId(), 42u) << c.id;
        EXPECT_EQ(entry.GetSourceId(), 0u) << c.id;
        EXPECT_EQ(entry.GetItemType(), c.type) << c.id;
    }
    for (const FlowCase& c : flows) {
        (r.*c.post)(4, 5);
        const CErrorMessageEntry& entry = Entries(c.level, c.id).back();
        // Flow posts leave the item id at 0 and store the two ids as source and destination.
        EXPECT_EQ(entry.GetItemId(), 0u) << c.id;
        EXPECT_EQ(entry.GetSourceId(), 4u) << c.id;
        EXPECT_EQ(entry.GetDestinationId(), 5u) << c.id;
        EXPECT_EQ(entry.GetItemType(), c.type) << c.id;
    }
}

TEST_F(ReportContextTest, EquationFindingsWithTexts)
{
    rc().EqnDrvrSyntaxError(50, L"near +");
    rc().EqnAttrInvalidEquation(300, L"ignored");
    rc().EqnDrvrMissingData(7, 9, L"Cost");
    rc().EqnAttrInvalidDerivedSourceProp(301, L"Src");
    EXPECT_EQ(Texts(2, 3054), std::vector<std::wstring>{L"near +"});
    // EqnAttrInvalidEquation does not keep its text, so the entry's description is empty.
    EXPECT_EQ(Texts(2, 3040), std::vector<std::wstring>{L""});
    EXPECT_EQ(Texts(2, 3052), std::vector<std::wstring>{L"Cost"});
    EXPECT_EQ(Entries(2, 3061)[0].GetItemType(), eItemAttribute);
    // EqnDrvrMissingData's ids 7 and 9 register no driver; only the syntax error's 50 does. Both
    // attribute findings register their ids.
    EXPECT_EQ(summary.DriverIds(), std::set<long>{50});
    EXPECT_EQ(summary.AttributeIds(), (std::set<long>{300, 301}));
}

TEST_F(ReportContextTest, AssociationsWithoutAttributeNameTheirAccounts)
{
    // An empty id list sends no query and posts nothing.
    rc().AttriAssocWithoutAttribute({}, 12);
    EXPECT_TRUE(host.SqlCalls().empty());
    EXPECT_TRUE(summary.Messages().empty());

    host.SetMessage(3075, L"Account:");
    host.SetMessage(3076, L"Some accounts are missing");
    host.Queue(ResultSet({Num("Id"), Text("Name")}).Row({7, "[R] Labor"}).Row({9, "[C] Product"}));
    rc().AttriAssocWithoutAttribute({7, 9, 555}, 12);
    // Each account found gives a 3006 entry made of the 3075 text, a space and the name. Id 555
    // has no row, which adds one 3076 entry with that text.
    EXPECT_EQ(Texts(1, 3006),
              (std::vector<std::wstring>{L"Account: [R] Labor", L"Account: [C] Product"}));
    EXPECT_EQ(Texts(1, 3076), std::vector<std::wstring>{L"Some accounts are missing"});
    ASSERT_EQ(host.Sql(0).size(), 1u);
    // The ids go into one statement, separated by a comma and a space.
    EXPECT_NE(host.Sql(0)[0].find("WHERE  Id IN (7, 9, 555)"), std::string::npos);
}

TEST_F(ReportContextTest, AssociationsWithoutAttributeAreLookedUpHundredIdsAtATime)
{
    std::vector<long> ids;
    for (long id = 1; id <= 250; ++id)
        ids.push_back(id);
    // The 250 ids go out in batches of 100: 1 to 100, 101 to 200 and 201 to 250.
    rc().AttriAssocWithoutAttribute(ids, 12);
    const std::vector<std::string> sql = host.Sql(0);
    ASSERT_EQ(sql.size(), 3u);
    EXPECT_NE(sql[0].find("IN (1, 2, "), std::string::npos);
    EXPECT_NE(sql[0].find(", 100)"), std::string::npos);
    EXPECT_NE(sql[1].find("IN (101, "), std::string::npos);
    EXPECT_NE(sql[2].find("IN (201, "), std::string::npos);
    EXPECT_NE(sql[2].find(", 250)"), std::string::npos);
    // Three statements still give a single 3076 entry.
    EXPECT_EQ(Entries(1, 3076).size(), 1u);
}

TEST_F(ReportContextTest, AssociationsWithoutItemNameTheirAttributes)
{
    CModel model;
    orvik::test::ScriptCatalogue(host);
    orvik::test::InitializeModel(model);
    host.SetMessage(3078, L"Some attributes are missing");
    // Statement counts are compared against this value, so statements issued while setting up the
    // model are not counted.
    const size_t before = host.Sql(0).size();

    rc().AttriAssocWithoutItem({}, model);
    EXPECT_EQ(host.Sql(0).size(), before);
    EXPECT_TRUE(summary.Messages().empty());

    host.Queue(ResultSet({Num("Id"), Text("Name")}).Row({4, "Colour"}).Row({6, "Size"}));
    rc().AttriAssocWithoutItem({4, 6, 8}, model);
    // Attribute entries hold the bare name, without the prefix text that account entries get.
    EXPECT_EQ(Texts(1, 3009), (std::vector<std::wstring>{L"Colour", L"Size"}));
    EXPECT_EQ(Texts(1, 3078), std::vector<std::wstring>{L"Some attributes are missing"});
    ASSERT_EQ(host.Sql(0).size(), before + 1);
    const std::string sql = host.Sql(0).back();
    EXPECT_NE(sql.find("M12_Attribute"), std::string::npos) << sql;
    // This list has no space after its commas, unlike the account lookup.
    EXPECT_NE(sql.find("IN (4,6,8)"), std::string::npos) << sql;

    // Every attribute found: no 3078.
    host.Queue(ResultSet({Num("Id"), Text("Name")}).Row({5, "Weight"}));
    rc().AttriAssocWithoutItem({5}, model);
    // Every id is found here: 3009 grows to three entries while 3078 stays at one.
    EXPECT_EQ(Texts(1, 3009).size(), 3u);
    EXPECT_EQ(Texts(1, 3078).size(), 1u);
}

TEST_F(ReportContextTest, MessageTextsWithNumbers)
{
    host.SetMessage(4000, L"Limit %d reached at %s; 100%%");
    host.SetMessage(4001, L"From %1!d! to %2");
    // Without arguments, only %s changes, to %ls; %d and %% are left as written.
    EXPECT_EQ(rc().FormatError(4000), L"Limit %d reached at %ls; 100%%");
    // With arguments, the printf-style codes are filled in order and %% becomes %.
    EXPECT_EQ(rc().FormatError(4000, 5, 6), L"Limit 5 reached at 6; 100%");
    EXPECT_EQ(rc().FormatError(4001, 5, 6), L"From 5 to 6");
    // A numbered placeholder with no matching argument stays as written.
    EXPECT_EQ(rc().FormatError(4001, 8), L"From 8 to %2");
    // A number with no text set gives an empty result.
    EXPECT_EQ(rc().FormatError(4002, 8), L"");
}

TEST_F(ReportContextTest, TheStoredReportIsTheXmlFormattersText)
{
    // Nothing is stored before Commit. After it, the report is the formatter's XML, which here has
    // no findings.
    EXPECT_EQ(cc.GetOperationSummary(), L"");
    summary.Commit();
    EXPECT_EQ(cc.GetOperationSummary(), L"<REPORT ErrorCount=\"0\"></REPORT>");
}

TEST_F(ReportContextTest, CopiesPostIntoTheSameSummary)
{
    // A copy of the context posts into the same summary as the original, so the two posts give one
    // message with two entries.
    CReportContext copy(cc.m_oReportContext);
    copy.CycleToSelf(1);
    rc().CycleToSelf(2);
    EXPECT_EQ(Entries(1, 3019).size(), 2u);
}

} // namespace

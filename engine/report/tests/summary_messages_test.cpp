/*
 * Checks the attributes and reference texts that summary message entries, messages and
 * equation-error entries produce, and the order of message keys. The fixture loads the catalogue
 * texts, puts a command record with period "P" and scenario "S" into the static record that
 * messages read, and resets the static worst level. Each test therefore starts from the same
 * shared state. Flatten turns the produced pairs into plain string pairs, so a whole list can be
 * compared at once, order included.
 */
#include "engine/report/summary_messages.h"

#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Copies names and values in their order, so each comparison also checks the order in which
// attributes are written.
Pairs Flatten(const NameValuePairs& pairs)
{
    Pairs flat;
    for (const CNameValuePair& pair : pairs)
        flat.emplace_back(pair.GetName(), pair.GetValue());
    return flat;
}

// Builds an entry of item type 5 whose description defaults to "d"; a zero id stands for an id
// that is not set.
CErrorMessageEntry Entry(unsigned long item, unsigned long source, unsigned long destination,
                         const wchar_t* description = L"d")
{
    CErrorMessageEntry entry;
    entry.SetItemId(item);
    entry.SetSourceId(source);
    entry.SetDestinationId(destination);
    entry.SetItemType(5);
    entry.SetDescription(description);
    return entry;
}

class SummaryMessagesTest : public orvik::test::ReportTest {
protected:
    // Both statics outlive a test: the record supplies the Period and Scenario values, and
    // GetNameValuePairs raises the level, so each test starts from the fixture record and -1.
    SummaryMessagesTest()
    {
        CErrorMessage::m_xmlCmd = orvik::test::TestRecord();
        COperationSummary::m_eErrorLevel = -1;
    }
};

TEST_F(SummaryMessagesTest, EntryAttributesNameOnlyTheIdsThatAreSet)
{
    NameValuePairs pairs;
    // Zero item and destination ids are left out; the order is Description, then the ids that are
    // set, then ItemType.
    Entry(0, 5, 0).GetNameValuePairs(pairs, false);
    EXPECT_EQ(Flatten(pairs),
              (Pairs{{L"Description", L"d"}, {L"SourceId", L"5"}, {L"ItemType", L"5"}}));
    pairs.clear();
    // 0x123456789A is 78187493530, so the id is written whole in decimal and is not cut to 32
    // bits.
    Entry(0x123456789AL, 0, 7).GetNameValuePairs(pairs, false);
    EXPECT_EQ(Flatten(pairs), (Pairs{{L"Description", L"d"},
                                     {L"ItemId", L"78187493530"},
                                     {L"DestinationId", L"7"},
                                     {L"ItemType", L"5"}}));
}

TEST_F(SummaryMessagesTest, ReferenceTextsOfEntries)
{
    // Reference texts come from this static id map; an id absent from it counts as having no text.
    COperationSummary::m_mapIdStrings = {{5, L"[R] Five"}, {7, L"[C] Seven"}};
    struct Case {
        CErrorMessageEntry entry;
        std::wstring expected;
    };
    // An item with a text gives "text : description", and an empty description drops the
    // separator; a flow joins source and destination with " => " when the destination has a text.
    const Case cases[] = {
        {Entry(5, 0, 0), L"[R] Five : d"},
        {Entry(5, 0, 0, L""), L"[R] Five"},
        {Entry(9, 0, 0), L"d"},
        {Entry(0, 5, 0), L"d"},                 // source alone is not a flow
        {Entry(0, 9, 7), L" => [C] Seven : d"}, // only the destination has a text
        {Entry(0, 5, 9), L"[R] Five"},          // only the source has a text
        {Entry(0, 5, 7), L"[R] Five => [C] Seven : d"},
        {Entry(0, 0, 0, L""), L""},
    };
    for (Case c : cases) {
        EXPECT_EQ(c.entry.GetItemReference(), c.expected);
        // The text is kept in the entry and travels with copies.
        CErrorMessageEntry copy(c.entry);
        EXPECT_EQ(copy.GetItemReference(), c.expected);
    }
    // Copy assignment, like copy construction, keeps the detail after the reference text has been
    // built.
    CErrorMessageEntry detailed = Entry(5, 0, 0);
    detailed.SetMessageDetail(L"detail");
    detailed.GetItemReference();
    CErrorMessageEntry copy;
    copy = detailed;
    EXPECT_EQ(copy.GetMessageDetail(), L"detail");
}

TEST_F(SummaryMessagesTest, MessageAttributesUseTheFormattersRecordAndRaiseTheWorstLevel)
{
    // The period and scenario given here do not appear: the pairs take them from the static
    // command record.
    CErrorMessage message(3, 3019, L"own period", L"own scenario");
    message.SetDescription(L"a < b & 'c' > \"d\"");
    NameValuePairs pairs;
    // With escaping on, the five XML special characters become entities, and the message's level 3
    // raises the static worst level from -1.
    message.GetNameValuePairs(pairs, true);
    EXPECT_EQ(Flatten(pairs),
              (Pairs{{L"ResourceId", L"3019"},
                     {L"Period", L"P"},
                     {L"Scenario", L"S"},
                     {L"ErrorLevel", L"3"},
                     {L"Description", L"a &lt; b &amp; &apos;c&apos; &gt; &quot;d&quot;"}}));
    EXPECT_EQ(COperationSummary::m_eErrorLevel, 3);

    // Changing the static record changes the Period of messages rendered after it, and escaping
    // applies to that value too.
    std::strcpy(CErrorMessage::m_xmlCmd.m_szPeriodName, "Q&A");
    CErrorMessage warning(1, 3000, L"", L"");
    warning.SetDescription(L"x & y");
    pairs.clear();
    // pairs[1] is Period and pairs[4] is Description; with escaping off both stay raw.
    warning.GetNameValuePairs(pairs, false);
    EXPECT_EQ(pairs[1].GetValue(), L"Q&A");
    EXPECT_EQ(pairs[4].GetValue(), L"x & y");
    EXPECT_EQ(COperationSummary::m_eErrorLevel, 3); // never lowered
    pairs.clear();
    warning.GetNameValuePairs(pairs, true);
    EXPECT_EQ(pairs[1].GetValue(), L"Q&amp;A");
}

TEST_F(SummaryMessagesTest, KeysOrderByLevelNumberPeriodAndScenarioOnly)
{
    // Messages compare by level, then resource number, then period, then scenario; the description
    // is ignored, so a and b are equal keys.
    const lessOpEM less;
    CErrorMessage a(1, 3000, L"P", L"S");
    CErrorMessage b(1, 3000, L"P", L"S");
    b.SetDescription(L"other");
    EXPECT_FALSE(less(a, b));
    EXPECT_FALSE(less(b, a));
    EXPECT_TRUE(less(CErrorMessage(0, 9000, L"Z", L"Z"), a));
    EXPECT_TRUE(less(a, CErrorMessage(1, 3001, L"A", L"A")));
    // Period decides before scenario: "P" < "PA" even though scenario "S" > "A".
    EXPECT_TRUE(less(CErrorMessage(1, 3000, L"P", L"S"), CErrorMessage(1, 3000, L"PA", L"A")));
    EXPECT_TRUE(less(CErrorMessage(1, 3000, L"P", L"R"), a));
}

TEST_F(SummaryMessagesTest, EquationErrorAttributesAndReference)
{
    COperationSummary::m_mapIdStrings = {{9, L"Labor"}};
    // The head pairs take their description from the catalogue text of the error and report level
    // 2, which raises the worst level from 1 to 2.
    const CEqnErrorEntry entry(eErrDivideByZero, CItemValue(eErrDivideByZero, L"1/0"), eItemAccount,
                               9, 0);
    NameValuePairs head;
    COperationSummary::m_eErrorLevel = 1;
    entry.GetNameValuePairs1(head, true);
    EXPECT_EQ(Flatten(head), (Pairs{{L"ResourceId", L"3436"},
                                    {L"Period", L"P"},
                                    {L"Scenario", L"S"},
                                    {L"ErrorLevel", L"2"},
                                    {L"Description", L"Divide by zero"}}));
    EXPECT_EQ(COperationSummary::m_eErrorLevel, 2);

    NameValuePairs own;
    // The entry's own pairs use the item value's text as description and repeat the item id as the
    // source id; an account gives item type 3.
    entry.GetNameValuePairs2(own, true);
    EXPECT_EQ(Flatten(own), (Pairs{{L"Description", L"1/0"},
                                   {L"ItemId", L"9"},
                                   {L"SourceId", L"9"},
                                   {L"ItemType", L"3"}}));
    // With an empty description the reference still ends in the separator.
    EXPECT_EQ(entry.GetItemReference(), L"Labor : ");

    // An assignment gives item type 5 and a destination id; neither 4 nor 5 is in the map, so its
    // reference is empty.
    const CEqnErrorEntry flow(eErrDivideByZero, CItemValue(eErrDivideByZero), eItemAssignment, 4,
                              5);
    own.clear();
    flow.GetNameValuePairs2(own, false);
    EXPECT_EQ(Flatten(own), (Pairs{{L"Description", L""},
                                   {L"ItemId", L"4"},
                                   {L"SourceId", L"4"},
                                   {L"DestinationId", L"5"},
                                   {L"ItemType", L"5"}}));
    EXPECT_EQ(flow.GetItemReference(), L"");
}

} // namespace

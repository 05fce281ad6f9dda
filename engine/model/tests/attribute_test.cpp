/*
 * Unit tests that fix how dimensions, attribute values and attributes behave: the defaults of
 * fresh objects, which flags assignments and type changes set, how text, numbers and booleans
 * convert into one another, and what copies keep. The helpers Text, Double, Long and Bool build
 * values by plain assignment, so the conversion tables can start from each stored type. No test
 * shares state with another.
 */
#include "engine/model/attribute.h"
#include "engine/model/dimension.h"
#include "engine/model/model.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <map>
#include <string>

namespace {

// ---- dimensions --------------------------------------------------------------------------------------

TEST(Dimension, MembersLevelsAndFlags)
{
    const CDimMember member;
    EXPECT_EQ(member.Id(), -1);
    EXPECT_EQ(member.ParentId(), 0);
    EXPECT_EQ(member.DimensionId(), 0);
    EXPECT_EQ(member.Level(), -1);

    // Levels are read back by zero-based position in the order they were set, not by their own ids
    // (1 and 2 here).
    CDimension dimension(7, 3, L"REG", L"Region");
    EXPECT_EQ(dimension.Index(), 3);
    EXPECT_EQ(dimension.LevelCount(), 0u);
    dimension.SetLevel(CDimLevel(1, 7, L"Country"));
    dimension.SetLevel(CDimLevel(2, 7, L"City"));
    ASSERT_EQ(dimension.LevelCount(), 2u);
    EXPECT_STREQ(dimension.Level(0).Name(), L"Country");
    EXPECT_STREQ(dimension.Level(1).Name(), L"City");
    EXPECT_EQ(dimension.Level(1).DimId(), 7);
    EXPECT_EQ(CDimLevel().DimId(), -1);

    // Copy assignment must carry the loaded flags, the index and the levels, so only the names
    // flag set before the copy appears on it.
    EXPECT_FALSE(dimension.MemberNamesLoaded() || dimension.MemberRefsLoaded());
    dimension.SetMemberNamesLoaded();
    CDimension copy;
    copy = dimension;
    EXPECT_TRUE(copy.MemberNamesLoaded());
    EXPECT_FALSE(copy.MemberRefsLoaded());
    EXPECT_EQ(copy.Index(), 3);
    EXPECT_EQ(copy.LevelCount(), 2u);
    EXPECT_EQ(CDimension(kPeriodDimensionId, -1, L"P", L"Period").Index(), -1);
}

// ---- attribute values --------------------------------------------------------------------------------

TEST(AttrValue, ConstructionAndTypes)
{
    const CAttrValue plain;
    EXPECT_EQ(plain.Type(), eAttrDouble);
    EXPECT_EQ(static_cast<double>(plain), 0.0);
    EXPECT_FALSE(plain.IsCalculated() || plain.IsEvaluated() || plain.IsModified() ||
                 plain.IsSystem());

    struct Case {
        EAttributeType type;
        EDataType data;
    };
    // Each attribute type maps to a data type; the out-of-range type 29 falls to eDtEmpty.
    const Case cases[] = {{eAttrBoolean, eDtBoolean}, {eAttrText, eDtWString},
                          {eAttrDouble, eDtDouble},   {eAttrInteger, eDtInteger},
                          {EAttributeType(29), eDtEmpty}};
    for (const Case& c : cases)
        EXPECT_EQ(CAttrValue(c.type).DataType(), c.data) << c.type;
    // A fresh text value reads as an empty string through the pointer conversion, not as a null
    // pointer.
    EXPECT_STREQ(static_cast<const wchar_t*>(CAttrValue(eAttrText)), L"");
    EXPECT_EQ(static_cast<long>(CAttrValue(eAttrInteger)), 0);
    EXPECT_FALSE(static_cast<bool>(CAttrValue(eAttrBoolean)));
}

TEST(AttrValue, ScalarAssignmentMarksChanges)
{
    CAttrValue value;
    value = 5.0;
    EXPECT_TRUE(value.IsModified() && value.IsEvaluated());
    // The flags are cleared between steps so each assignment is seen alone: an equal double sets
    // only evaluated, while a different value or a different type also sets modified.
    value.SetModified(false);
    value.SetEvaluated(false);
    value = 5.0;   // equal: only evaluated
    EXPECT_TRUE(value.IsEvaluated());
    EXPECT_FALSE(value.IsModified());
    value = 6.0;
    EXPECT_TRUE(value.IsModified());

    value.SetModified(false);
    value = 6L;    // another type: a change
    EXPECT_EQ(value.Type(), eAttrInteger);
    EXPECT_TRUE(value.IsModified());
    value = true;
    EXPECT_EQ(value.Type(), eAttrBoolean);
    EXPECT_TRUE(value == true);
}

TEST(AttrValue, TextValues)
{
    CAttrValue value;
    value.SetCalculated(true);
    // Unlike a scalar, a text assignment leaves the flags as they were: calculated stays set and
    // evaluated is not raised.
    value = L"Cost";
    EXPECT_EQ(value.Type(), eAttrText);
    EXPECT_TRUE(value.IsCalculated());   // flags unchanged
    EXPECT_FALSE(value.IsEvaluated());
    // Text comparison ignores case but not length, so COST matches Cost and Costs does not.
    EXPECT_TRUE(value == L"COST");
    EXPECT_FALSE(value == L"Costs");

    // Assigning the value's own buffer back checks that the text survives being read from the
    // storage it replaces.
    value = static_cast<const wchar_t*>(value);   // its own text
    EXPECT_TRUE(value == L"cost");
    // A null text pointer is stored as the empty string, so the conversion still yields a readable
    // pointer.
    value = static_cast<const wchar_t*>(nullptr);
    ASSERT_NE(static_cast<const wchar_t*>(value), nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(value), L"");
    value = std::wstring(L"again");

    CAttrValue copy(value);
    // The copy owns its text: releasing the original's buffer leaves the copy reading again.
    value = 2.0;   // releases the text
    EXPECT_EQ(value.Type(), eAttrDouble);
    EXPECT_STREQ(static_cast<const wchar_t*>(copy), L"again");
    EXPECT_FALSE(value == L"again");   // no text: not equal
    // Self-assignment and assignment from a text value keep the text intact.
    copy = copy;
    value = copy;
    EXPECT_STREQ(static_cast<const wchar_t*>(value), L"again");
}

TEST(AttrValue, NullOnlyForTheNullDouble)
{
    CAttrValue value;
    EXPECT_FALSE(value.IsNull());
    // IsNull holds for a double equal to kNullMeasure; the other typed defaults are not null.
    value = kNullMeasure;
    EXPECT_TRUE(value.IsNull());
    EXPECT_FALSE(CAttrValue(eAttrBoolean).IsNull());
    EXPECT_FALSE(CAttrValue(eAttrText).IsNull());
    EXPECT_FALSE(CAttrValue(eAttrInteger).IsNull());
}

CAttrValue Text(const wchar_t* text)
{
    CAttrValue value;
    value = text;
    return value;
}

CAttrValue Double(double d)
{
    CAttrValue value;
    value = d;
    return value;
}

CAttrValue Long(long l)
{
    CAttrValue value;
    value = l;
    return value;
}

CAttrValue Bool(bool b)
{
    CAttrValue value;
    value = b;
    return value;
}

TEST(AttrValue, ChangeToBoolean)
{
    // Text becomes true for YES, True and 1; other text, including 2 and the empty string, gives
    // false.
    const std::pair<const wchar_t*, bool> texts[] = {
        {L"YES", true}, {L"True", true}, {L"1", true}, {L"no", false}, {L"2", false}, {L"", false}};
    for (const auto& [text, expected] : texts) {
        CAttrValue value = Text(text);
        value.ChangeTo(eAttrBoolean);
        EXPECT_EQ(value.Type(), eAttrBoolean);
        EXPECT_EQ(static_cast<bool>(value), expected) << static_cast<const void*>(text);
    }
    // A number converts by a non-zero test: -0.5 gives true and 0 gives false.
    CAttrValue d = Double(-0.5);
    d.ChangeTo(eAttrBoolean);
    EXPECT_TRUE(static_cast<bool>(d));
    CAttrValue l = Long(0);
    l.ChangeTo(eAttrBoolean);
    EXPECT_FALSE(static_cast<bool>(l));
}

TEST(AttrValue, ChangeToNumbers)
{
    struct Case {
        CAttrValue from;
        double asDouble;
        long asLong;
    };
    // Empty text becomes kNullMeasure as a double but 0 as an integer. Text is read as a leading
    // number, so 12.5abc gives 12.5 and 12, and x gives 0. Doubles truncate toward zero (-2.7 to
    // -2) and clamp to LONG_MAX or LONG_MIN when out of range.
    const Case cases[] = {
        {Text(L""), kNullMeasure, 0},
        {Text(L"12.5abc"), 12.5, 12},
        {Text(L"x"), 0.0, 0},
        {Text(L"-7"), -7.0, -7},
        {Bool(true), 1.0, 1},
        {Bool(false), 0.0, 0},
        {Long(42), 42.0, 42},
        {Double(-2.7), -2.7, -2},
                {Double(1e300), 1e300, LONG_MAX},
        {Double(-1e300), -1e300, LONG_MIN},
    };
    for (const Case& c : cases) {
        // The row index, taken by pointer difference, names the failing case.
        SCOPED_TRACE(&c - cases);
        CAttrValue d = c.from;
        d.ChangeTo(eAttrDouble);
        EXPECT_EQ(static_cast<double>(d), c.asDouble);
        CAttrValue l = c.from;
        l.ChangeTo(eAttrInteger);
        EXPECT_EQ(l.Type(), eAttrInteger);
        EXPECT_EQ(static_cast<long>(l), c.asLong);
    }
    // NaN converts to LONG_MAX, as an overflow does.
    CAttrValue nan = Double(std::numeric_limits<double>::quiet_NaN());
    nan.ChangeTo(eAttrInteger);
    EXPECT_EQ(static_cast<long>(nan), LONG_MAX);
}

TEST(AttrValue, ChangeToText)
{
    struct Case {
        CAttrValue from;
        const wchar_t* text;
    };
    // Doubles print with enough digits to round-trip, so 0.1 comes out as 0.10000000000000001, and
    // whole values print without a fraction; booleans print as 1 and 0.
    const Case cases[] = {{Double(0.1), L"0.10000000000000001"},
                          {Double(2.0), L"2"},
                          {Long(-15), L"-15"},
                          {Bool(true), L"1"},
                          {Bool(false), L"0"}};
    for (const Case& c : cases) {
        CAttrValue value = c.from;
        // The system flag set before the conversion must survive the type change.
        value.SetIsSystem(true);
        value.ChangeTo(eAttrText);
        EXPECT_STREQ(static_cast<const wchar_t*>(value), c.text);
        EXPECT_TRUE(value.IsSystem());   // flags stay
    }
    CAttrValue same = Text(L"kept");
    same.ChangeTo(eAttrText);
    EXPECT_STREQ(static_cast<const wchar_t*>(same), L"kept");
}

TEST(AttrValue, ClearEvaluatedFlagOverAMap)
{
    // for_all with FClearEvaluatedFlag clears the evaluated flag that the double assignments set
    // on each mapped value.
    std::map<CAttrAssocKey, CAttrValue> values;
    values[CAttrAssocKey(1, 2)] = 1.0;
    values[CAttrAssocKey(1, 3)] = 2.0;
    for_all(values, FClearEvaluatedFlag());
    for (const auto& [key, value] : values)
        EXPECT_FALSE(value.IsEvaluated());
    // Keys order by their first id before the second, so (1, 9) comes before (2, 0).
    EXPECT_TRUE(CAttrAssocKey(1, 9) < CAttrAssocKey(2, 0));
}

// ---- attributes --------------------------------------------------------------------------------------

TEST(Attribute, DefaultsCopiesAndTypes)
{
    const CAttribute blank;
    EXPECT_EQ(blank.Id(), -1);
    EXPECT_EQ(blank.SecondId(), 0);
    EXPECT_EQ(blank.AttrType(), -1);
    EXPECT_STREQ(blank.Formula(), L"");
    EXPECT_EQ(blank.DefaultValue().Type(), eAttrDouble);
    EXPECT_FALSE(blank.AssociationsLoaded());

    // The default is duplicated into the attribute: the text keeps its calculated flag but sits at
    // another address, and the attribute reports calculated.
    CAttrValue def = Text(L"red");
    def.SetCalculated(true);
    CAttribute colour(4, 2, L"Colour", L"COL", eAttrText, L"IF(x, \"red\")", def);
    EXPECT_TRUE(colour.IsCalculated());
    EXPECT_TRUE(colour.DefaultValue().IsCalculated());
    EXPECT_NE(static_cast<const wchar_t*>(colour.DefaultValue()),
              static_cast<const wchar_t*>(def));   // duplicated
    colour.SetAssociationsLoaded(true);

    // Copy construction and assignment both keep the associations-loaded flag and the default
    // text.
    CAttribute copy(colour);
    CAttribute assigned;
    assigned = colour;
    EXPECT_TRUE(copy.AssociationsLoaded() && assigned.AssociationsLoaded());
    EXPECT_STREQ(static_cast<const wchar_t*>(assigned.DefaultValue()), L"red");

    struct Case {
        EAttributeType type;
        EDataType data;
    };
    // Unlike CAttrValue, an integer attribute reports eDtEmpty as its data type.
    const Case cases[] = {{eAttrBoolean, eDtBoolean}, {eAttrText, eDtWString},
                          {eAttrDouble, eDtDouble},   {eAttrInteger, eDtEmpty}};
    for (const Case& c : cases)
        EXPECT_EQ(CAttribute(1, 0, L"", L"", c.type, L"", CAttrValue()).DataType(), c.data);
}

} // namespace

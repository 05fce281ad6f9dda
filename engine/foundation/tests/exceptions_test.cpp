/*
 * Runs the same constructor and copy checks against both CZELTProcException and CMSCV2Exception as
 * a typed test suite, then checks that the two are unrelated types. It also checks that
 * _CALC_com_error keeps its status code while its what() text equals that of a plain
 * std::exception.
 */
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

template <class E>
class EngineException : public ::testing::Test {};

using ExceptionTypes = ::testing::Types<CZELTProcException, CMSCV2Exception>;
TYPED_TEST_SUITE(EngineException, ExceptionTypes);

TYPED_TEST(EngineException, Constructors)
{
    // Every constructor form is covered: none, code only, text only, both, and a null text.
    // Description is expected to give an empty string rather than null whenever no text was
    // supplied.
    const TypeParam none;
    EXPECT_EQ(none.Error(), 0);
    EXPECT_STREQ(none.Description(), L"");

    const TypeParam cancelled(3254);
    EXPECT_EQ(cancelled.Error(), 3254);
    ASSERT_NE(cancelled.Description(), nullptr);
    EXPECT_STREQ(cancelled.Description(), L"");

    const TypeParam text(L"Operation Cancelled");
    EXPECT_EQ(text.Error(), 0);
    EXPECT_STREQ(text.Description(), L"Operation Cancelled");

    const TypeParam both(3181, L"solver");
    EXPECT_EQ(both.Error(), 3181);
    EXPECT_STREQ(both.Description(), L"solver");

    const TypeParam nullText(5, static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(nullText.Description(), L"");
}

TYPED_TEST(EngineException, CopiesOwnTheirDescription)
{
    TypeParam copy;
    {
        // The original dies at the end of this block, so the later checks on copy prove that
        // assignment gave it its own text.
        const TypeParam original(3016, L"host text");
        copy = original;
        TypeParam second(original);
        EXPECT_EQ(second.Error(), 3016);
        EXPECT_STREQ(second.Description(), L"host text");
        // Different pointers show the copy constructor duplicated the text rather than sharing it.
        EXPECT_NE(second.Description(), original.Description());
    }
    EXPECT_EQ(copy.Error(), 3016);
    EXPECT_STREQ(copy.Description(), L"host text");
    auto& self = copy;
    // Self-assignment must keep the description intact.
    copy = self;
    EXPECT_STREQ(copy.Description(), L"host text");
}

TEST(EngineException, TheTwoEngineExceptionsAreDistinctTypes)
{
    // Neither conversion nor the catch clauses may treat a CMSCV2Exception as a
    // CZELTProcException, so the first handler must be skipped.
    EXPECT_FALSE((std::is_convertible_v<CMSCV2Exception, CZELTProcException>));
    try {
        throw CMSCV2Exception(3181);
    } catch (const CZELTProcException&) {
        FAIL() << "caught as the other type";
    } catch (const CMSCV2Exception& e) {
        EXPECT_EQ(e.Error(), 3181);
    }
}

TEST(ComError, CarriesItsStatusAndTheStandardText)
{
    const _CALC_com_error error(-2147467259L);
    const _CALC_com_error copy(error);
    EXPECT_EQ(copy.Error(), -2147467259L);
    // what() is compared with a default std::exception, both directly and through a base
    // reference.
    EXPECT_STREQ(copy.what(), std::exception().what());
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), std::exception().what());
}

} // namespace

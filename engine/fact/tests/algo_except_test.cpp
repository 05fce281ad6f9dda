/*
 * Checks the algorithm exception types and rethrow_run_exception, which a caller invokes inside a
 * catch block to turn the exception in flight into a log line, host reports and a rethrown
 * exception. Messages covers the texts, assignment and self-assignment of algo_except. The
 * RunHandlerTest fixture registers message texts under numeric ids on the fake host, so exceptions
 * built from an id resolve to the words the expected logs contain. Each case raises one kind of
 * exception against a freshly started fact command and compares the captured log, the reports and
 * the dynamic type that comes out. Only the cancel may acknowledge the cancel request in SQL.
 */
#include "engine/fact/request/algo_except.h"

#include "engine/fact/tests/fact_fixture.h"
#include "engine/foundation/exceptions.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace zeltMSCV2;
using orvik::test::TestFact;
namespace slot = orvik::test::slot;

TEST(AlgoExcept, Messages)
{
    // A silent stop carries no text, a cancel a fixed code text, and a runtime error the text it
    // was given.
    EXPECT_EQ(algo_silent_stop().what(), L"");
    EXPECT_EQ(algo_cancel().what(), L"E_USER_CANCEL");
    EXPECT_EQ(algo_runtime_error(L"Out of memory", true).what(), L"Out of memory");
    // Plain assignment followed by assignment from a reference to the same object; the text must
    // survive both.
    algo_except copy;
    const algo_except original(L"text", false);
    copy = original;
    const algo_except& same = copy;
    copy = same;
    EXPECT_EQ(copy.what(), L"text");
}

class RunHandlerTest : public orvik::test::FactTest {
protected:
    // Each id here is one that a case below passes to an exception constructor, such as 3300 for
    // the invalid argument.
    RunHandlerTest()
    {
        host.SetMessage(3300, L"No valid stage filter");
        host.SetMessage(3301, L"Cannot write the fact table");
        host.SetMessage(3321, L"Dimension usage unresolved");
        host.SetMessage(3287, L"No user stage");
        host.SetMessage(3320, L"Not calculated");
        host.SetMessage(3262, L"The host reported an error");
    }
};

TEST_F(RunHandlerTest, EachKindIsLoggedReportedAndThrownOn)
{
    // raise throws the exception under test, log is the expected captured text, reports the
    // expected host report entries, and rethrown the exact dynamic type expected after the
    // handler.
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string log;
        std::vector<std::string> reports;
        const std::type_info& rethrown;
    };
    // The handler keeps some types and maps others: an invalid pointer comes back as
    // algo_invalid_arg, the integrity, domain, runtime and root errors as plain algo_except with a
    // 3089 report, a std::runtime_error as a plain std::exception, and a thrown int as
    // CMSCV2Exception.
    const Case cases[] = {
        {"silent stop", [] { throw algo_silent_stop(); }, "", {}, typeid(algo_silent_stop)},
        {"invalid argument", [] { throw algo_invalid_arg(3300); },
         "Argument error: No valid stage filter", {}, typeid(algo_invalid_arg)},
        {"invalid pointer", [] { throw algo_invalid_ptr(L"bad slot", false); },
         "Argument error: bad slot", {}, typeid(algo_invalid_arg)},
        {"database", [] { throw algo_db_error(3301); },
         "Unexpected database error: Cannot write the fact table", {}, typeid(algo_db_error)},
        {"cancel", [] { throw algo_cancel(); }, "E_USER_CANCEL",
         {"3/3254: Multi-stage / Build"}, typeid(algo_cancel)},
        {"model integrity", [] { throw algo_model_integrity(3321); },
         "Unexpected error: Dimension usage unresolved",
         {"3/3089: Multi-stage Contribution stopped: Dimension usage unresolved"},
         typeid(algo_except)},
        {"domain", [] { throw algo_domain_error(3287); }, "Unexpected error: No user stage",
         {"3/3089: Multi-stage Contribution stopped: No user stage"}, typeid(algo_except)},
        {"runtime", [] { throw algo_runtime_error(L"Out of memory", false); },
         "Unexpected error: Out of memory",
         {"3/3089: Multi-stage Contribution stopped: Out of memory"}, typeid(algo_except)},
        {"root", [] { throw algo_except(3320L); }, "Unexpected error: Not calculated",
         {"3/3089: Multi-stage Contribution stopped: Not calculated"}, typeid(algo_except)},
        {"fact engine exception", [] { throw CMSCV2Exception(5, L"solver"); },
         "Unexpected error: solver", {}, typeid(CMSCV2Exception)},
        {"standard exception", [] { throw std::runtime_error("boom"); },
         "Unexpected exception: boom", {}, typeid(std::exception)},
        // A failure of the host or the database: its message with the host's text as the entry.
        {"engine exception", [] { throw CZELTProcException(7, L"host"); }, "Unexpected database error: host",
         {"3/3089: host"}, typeid(CZELTProcException)},
        {"database failure", [] { throw CZELTProcException(3262, L"Duplicate entry"); },
         "Unexpected database error: Duplicate entry", {"3/3262: Duplicate entry"}, typeid(CZELTProcException)},
        {"anything", [] { throw 42; }, "Unexpected ... exception", {"3/3089:"},
         typeid(CMSCV2Exception)},
    };
    for (const Case& c : cases) {
        // A fresh fact and cleared records per case, so reports and SQL of earlier cases cannot
        // leak into this one.
        Start(TestFact());
        host.ClearRecords();
        orvik::test::LogCapture log;
        const std::type_info* rethrown = nullptr;
        try {
            // The inner catch(...) gives the handler an exception in flight to inspect; the outer
            // clauses catch what it throws.
            try {
                c.raise();
            } catch (...) {
                rethrow_run_exception(*cmd);
            }
        } catch (const algo_except& e) {
            rethrown = &typeid(e);
        } catch (const CMSCV2Exception& e) {
            rethrown = &typeid(e);
            // A lone "3/3089:" report marks the case of an unknown exception, whose replacement
            // must carry error 3181.
            if (c.reports.size() == 1 && c.reports[0] == "3/3089:") {
                EXPECT_EQ(e.Error(), 3181) << c.name;
            }
        } catch (const std::exception& e) {
            rethrown = &typeid(e);
        } catch (const CZELTProcException& e) {
            rethrown = &typeid(e);
        }
        // Stays null only if the handler returned without throwing.
        ASSERT_NE(rethrown, nullptr) << c.name;
        EXPECT_EQ(*rethrown, c.rethrown) << c.name << ": " << rethrown->name();
        EXPECT_EQ(log.text, c.log) << c.name;
        EXPECT_EQ(Reports(), c.reports) << c.name;

        // Only the cancel acknowledges the cancel request, once.
        int acknowledgements = 0;
        for (const std::string& sql : host.Sql(slot::ExecuteSQL))
            if (sql.find("SET Status = 1") != std::string::npos) {
                ++acknowledgements;
                EXPECT_NE(sql.find("CUBECONFIGID = 4"), std::string::npos);
                EXPECT_NE(sql.find("OPERATIONID='F7'"), std::string::npos);
            }
        // Exactly one status update for the cancel and none for every other kind, so a repeated or
        // stray acknowledgement fails.
        EXPECT_EQ(acknowledgements, c.rethrown == typeid(algo_cancel) ? 1 : 0) << c.name;
    }
}

} // namespace

// The built orvik keeps passwords out of every line it writes: the echo of the job, the
// messages and the parse traces, wherever the password stands in the job (on another line than
// its keyword, behind a comment, in a connection text, in a macro variable) and however the
// driver manager reads a connection text that holds one.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvik {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using suite::JobRun;

class Secrets : public suite::Suite {
protected:
    std::string Job(const std::string& name, const std::string& text) { return folder.Write(name, text); }

    // Runs the job with the macro variable PW set from the environment, as a user keeps a
    // password out of the job and the command line.
    JobRun RunWithPassword(const std::string& job, const std::string& password)
    {
        return Run(job, "env PW='" + password + "'", "--set PW");
    }
};

// A QUERY on the connection the PROC statement's CONNECTION= names, with the parse traces on.
std::string QueryJob(const std::string& connection)
{
    return "options debug=SYN SEM;\n"
           "proc zelt dsn=\"&DSN\" connection=\"" + connection + "\";\n"
           "  load model='Demo\\Bike Works' period='P04' scenario='ACT';\n"
           "  query 'SELECT Refnum AS Product, Cost FROM M40_AccountCenter\n"
           "         WHERE PeriodId = 4 AND ModuleId = 3 ORDER BY Id' / out=work.products;\n"
           "quit;\n";
}

TEST_F(Secrets, ARefusedConnectionTextShowsNoPieceOfItsPassword)
{
    // The ";" in the password ends its value as the driver manager reads the text: what follows
    // would be a keyword of its own, and the text is refused without naming it.
    const JobRun run = RunWithPassword(Job("semicolon.job", "options debug=SYN SEM;\n"
                                                            "proc zelt dsn=\"&DSN\" connection=\"DSN=&DSN;PWD=&PW\";\n"
                                                            "quit;\n%put code: &PROCZELTCC;\n"),
                                       "Zq9;Tl7x=1");
    EXPECT_THAT(run.output, AllOf(HasSubstr("ERROR 807-200: CONNECTION= '********' is refused"),
                                  HasSubstr("\ncode: 190\n")));
    EXPECT_THAT(run.output, AllOf(Not(HasSubstr("Zq9")), Not(HasSubstr("Tl7x")))) << run.output;
}

TEST_F(Secrets, APasswordOfAConnectionTextIsReadAsTheDriverManagerReadsIt)
{
    // A password that holds ";" and "=" is one value in braces; a key with a tab before its "="
    // is the driver manager's PWD. Either logs in, and neither shows in the traces or the echo.
    const testing::DatabaseSettings& db = testing::Database();
    Direct("CREATE USER IF NOT EXISTS 'orvik_braced'@'localhost' IDENTIFIED BY 'Zq9;Tl7x=1'");
    Direct("GRANT SELECT ON `" + db.database + "`.* TO 'orvik_braced'@'localhost'");
    struct Case {
        std::string connection;
        std::string password;
    };
    const Case cases[] = {
        {"DSN=&LOGIN_DSN;UID=orvik_braced;PWD={&PW}", "Zq9;Tl7x=1"},
        {"DSN=&LOGIN_DSN;UID=&LOGIN_USER;PWD\t=&PW", db.loginPassword},
        {"DSN=&LOGIN_DSN;UID=&LOGIN_USER; Password =&PW", db.loginPassword},
    };
    for (const Case& c : cases) {
        const JobRun run = RunWithPassword(Job("query.job", QueryJob(c.connection)), c.password);
        EXPECT_EQ(run.status, 0) << c.connection << "\n" << run.output;
        EXPECT_EQ(Work(run, "products").rows, (suite::TextRows{{"C1", "6900"}, {"C2", "4725"}, {"C3", "1375"}}))
            << c.connection;
        EXPECT_THAT(run.output, HasSubstr("SEM:   slot 15: ********")) << c.connection;
        EXPECT_THAT(run.output, AllOf(Not(HasSubstr(c.password)), Not(HasSubstr("Tl7x")))) << run.output;
    }
}

TEST_F(Secrets, PasswordsWrittenInTheJobReachNoLine)
{
    // The value on the line after its keyword, behind a comment, across lines, holding what
    // looks like a macro reference, and on a line that an earlier statement ends on.
    const JobRun run = RunWithPassword(Job("written.job", "options debug=SYN SEM;\n"
                                                          "proc zelt dsn=\"&DSN\" uid='u' pw=\n"
                                                          "  \"Zq9Next\";\n"
                                                          "quit;\n"
                                                          "proc zelt dsn=\"&DSN\" uid='u' pw /* it */ = \"Zq9Comment\";\n"
                                                          "quit;\n"
                                                          "proc zelt dsn=\"&DSN\" uid='u' password\n"
                                                          "  = 'Zq9Across' ;\n"
                                                          "quit;\n"
                                                          "proc zelt dsn=\"&DSN\" uid='u' pw=\"Ab1&Zq9Dddd\";\n"
                                                          "quit; proc zelt dsn=\"&DSN\" uid='u' pw=Zq9Shared;\n"
                                                          "quit;\n"
                                                          "%put pw=&PW;\n"),
                                       "Kept4Put");
    EXPECT_THAT(run.output, Not(HasSubstr("Zq9"))) << run.output;
    EXPECT_THAT(run.output, AllOf(HasSubstr("\n   3    ********;\n"),
                                  HasSubstr("\n   5  proc zelt dsn=\"&DSN\" uid='u' pw /* it */ = ********;\n"),
                                  HasSubstr("\n   8    = ******** ;\n"),
                                  HasSubstr("\n  11  quit; proc zelt dsn=\"&DSN\" uid='u' pw=********;\n"),
                                  HasSubstr("WARNING 129-11: Apparent symbolic reference ******** not resolved.")));
    // What the job asks to print is printed.
    EXPECT_THAT(run.output, HasSubstr("\npw=Kept4Put\n"));
}

} // namespace
} // namespace orvik

// Where the tests find the private database server (scripts/mariadb.sh).
#ifndef ORVIK_TESTING_DB_SETTINGS_H
#define ORVIK_TESTING_DB_SETTINGS_H

#include <string>

namespace orvik::testing {

struct DatabaseSettings {
    std::string dsn;       // ODBC data source of the model database, with its own login
    std::string database;  // name of the model database
    std::string envFile;   // the file the settings came from
    std::string pidFile;   // the server's pid file; empty when the file names none
    std::string socket;    // the server's socket file; empty when the file names none
    std::string loginDsn;       // a data source storing no credentials
    std::string loginUser;      // a login with a password for it
    std::string loginPassword;
    std::string stoppedDsn;     // a data source whose server never runs
};

// The settings that the server's start script wrote into its env file: the file named by
// the environment variable ORVIK_DB_ENV, else the one of this build's server. Exports the
// file's ODBCSYSINI and ODBCINI into the process, so that the ODBC driver manager finds the
// private data source; the driver manager reads them when the first ODBC environment is
// made, so call this before any ODBC call. Read once; throws std::runtime_error when the file is missing or
// incomplete (the server was not started).
const DatabaseSettings& Database();

}  // namespace orvik::testing

#endif

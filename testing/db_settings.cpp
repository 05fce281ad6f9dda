/*
 * Finds and loads, once per process, the settings file that the database server's start script
 * writes. EnvFile picks the path, and Load parses its KEY=VALUE lines, checks the required keys
 * and exports the two ODBC variables. Database keeps the result in a function-local static.
 */
#include "testing/db_settings.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace orvik::testing {

namespace {

std::string EnvFile() {
    // A set but empty ORVIK_DB_ENV counts as unset and falls through to the build's own file.
    if (const char* named = std::getenv("ORVIK_DB_ENV"); named && *named) return named;
#ifdef ORVIK_DB_ENV_FILE
    return ORVIK_DB_ENV_FILE;
#else
    throw std::runtime_error("no database settings: set ORVIK_DB_ENV to the server's db.env");
#endif
}

DatabaseSettings Load() {
    DatabaseSettings settings;
    settings.envFile = EnvFile();
    std::ifstream in(settings.envFile);
    if (!in) {
        throw std::runtime_error("no database settings in " + settings.envFile +
                                 " (start the server with scripts/mariadb.sh start)");
    }
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        std::size_t eq = line.find('=');
        // The value is everything after the first '=', so it may itself hold '='. Lines without
        // '=' or starting with '#' are skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos && line[0] != '#') values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (const char* key : {"ORVIK_DB_DSN", "ORVIK_DB_NAME", "ODBCSYSINI", "ODBCINI"}) {
        if (values[key].empty()) {
            throw std::runtime_error(std::string("database settings without ") + key + " in " +
                                     settings.envFile);
        }
    }
    setenv("ODBCSYSINI", values["ODBCSYSINI"].c_str(), 1);
    setenv("ODBCINI", values["ODBCINI"].c_str(), 1);
    settings.dsn = values["ORVIK_DB_DSN"];
    settings.database = values["ORVIK_DB_NAME"];
    settings.pidFile = values["ORVIK_DB_PID_FILE"];
    settings.socket = values["ORVIK_DB_SOCKET"];
    settings.loginDsn = values["ORVIK_DB_LOGIN_DSN"];
    settings.loginUser = values["ORVIK_DB_LOGIN_USER"];
    settings.loginPassword = values["ORVIK_DB_LOGIN_PASSWORD"];
    settings.stoppedDsn = values["ORVIK_DB_STOPPED_DSN"];
    return settings;
}

}  // namespace

const DatabaseSettings& Database() {
    // If Load throws, the static stays uninitialized and the next call tries again.
    static const DatabaseSettings settings = Load();
    return settings;
}

}  // namespace orvik::testing

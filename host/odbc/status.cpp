/*
 * Formats a status as its SQLSTATE in brackets, then the message.
 */
#include "host/odbc/status.h"

namespace orvik::odbc {

std::string Status::Text() const {
    if (sqlstate.empty()) return message;
    return "[" + sqlstate + "] " + message;
}

}  // namespace orvik::odbc

// The source texts a procedure may submit (xalinit, xalbufs, xalstup, xalproc, xalterm), as
// this host recognises them. Nothing else is run: no macro processing, no "&", no other
// statement. Each form is matched against its fixed prefix and suffix:
//
//   A  pass-through:  " PROC SQL;  CONNECT TO odbc(dsn=D uid=U pwd=P DBMAX_TEXT=N);  EXECUTE ( "
//                     SQL " ) by odbc; DISCONNECT FROM odbc;  QUIT; "
//   B  query view:    " PROC SQL;  CONNECT TO odbc(dsn=D uid=U pwd=P DBMAX_TEXT=N); CREATE VIEW "
//                     NAME " as  select * from connection to odbc  ( " SQL " );  DISCONNECT FROM
//                     odbc;  QUIT; "
//   C  staging view:  " PROC SQL; CONNECT TO odbc (dsn=D uid=U pwd=P DBMAX_TEXT=N);  CREATE VIEW
//                     testView as select * from connection to odbc  (  SELECT * from " TABLE
//                     " );  DISCONNECT FROM odbc; QUIT ; "
//   D  ODBC insert:   " PROC SQL; libname sqlConn odbc  dsn=D uid=U pwd=P;  insert into sqlConn."
//                     TABLE " (INSERTBUFF=N) select * from work.bulkload_K ; libname sqlConn CLEAR ;
//                     proc sql; drop table work.bulkload_K; "
//   E  Oracle insert: " proc SQL; libname oraConn oracle  path=D schema=S user='U' password='P';
//                     insert into oraConn." TABLE " (BULKLOAD=YES) select * from work.bulkload_K ;
//                     libname oraConn CLEAR; proc sql; drop table work.bulkload_K; "
//   F  library statement: " PROC SQL; libname sqlConn odbc  dsn=D uid=U pwd=P; " SQL
//                     " ; libname sqlConn CLEAR ; QUIT; "
//
// The SQL of A, B and C runs to the suffix, so it may hold ";", quotes and line ends. The
// connection group of A, B and C is read with the keys " uid=", " pwd=" and the last
// " DBMAX_TEXT=" that is followed by the form's middle; D and E are split into statements at
// ";" outside single quotes. The login of F ends at its first ";" and its SQL runs to the
// suffix, as in A. Table names must pass orvik_valid_table_name.
#ifndef ORVIK_HOST_ORVIK_SUBMISSION_H
#define ORVIK_HOST_ORVIK_SUBMISSION_H

#include <string>
#include <string_view>

namespace orvik::host {

// A login: a blank user id or password means the data source's own.
struct Login {
    std::string dsn;
    std::string uid;
    std::string pwd;
};

struct Submission {
    enum class Form { Execute, View, StagingView, Insert, OracleInsert, LibraryExecute };
    Form form = Form::Execute;
    Login login;
    int maxText = 0;        // A, B, C: DBMAX_TEXT, the longest text a view column holds
    std::string sql;        // A, B, C, F: the statement or query, as submitted
    std::string member;     // B, C: the view's name; D, E: the staged data set's name
    std::string table;      // C, D, E: the table
};

// Recognises a submitted text; false with the reason when it is none of the forms.
bool ParseSubmission(std::string_view text, Submission& out, std::string& reason);

// The text with the values of its passwords (pwd= of a connection group, password='...')
// replaced by asterisks, for the log.
std::string MaskSubmission(std::string_view text);

// Whether a text is a member name of the library WORK.
bool ValidMemberName(std::string_view name);

// A member name in the case that keys the library.
std::string MemberKey(std::string_view name);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_SUBMISSION_H

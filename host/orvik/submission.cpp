/*
 * Recognises the fixed source texts a procedure may submit and extracts their login, SQL, table
 * and member. ParseSubmission tries the connected forms when the text starts with one of their
 * prefixes, otherwise the insert forms and then the library statement. Each form matches its
 * literal pieces exactly, blanks and case included. MaskSubmission works independently and only
 * rewrites password values for the log; the member helpers check and key names of the WORK
 * library.
 */
#include "host/orvik/submission.h"

#include "abi/host.h"

#include <cctype>
#include <vector>

namespace orvik::host {
namespace {

// Pieces of the connected forms A, B and C.
constexpr std::string_view kPrefixAB = " PROC SQL;  CONNECT TO odbc(dsn=";
// Differs from kPrefixAB only in its blanks, and that difference is what tells form C from A and
// B.
constexpr std::string_view kPrefixC = " PROC SQL; CONNECT TO odbc (dsn=";
constexpr std::string_view kMaxTextKey = " DBMAX_TEXT=";
constexpr std::string_view kUidKey = " uid=";
constexpr std::string_view kPwdKey = " pwd=";
constexpr std::string_view kMiddleA = ");  EXECUTE ( ";
constexpr std::string_view kSuffixA = " ) by odbc; DISCONNECT FROM odbc;  QUIT; ";
constexpr std::string_view kMiddleB = "); CREATE VIEW ";
constexpr std::string_view kViewQueryB = " as  select * from connection to odbc  ( ";
constexpr std::string_view kSuffixB = " );  DISCONNECT FROM odbc;  QUIT; ";
constexpr std::string_view kMiddleC =
    ");  CREATE VIEW testView as select * from connection to odbc  (  SELECT * from ";
constexpr std::string_view kSuffixC = " );  DISCONNECT FROM odbc; QUIT ; ";
// Form C always names its view testView and selects everything from the given table.
constexpr std::string_view kStagingView = "testView";
constexpr std::string_view kStagingSelect = "SELECT * from ";

// Statements of the insert forms D and E.
constexpr std::string_view kConnectD = " libname sqlConn odbc  dsn=";
constexpr std::string_view kConnectE = " libname oraConn oracle  path=";
constexpr std::string_view kSchemaKey = " schema=";
constexpr std::string_view kUserKey = " user=";
constexpr std::string_view kPasswordKey = " password=";
constexpr std::string_view kInsertD = "insert into sqlConn.";
constexpr std::string_view kInsertE = "insert into oraConn.";
constexpr std::string_view kBufferD = " (INSERTBUFF=";
constexpr std::string_view kBufferE = " (BULKLOAD=YES";
constexpr std::string_view kFromWork = ") select * from work.";
constexpr std::string_view kDropWork = "drop table work.";
// A staged member is this prefix followed only by digits, compared without regard to case.
constexpr std::string_view kStagedPrefix = "bulkload_";

// The library statement F.
constexpr std::string_view kPrefixF = " PROC SQL; libname sqlConn odbc  dsn=";
constexpr std::string_view kSuffixF = " ; libname sqlConn CLEAR ; QUIT; ";

// Nine digits keep any accepted count within an int, at most 999999999.
constexpr size_t kMaxDigits = 9;

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Only blanks are trimmed here and in Trim; tabs and line ends stay.
std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    text = TrimLeft(text);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at the start of text (1 to kMaxDigits of them); 0 when there are none.
size_t DigitsAt(std::string_view text)
{
    size_t n = 0;
    // Counts up to one past the limit, so a run of ten or more digits is rejected whole rather
    // than read as its first nine: "1234567890" gives 0, "123)" gives 3.
    while (n < text.size() && n <= kMaxDigits && IsDigit(text[n]))
        ++n;
    return n > kMaxDigits ? 0 : n;
}

// Expects only the digits that DigitsAt found; with at most nine of them it cannot overflow.
int ToInt(std::string_view digits)
{
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// A blank value means the data source's own.
std::string LoginValue(std::string_view value)
{
    // A value of only blanks becomes empty; any other value is kept with its blanks.
    return Trim(value).empty() ? std::string() : std::string(value);
}

// "D uid=U pwd=P": the data source up to the first " uid=", the user id up to the first
// " pwd=" after it, the password to the end.
bool ParseLoginGroup(std::string_view group, Login& login)
{
    // Keys are found by their first occurrence after the previous key, so the password may hold
    // anything. For "DS uid= pwd=x", dsn is DS, uid is empty and pwd is x; a blank data source
    // fails.
    const size_t uid = group.find(kUidKey);
    if (uid == std::string_view::npos)
        return false;
    const size_t pwd = group.find(kPwdKey, uid + kUidKey.size());
    if (pwd == std::string_view::npos)
        return false;
    login.dsn = std::string(Trim(group.substr(0, uid)));
    login.uid = LoginValue(group.substr(uid + kUidKey.size(), pwd - uid - kUidKey.size()));
    login.pwd = LoginValue(group.substr(pwd + kPwdKey.size()));
    return !login.dsn.empty();
}

// The connected forms: prefix, "D uid=U pwd=P DBMAX_TEXT=N" and a middle that starts with
// `middle`; rest receives the text after the middle, up to the suffix.
bool MatchConnected(std::string_view text, std::string_view prefix, std::string_view middle,
                    std::string_view suffix, Submission& out, std::string_view& rest)
{
    // The length check keeps prefix and suffix from overlapping before the body is cut out.
    if (!StartsWith(text, prefix) || !EndsWith(text, suffix) || text.size() < prefix.size() + suffix.size())
        return false;
    const std::string_view body = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    // Searches backwards and takes the last " DBMAX_TEXT=" that is followed by digits and the
    // middle, so a password that itself contains the key stays whole. A match at position 0 is not
    // tried because the login must precede it.
    for (size_t at = body.rfind(kMaxTextKey); at != std::string_view::npos && at > 0;
         at = body.rfind(kMaxTextKey, at - 1)) {
        const std::string_view after = body.substr(at + kMaxTextKey.size());
        const size_t digits = DigitsAt(after);
        if (digits == 0 || !StartsWith(after.substr(digits), middle))
            continue;
        // Once a key matches, the login must parse; earlier occurrences are not tried.
        if (!ParseLoginGroup(body.substr(0, at), out.login))
            return false;
        out.maxText = ToInt(after.substr(0, digits));
        rest = after.substr(digits + middle.size());
        // For "...DBMAX_TEXT=32767);  EXECUTE ( select 1 ) by odbc;..." maxText is 32767 and rest
        // is "select 1"; a value of 0 is refused.
        return out.maxText > 0;
    }
    return false;
}

// Tries A, then B, then C. A and B share a prefix and are told apart only by their middles.
bool ParseConnected(std::string_view text, Submission& out)
{
    std::string_view rest;
    if (MatchConnected(text, kPrefixAB, kMiddleA, kSuffixA, out, rest)) {
        out.form = Submission::Form::Execute;
        out.sql = std::string(rest);
        return !Trim(rest).empty();
    }
    if (MatchConnected(text, kPrefixAB, kMiddleB, kSuffixB, out, rest)) {
        // The view name ends at the first occurrence of the query text, so the SQL after it may
        // contain that text again.
        const size_t as = rest.find(kViewQueryB);
        if (as == std::string_view::npos)
            return false;
        out.form = Submission::Form::View;
        out.member = std::string(rest.substr(0, as));
        out.sql = std::string(rest.substr(as + kViewQueryB.size()));
        return ValidMemberName(out.member) && !Trim(out.sql).empty();
    }
    if (MatchConnected(text, kPrefixC, kMiddleC, kSuffixC, out, rest)) {
        out.form = Submission::Form::StagingView;
        out.member = std::string(kStagingView);
        out.table = std::string(rest);
        out.sql = std::string(kStagingSelect) + out.table;
        return orvik_valid_table_name(out.table.data(), out.table.size()) != 0;
    }
    return false;
}

// Statements split at ";" outside single quotes (a doubled quote stays inside).
std::vector<std::string_view> Statements(std::string_view text)
{
    std::vector<std::string_view> out;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled quote toggles twice and so leaves the state unchanged, which is how it stays
        // inside a quoted value.
        if (text[i] == '\'')
            quoted = !quoted;
        else if (text[i] == ';' && !quoted) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last ";" is always added, so a text ending in ";" yields a final blank
    // part; ParseInsertForm counts on it to get seven parts.
    out.push_back(text.substr(start));
    return out;
}

// A quoted value at the start of text ('...' with doubled quotes inside): its value and the
// text after it.
bool QuotedValue(std::string_view text, std::string& value, std::string_view& rest)
{
    // 'it''s' gives the value it's, and rest starts after the closing quote; a text with no
    // closing quote fails.
    if (text.empty() || text.front() != '\'')
        return false;
    value.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            value += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
        }
        rest = text.substr(i + 1);
        return true;
    }
    return false;
}

// "path=D schema=S user='U' password='P'".
bool ParseOracleLogin(std::string_view group, Login& login)
{
    // The schema must be present, but its value is not kept. The user value must be quoted, and "
    // password=" with its leading blank must follow the closing quote directly. Only blanks may
    // follow the password.
    const size_t schema = group.find(kSchemaKey);
    if (schema == std::string_view::npos)
        return false;
    const size_t user = group.find(kUserKey, schema + kSchemaKey.size());
    if (user == std::string_view::npos)
        return false;
    std::string uid;
    std::string pwd;
    std::string_view rest;
    if (!QuotedValue(group.substr(user + kUserKey.size()), uid, rest) || !StartsWith(rest, kPasswordKey) ||
        !QuotedValue(rest.substr(kPasswordKey.size()), pwd, rest) || !Trim(rest).empty())
        return false;
    login.dsn = std::string(Trim(group.substr(0, schema)));
    login.uid = LoginValue(uid);
    login.pwd = LoginValue(pwd);
    return !login.dsn.empty();
}

// "work.bulkload_K": the member name.
bool StagedMember(std::string_view text, std::string& member)
{
    // The prefix matches in any case, but at least one digit must follow it: "BULKLOAD_7" passes
    // and "bulkload_" fails; the name is kept as written.
    if (text.size() <= kStagedPrefix.size() || MemberKey(text.substr(0, kStagedPrefix.size())) !=
                                                    MemberKey(kStagedPrefix))
        return false;
    for (char c : text.substr(kStagedPrefix.size())) {
        if (!IsDigit(c))
            return false;
    }
    member = std::string(text);
    return ValidMemberName(member);
}

// "insert into <conn>.TABLE (<hint>...) select * from work.MEMBER".
bool ParseInsert(std::string_view statement, std::string_view into, std::string_view hint, Submission& out)
{
    // The table runs up to the first occurrence of the hint and must pass orvik_valid_table_name.
    statement = Trim(statement);
    if (!StartsWith(statement, into))
        return false;
    statement.remove_prefix(into.size());
    const size_t open = statement.find(hint);
    if (open == std::string_view::npos)
        return false;
    out.table = std::string(statement.substr(0, open));
    std::string_view rest = statement.substr(open + hint.size());
    // Only D's hint is followed by a buffer count; it must have 1 to 9 digits, but its value is
    // not stored.
    if (hint == kBufferD) {
        const size_t digits = DigitsAt(rest);
        if (digits == 0)
            return false;
        rest.remove_prefix(digits);
    }
    if (!StartsWith(rest, kFromWork))
        return false;
    return orvik_valid_table_name(out.table.data(), out.table.size()) &&
           StagedMember(rest.substr(kFromWork.size()), out.member);
}

bool ParseInsertForm(std::string_view text, Submission& out)
{
    const std::vector<std::string_view> parts = Statements(text);
    // Seven parts with a blank last one means six ";" outside quotes and only blanks after the
    // last of them.
    if (parts.size() != 7 || !Trim(parts[6]).empty())
        return false;
    // The case of the opening statement alone selects the form: "PROC SQL" for D, "proc SQL" for
    // E.
    const bool odbc = Trim(parts[0]) == "PROC SQL";
    const bool oracle = Trim(parts[0]) == "proc SQL";
    if (odbc) {
        if (!StartsWith(parts[1], kConnectD) || !ParseLoginGroup(parts[1].substr(kConnectD.size()), out.login) ||
            !ParseInsert(parts[2], kInsertD, kBufferD, out) || Trim(parts[3]) != "libname sqlConn CLEAR")
            return false;
        out.form = Submission::Form::Insert;
    } else if (oracle) {
        if (!StartsWith(parts[1], kConnectE) || !ParseOracleLogin(parts[1].substr(kConnectE.size()), out.login) ||
            !ParseInsert(parts[2], kInsertE, kBufferE, out) || Trim(parts[3]) != "libname oraConn CLEAR")
            return false;
        out.form = Submission::Form::OracleInsert;
    } else {
        return false;
    }
    const std::string_view drop = Trim(parts[5]);
    // The dropped member must be the inserted one, compared by key so case does not matter.
    return Trim(parts[4]) == "proc sql" && StartsWith(drop, kDropWork) &&
           MemberKey(drop.substr(kDropWork.size())) == MemberKey(out.member);
}

// F: the login group up to the first ";", then a blank and the statement up to the suffix.
bool ParseLibraryStatement(std::string_view text, Submission& out)
{
    // The login ends at the first ";" in the body, so that group holds no ";". The SQL after it
    // must start with exactly one blank, which is dropped.
    if (!StartsWith(text, kPrefixF) || !EndsWith(text, kSuffixF) || text.size() < kPrefixF.size() + kSuffixF.size())
        return false;
    const std::string_view body = text.substr(kPrefixF.size(), text.size() - kPrefixF.size() - kSuffixF.size());
    const size_t end = body.find(';');
    if (end == std::string_view::npos || !ParseLoginGroup(body.substr(0, end), out.login))
        return false;
    const std::string_view rest = body.substr(end + 1);
    if (!StartsWith(rest, " ") || Trim(rest).empty())
        return false;
    out.form = Submission::Form::LibraryExecute;
    out.sql = std::string(rest.substr(1));
    return true;
}

} // namespace

bool ValidMemberName(std::string_view name)
{
    // Requires a length from 1 to ORVIK_MEMBER_NAME_MAX and a first character that is not a digit.
    if (name.empty() || name.size() > ORVIK_MEMBER_NAME_MAX || IsDigit(name.front()))
        return false;
    for (char c : name) {
        // Accepts only ASCII letters, digits and underscores; the 0x80 test rejects any byte that
        // the locale's isalnum might accept.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Upper-cases byte by byte, so "Bulkload_1" and "BULKLOAD_1" share a key.
std::string MemberKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// A text with a connected prefix is decided by the connected forms alone. out is reset again
// before the library attempt so that fields left by a failed insert match do not carry over;
// reason is written only on failure.
bool ParseSubmission(std::string_view text, Submission& out, std::string& reason)
{
    out = Submission();
    if (StartsWith(text, kPrefixAB) || StartsWith(text, kPrefixC)) {
        if (ParseConnected(text, out))
            return true;
        reason = "not a pass-through statement or view this host runs";
        return false;
    }
    if (ParseInsertForm(text, out))
        return true;
    out = Submission();
    if (ParseLibraryStatement(text, out))
        return true;
    reason = "not a statement this host runs";
    return false;
}

// Works on the raw text without parsing the form, so it also masks texts that ParseSubmission
// rejects.
std::string MaskSubmission(std::string_view text)
{
    std::string out(text);
    constexpr std::string_view kMask = "********";
    // pwd=... up to the last " DBMAX_TEXT=" after it, else up to the next ";".
    for (size_t at = out.find("pwd="); at != std::string::npos; at = out.find("pwd=", at)) {
        const size_t start = at + 4;
        size_t end = out.rfind(kMaxTextKey);
        if (end == std::string::npos || end < start)
            end = out.find(';', start);
        if (end == std::string::npos)
            end = out.size();
        out.replace(start, end - start, kMask);
        // Resumes after the inserted mask so that the same key is not matched again.
        at = start + kMask.size();
    }
    // password='...' with doubled quotes inside.
    for (size_t at = out.find("password='"); at != std::string::npos; at = out.find("password='", at)) {
        // Skips doubled quotes as QuotedValue does and stops at the closing quote, which is kept;
        // with no closing quote the mask runs to the end of the text.
        const size_t start = at + 10;
        size_t end = start;
        while (end < out.size()) {
            if (out[end] == '\'' && end + 1 < out.size() && out[end + 1] == '\'')
                end += 2;
            else if (out[end] == '\'')
                break;
            else
                ++end;
        }
        out.replace(start, end - start, kMask);
        at = start + kMask.size();
    }
    return out;
}

} // namespace orvik::host

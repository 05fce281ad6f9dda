// The classes of the stand-in machine: the query bridge brixDataFeed, whose doQuery runs the
// query over ODBC (host/odbc), its result class JNIresult, and the console class logOutput.
#include "host/java/java_vm.h"

#include "host/odbc/connection.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace orvik::java {
namespace {

// Compared without regard to case; only the first column with this name becomes the cost, and any
// later one stays a text column.
constexpr char kCostColumn[] = "Cost";

// The result of doQuery: every column but the cost column as text, and each row's cost.
struct QueryResult : Object {
    std::string exception;  // empty when the query ran
    // Names of the non-cost columns, in query order; each row's texts line up with them.
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // One cost per row, 0.0 when the query has no cost column or a cost cannot be read.
    std::vector<double> costs;
};

// The JNIresult argument; null (with NullPointerException pending) when it is none.
const QueryResult* ResultArg(Vm& vm, const OrvikJavaValue& arg)
{
    // The cast also yields null for a reference to some other kind of object, so a wrong type
    // raises NullPointerException as well.
    const auto* result = dynamic_cast<const QueryResult*>(vm.Resolve(arg.l).get());
    if (!result)
        vm.Throw("java.lang.NullPointerException", "no query result");
    return result;
}

// Empty text for a null measure; a whole number below 1e15 prints without a decimal point,
// anything else with 15 significant digits. Example: 42.0 gives "42", 2.5 gives "2.5", 1e20 gives
// "1e+20".
std::string NumberText(double value)
{
    if (value == BRIDGE_NULL_MEASURE)
        return std::string();
    char text[40];
    // The finiteness test is needed because trunc leaves infinity unchanged, so infinity would
    // otherwise count as whole.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

double CostOf(const DBContext& record, std::size_t column)
{
    if (record.columns[column].type == BRIDGE_COLUMN_NUMERIC) {
        const double value = odbc::NumberAt(record, column);
        return value == BRIDGE_NULL_MEASURE ? 0.0 : value;
    }
    const std::string text(odbc::TextAt(record, column));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An end still at the start means no number was read.
    return end != text.c_str() && std::isfinite(value) ? value : 0.0;
}

// Runs the query; a failure is kept as the result's exception text.
void RunQuery(const std::string& connection, const std::string& user, const std::string& password,
              const std::string& query, QueryResult& result)
{
    std::unique_ptr<odbc::Connection> db;
    // Connection settings come from the environment; a failure here leaves the result with an
    // exception and no rows.
    odbc::Status status = odbc::Connection::OpenText(connection, user, password, odbc::SettingsFromEnvironment(), db);
    if (!status.ok()) {
        result.exception = status.Text();
        return;
    }
    odbc::Cursor cursor;
    status = db->Query(query, cursor);
    if (!status.ok()) {
        result.exception = status.Text();
        return;
    }
    const std::vector<odbc::ColumnInfo>& columns = cursor.Columns();
    // columns.size() stands for no cost column; the check on it in the loop keeps only the first
    // match.
    std::size_t cost = columns.size();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (cost == columns.size() && strcasecmp(columns[c].name.c_str(), kCostColumn) == 0)
            cost = c;
        else
            result.columns.push_back(columns[c].name);
    }
    for (;;) {
        bool row = false;
        // Fetch sets row to false once the cursor is past its last row.
        status = cursor.Fetch(row);
        if (!status.ok()) {
            result.exception = status.Text();
            // Rows read before a failing fetch are dropped, so a result never has an exception
            // alongside partial rows.
            result.rows.clear();
            result.costs.clear();
            return;
        }
        if (!row)
            break;
        const DBContext& record = *cursor.Record();
        std::vector<std::string> texts;
        texts.reserve(result.columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c == cost)
                continue;
            texts.push_back(record.columns[c].type == BRIDGE_COLUMN_NUMERIC ? NumberText(odbc::NumberAt(record, c))
                                                                            : std::string(odbc::TextAt(record, c)));
        }
        result.rows.push_back(std::move(texts));
        // Keeps costs at one entry per row even without a cost column.
        result.costs.push_back(cost < columns.size() ? CostOf(record, cost) : 0.0);
    }
}

// ---- brixDataFeed --------------------------------------------------------------------------------

OrvikJavaValue SetQueryLocInfo(Vm&, const OrvikJavaValue*) { return orvik_java_int(0); }

// doQuery(connection, driver class, user id, password, query, model, period, scenario): the
// driver class and the names of the model, period and scenario are not needed over ODBC.
OrvikJavaValue DoQuery(Vm& vm, const OrvikJavaValue* args)
{
    // Argument 1, the driver class, and arguments 5 to 7 are not read.
    const std::string* connection = vm.StringOf(args[0].l);
    const std::string* user = vm.StringOf(args[2].l);
    const std::string* password = vm.StringOf(args[3].l);
    const std::string* query = vm.StringOf(args[4].l);
    // A result object is returned on every path; failures are told apart only by its exception
    // text.
    auto result = std::make_shared<QueryResult>();
    // The query text is checked before the connection text, so a call lacking both reports the
    // missing query.
    if (!query)
        result->exception = "doQuery: no query text";
    else if (!connection)
        result->exception = "doQuery: no connection text; give CONNECTION= on the PROC statement";
    else
        RunQuery(*connection, user ? *user : std::string(), password ? *password : std::string(), *query, *result);
    // The row count goes to the console only when the query ran.
    if (result->exception.empty())
        vm.Print("doQuery: " + std::to_string(result->rows.size()) + " rows");
    return orvik_java_object(vm.NewLocal(result));
}

// Null both when the query ran and when the argument is not a query result.
OrvikJavaValue GetException(Vm& vm, const OrvikJavaValue* args)
{
    const QueryResult* result = ResultArg(vm, args[0]);
    if (!result || result->exception.empty())
        return orvik_java_object(nullptr);
    return orvik_java_object(vm.NewString(result->exception));
}

OrvikJavaValue GetReport(Vm& vm, const OrvikJavaValue* args)
{
    // Only checks the argument, which may leave NullPointerException pending; the report is always
    // 0.
    ResultArg(vm, args[0]);
    return orvik_java_int(0);
}

OrvikJavaValue GetColumns(Vm& vm, const OrvikJavaValue* args)
{
    const QueryResult* result = ResultArg(vm, args[0]);
    if (!result)
        return orvik_java_object(nullptr);
    // A fresh array of fresh strings on every call, held in a new local reference.
    auto names = std::make_shared<ObjectArray>();
    for (const std::string& name : result->columns)
        names->items.push_back(std::make_shared<StringObject>(name));
    return orvik_java_object(vm.NewLocal(names));
}

OrvikJavaValue GetNumofRows(Vm& vm, const OrvikJavaValue* args)
{
    const QueryResult* result = ResultArg(vm, args[0]);
    // A missing result counts as zero rows, with NullPointerException pending.
    return orvik_java_int(result ? static_cast<int32_t>(result->rows.size()) : 0);
}

OrvikJavaValue GetResults(Vm& vm, const OrvikJavaValue* args)
{
    const QueryResult* result = ResultArg(vm, args[0]);
    if (!result)
        return orvik_java_object(nullptr);
    // One inner string array per row, in the order of the non-cost column names.
    auto rows = std::make_shared<ObjectArray>();
    rows->items.reserve(result->rows.size());
    for (const std::vector<std::string>& texts : result->rows) {
        auto row = std::make_shared<ObjectArray>();
        for (const std::string& text : texts)
            row->items.push_back(std::make_shared<StringObject>(text));
        rows->items.push_back(std::move(row));
    }
    return orvik_java_object(vm.NewLocal(rows));
}

OrvikJavaValue GetDimcost(Vm& vm, const OrvikJavaValue* args)
{
    const QueryResult* result = ResultArg(vm, args[0]);
    if (!result)
        return orvik_java_double(0);
    // args[1] is the row index, checked against costs, which hold one entry per row.
    const int32_t row = args[1].i;
    if (row < 0 || static_cast<std::size_t>(row) >= result->costs.size()) {
        // The message follows the form of Java's own array bounds message.
        vm.Throw("java.lang.ArrayIndexOutOfBoundsException",
                 "Index " + std::to_string(row) + " out of bounds for length " + std::to_string(result->costs.size()));
        return orvik_java_double(0);
    }
    return orvik_java_double(result->costs[static_cast<std::size_t>(row)]);
}

// Reports 1 on every call.
OrvikJavaValue GetDiagnostic(Vm&, const OrvikJavaValue*) { return orvik_java_int(1); }

// ---- logOutput -----------------------------------------------------------------------------------

OrvikJavaValue Bytes(Vm& vm, std::string_view text)
{
    // Copies the text into a new byte array held in a new local reference.
    auto bytes = std::make_shared<ByteArray>();
    bytes->bytes.assign(text.begin(), text.end());
    return orvik_java_object(vm.NewLocal(bytes));
}

// Taking the console empties it, so each call returns only what was printed since the previous
// one.
OrvikJavaValue SnapLog(Vm& vm, const OrvikJavaValue*) { return Bytes(vm, vm.TakeConsole()); }

OrvikJavaValue GetSeparationChars(Vm& vm, const OrvikJavaValue*) { return Bytes(vm, Vm::kLineSeparator); }

// Each entry gives the Java name, the exact signature, the return kind and the body; lookups match
// name and signature, and Call also checks the return kind.
const MethodDef kBridgeMethods[] = {
    {"setQueryLocInfo", ORVIK_JAVA_SIG_SET_QUERY_LOC_INFO, 'I', &SetQueryLocInfo},
    {"doQuery", ORVIK_JAVA_SIG_DO_QUERY, 'L', &DoQuery},
    {"getException", ORVIK_JAVA_SIG_GET_EXCEPTION, 'L', &GetException},
    {"getReport", ORVIK_JAVA_SIG_GET_REPORT, 'I', &GetReport},
    {"getColumns", ORVIK_JAVA_SIG_GET_COLUMNS, 'L', &GetColumns},
    {"getNumofRows", ORVIK_JAVA_SIG_GET_NUM_OF_ROWS, 'I', &GetNumofRows},
    {"getresults", ORVIK_JAVA_SIG_GET_RESULTS, 'L', &GetResults},
    {"getDimcost", ORVIK_JAVA_SIG_GET_DIMCOST, 'D', &GetDimcost},
    {"getDiagnostic", ORVIK_JAVA_SIG_GET_DIAGNOSTIC, 'I', &GetDiagnostic},
};

const MethodDef kConsoleMethods[] = {
    {"snapLog", ORVIK_JAVA_SIG_SNAP_LOG, 'L', &SnapLog},
    {"getSeparationChars", ORVIK_JAVA_SIG_GET_SEPARATION_CHARS, 'L', &GetSeparationChars},
};

// Lets each class definition take its method count from the array itself.
template <std::size_t N>
constexpr int Count(const MethodDef (&)[N])
{
    return static_cast<int>(N);
}

const ClassDef kBridge = {"brixDataFeed", kBridgeMethods, Count(kBridgeMethods)};
// JNIresult has no methods: FindClass finds it, but every method lookup on it fails.
const ClassDef kResult = {"JNIresult", nullptr, 0};
const ClassDef kConsole = {"logOutput", kConsoleMethods, Count(kConsoleMethods)};

} // namespace

const std::vector<const ClassDef*>& KnownClasses()
{
    // Built once on first use; FindClass searches these in order by simple name.
    static const std::vector<const ClassDef*> classes = {&kBridge, &kResult, &kConsole};
    return classes;
}

} // namespace orvik::java

// The engine's four exported entry points, looked up by name by the host procedure, and the
// building of their command records.
//
// Every entry first compares the caller's interface version word with 324: on a mismatch it
// writes 324 into the word and returns 1 without reading the request (no logger is installed, no
// file written). Otherwise the three command entries copy the CommandData into a CXML, name the
// command ("CALC", "APPLYATTRS", "MDLVRFY"), install the loggers the request asks for and run the
// command director; cppExecuteFactGen builds a FACTCMD from the FACT request and its definition
// chains and runs the director's fact dispatch. The caller's records are never written.
//
// Request texts are read within their fields, also when a field holds no terminator, and every
// one goes through the same checked narrow-to-wide conversion: the process locale's when it
// converts the whole text, else the host's own transcoder, so that names in the host's character
// set arrive unchanged. A null array with a positive count is empty. No exception
// reaches the host: an entry that fails on its own steps writes a line to the host log and
// returns 3.
#ifndef ORVIK_ENGINE_ENTRY_ENTRY_POINTS_H
#define ORVIK_ENGINE_ENTRY_ENTRY_POINTS_H

#include "abi/requests.h"
#include "engine/report/command_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
long cppExecuteCalc(CommandData* request, int* version);
long cppApplyAttributes(CommandData* request, int* version);
long cppExecuteModelValidate(CommandData* request, int* version);
long cppExecuteFactGen(FACT* request, int* version);
}

// True when the word holds the engine's interface version; the word holds it afterwards.
bool AcceptVersion(int* version);

// A text field of a request in wide form: the bytes up to the first NUL or the field's end, through
// the process locale when it converts them all, else through the host's transcoder.
std::wstring RequestText(const char* field, size_t capacity);
template <size_t N>
std::wstring RequestText(const char (&field)[N])
{
    return RequestText(field, N);
}

// The fact command of a request. The filter values are copied into `filters`, which the command
// points at and which must outlive it.
void BuildFactCommand(const FACT& request, FACTCMD& fact, std::vector<int64_t>& filters);

// Appends one MEMDEF1 per member of a dimension definition to the command: by id (with the
// reference of the same position, when there is one) when the definition has member ids, else by
// reference (member id -1). `index` is left at the loop's end; `length` and `capacity` at 0.
void getMemberFilter(const DIMDEF* definition, long& index, int& length, int& capacity,
                     FACTCMD& fact);

#endif // ORVIK_ENGINE_ENTRY_ENTRY_POINTS_H

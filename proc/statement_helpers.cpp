// The helpers the statements share: the published return code, number clamps, text fields
// cut on a character boundary, the message limit, the operation id, the refusal message and
// the procedure's view of macro variables and of the model list.
#include "proc/executor.h"

#include "abi/utf8.h"
#include "proc/catalogue_lookups.h"
#include "proc/frame.h"
#include "proc/statement_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace proc {
namespace {

// Used by MessageLimit when the slot is absent, or holds 0 or a negative value other than -1.
constexpr int kDefaultMessageLimit = 50;
// OperationId cuts a given id to at most min(capacity, 64) bytes, so at most 63 bytes of text
// remain before the terminating zero.
constexpr int kOperationIdField = 64;
constexpr char kMask[] = "********";
constexpr char kOperationIdRule[] = "an operation id holds only letters, digits and the characters . _ : -";

// The ranges are explicit, so the locale plays no part, and bytes of multibyte UTF-8 characters
// fail the operation id check.
bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

// A copy of a macro variable's text (empty when it is absent).
std::string MacroText(const char* name)
{
    OrvikMacroServices& macro = HostBlock()->macro;
    int32_t length = 0;
    // xjsymgc hands back a buffer and its length; the text is copied into value before xjsymfr
    // releases it.
    char* text = macro.xjsymgc(macro.xalanch(), name, &length);
    std::string value = text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    if (text)
        macro.xjsymfr(text);
    return value;
}

// Resetting the pointer and the count lets a second call, or RefreshModelList after a failure, run
// without freeing the list again.
void FreeModelList(ProcState& state)
{
    if (state.modelList)
        FreeMPSInfo(state.modelList);
    state.modelList = nullptr;
    state.modelListCount = 0;
}

// The old list is freed first, so when GetModelPeriodScenarioInfo fails the state holds no list
// and a count of 0, and the host's code is returned.
int RefreshModelList(ProcState& state)
{
    FreeModelList(state);
    MPSInfo* list = nullptr;
    int count = 0;
    const int code = GetModelPeriodScenarioInfo(&list, &count);
    if (code == 0) {
        state.modelList = list;
        state.modelListCount = count;
    }
    return code;
}

// An unreadable return code variable reads as 0; the value saturates to int64 and then to int, so
// 3e10 gives INT_MAX and NaN gives 0.
int CurrentReturnCode()
{
    OrvikMacroServices& macro = HostBlock()->macro;
    double value = 0;
    if (macro.xjsymgn(macro.xalanch(), kReturnCodeVariable, &value) != ORVIK_RC_OK)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(ClampToInt64(value), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// 2^63 is exact as a double while INT64_MAX is not, so `>= kLimit` catches every value too large;
// -2^63 itself converts exactly, and fractions truncate toward zero (-2.7 gives -2).
int64_t ClampToInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The field is zeroed first, so it stays terminated; orvik_utf8_head picks the head within
// capacity-1 bytes. The message is posted only when the text is longer than capacity, so a 64-byte
// text in a 64-byte field is cut to 63 bytes silently, while true is still returned.
bool CutInto(std::string_view text, char* field, size_t capacity, int message)
{
    std::memset(field, 0, capacity);
    const size_t n = orvik_utf8_head(text.data(), text.size(), capacity - 1);
    if (n > 0)
        std::memcpy(field, text.data(), n);
    if (text.size() > capacity && message != 0)
        Post(message);
    return n < text.size();
}

// strnlen reads at most capacity bytes, so an unterminated source is bounded; null reads as empty,
// and no message is posted.
void CopyField(const char* text, char* field, size_t capacity)
{
    CutInto(std::string_view(text ? text : "", text ? strnlen(text, capacity) : 0), field, capacity, 0);
}

int64_t EngineLimit(int64_t value)
{
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// -1 passes through unchanged; -5 gives 50 and 5e9 gives 2147483647.
int64_t MessageLimit(const Statement& statement)
{
    const int64_t limit = statement.Integer(kSlotMessageLimit, kDefaultMessageLimit);
    if (limit == -1)
        return -1;
    return limit < 1 ? kDefaultMessageLimit : EngineLimit(limit);
}

// With secret set, the mask replaces the value, so the refused value never reaches the log.
void PostRefused(const char* option, std::string_view value, const char* rule, bool secret)
{
    const std::string shown = secret ? std::string(kMask) : std::string(value);
    Post(kMsgRefused, "sss", option, shown.c_str(), rule);
}

// A given id is cut, then checked; on refusal false is returned with generated untouched. Without
// one, a fresh UUID is formatted into the full capacity and generated is set to 1.
bool OperationId(const Statement& statement, char* field, size_t capacity, int32_t* generated)
{
    std::memset(field, 0, capacity);
    if (statement.Has(kSlotOperationId)) {
        CutInto(statement.Text(kSlotOperationId), field, std::min<size_t>(capacity, kOperationIdField),
                kMsgOperationIdCut);
        // The check runs on the cut text, so bytes past the cut are never checked.
        const std::string_view id(field);
        if (!std::all_of(id.begin(), id.end(), [](char c) {
                return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == ':' || c == '-';
            })) {
            PostRefused("OPID=", id, kOperationIdRule);
            return false;
        }
        *generated = 0;
        return true;
    }
    OrvikSystemServices& system = HostBlock()->system;
    uint8_t uuid[16] = {};
    system.wzuuicr(uuid);
    system.wzuuits(uuid, field, static_cast<int32_t>(capacity));
    *generated = 1;
    return true;
}
} // namespace proc

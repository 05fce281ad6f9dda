// A procedure for the host's tests: it runs the host's statement parser over procedure
// ZELT's real grammar and keeps, for every statement, the record the parser handed over (as
// readable texts) and the status word, and publishes a code per statement that a test chooses.
#ifndef ORVIK_HOST_ORVIK_TESTS_CAPTURE_PROCEDURE_H
#define ORVIK_HOST_ORVIK_TESTS_CAPTURE_PROCEDURE_H

#include "abi/host.h"
#include "proc/frame.h"
#include "testing/orvik_host.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvik::host::test {

struct CapturedStatement {
    int code = -1;                       // slot 1, -1 when absent
    std::map<int, std::string> slots;    // slot -> "text:...", "number:...", "numbers:a,b", "items:x|y"
    std::vector<int> switches;
    int status = 0;                      // the status word when the statement ran
};

struct CaptureState {
    OrvikHostBlock* block = nullptr;
    std::vector<CapturedStatement> statements;
    int runs = 0;
    int quits = 0;
    int trace = 0;
    // The code published and the callback result for the statement with this index.
    std::function<double(size_t)> publish = [](size_t) { return 0.0; };
    std::function<int32_t(size_t)> result = [](size_t) { return ORVIK_STATEMENT_GO_ON; };
};

inline CaptureState& Capture()
{
    static CaptureState state;
    return state;
}

inline std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Slots that hold text lists in ZELT's grammar.
inline bool IsTextList(int slot) { return slot == 25 || slot == 26 || slot == 27 || slot == 29; }

inline CapturedStatement Decode(const OrvikStatementRecord& record, int16_t status)
{
    CapturedStatement out;
    out.status = status;
    for (int n = 1; n < ORVIK_STATEMENT_SLOTS; ++n) {
        const OrvikValueSlot& s = record.slots[n];
        if (!s.present)
            continue;
        if (n == 1) {
            out.code = static_cast<int>(s.value.number);
            continue;
        }
        std::string text;
        if (s.type == ORVIK_VALUE_NUMBER && (n == 16 || n == 28)) {
            text = "numbers:";
            const auto* numbers = static_cast<const double*>(s.address);
            for (int64_t i = 0; i < s.value.count; ++i)
                text += (i ? "," : "") + Number(numbers[i]);
        } else if (s.type == ORVIK_VALUE_NUMBER) {
            text = "number:" + Number(s.value.number);
        } else if (IsTextList(n)) {
            text = "items:";
            const auto* items = static_cast<const char*>(s.address);
            for (int64_t i = 0; i < s.value.count;) {
                const std::string item(items + i);
                text += (i ? "|" : "") + item;
                i += static_cast<int64_t>(item.size()) + 1;
            }
        } else {
            text = "text:" + std::string(static_cast<const char*>(s.address), static_cast<size_t>(s.value.length));
        }
        out.slots[n] = text;
    }
    for (int n = 0; n < ORVIK_STATEMENT_SWITCH_BYTES * 8; ++n) {
        if (record.switches[n / 8] & (0x80 >> (n % 8)))
            out.switches.push_back(n);
    }
    return out;
}

inline const OrvikModuleDescriptor* CaptureMain(OrvikHostBlock* block, void*)
{
    static OrvikModuleDescriptor descriptor = [] {
        OrvikModuleDescriptor d{};
        std::memcpy(d.tag, ORVIK_IMAGE_TAG, sizeof d.tag);
        d.tagValue = ORVIK_IMAGE_TAG_VALUE;
        return d;
    }();
    Capture().block = block;
    return &descriptor;
}

inline int32_t CaptureStatement(OrvikPrintRecord* print)
{
    CaptureState& c = Capture();
    const size_t index = c.statements.size();
    c.statements.push_back(Decode(*print->statement, print->status));
    print->status = 0;
    c.block->macro.xjsympn(c.block->macro.xalanch(), "PROCZELTCC", c.publish(index));
    return c.result(index);
}

inline void CaptureEntry()
{
    CaptureState& c = Capture();
    OrvikHostBlock* b = c.block;
    OrvikGrammarBlock block{};
    block.format = ORVIK_GRAMMAR_FORMAT;
    block.grammar = &proc::ZeltGrammar();
    block.tokenRoutine = b->parser.vir2g("xttk");
    block.semanticRoutine = b->parser.vir2g("xsem");
    block.anchor = b->parser.xtanch();
    OrvikPrintRecord print{};
    OrvikParserBlock parser{};
    parser.statement = &CaptureStatement;
    parser.run = [](OrvikPrintRecord*) -> int32_t { ++Capture().runs; return 0; };
    parser.quit = [](OrvikPrintRecord*) -> int32_t { ++Capture().quits; return 2; };
    b->parser.xsproc(&block, &print, c.trace, &parser);
    b->system.xexit(0);
}

// A host whose procedure ZELT is the capturing procedure.
class CaptureHostTest : public orvik::test::OrvikHostTest {
protected:
    void SetUp() override
    {
        OrvikHostTest::SetUp();
        Capture() = CaptureState();
        host.BindProcedure("ZELT", &CaptureMain, &CaptureEntry);
    }
};

} // namespace orvik::host::test

#endif // ORVIK_HOST_ORVIK_TESTS_CAPTURE_PROCEDURE_H

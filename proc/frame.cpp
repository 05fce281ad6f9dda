// The procedure entry and its frame: state, channels, macro variables, memory pool, grammar
// and parse, and the step's code.
#include "proc/frame.h"

#include "proc/callback_table.h"
#include "proc/host_access.h"
#include "proc/kernel.h"
#include "proc/module.h"

#include <cstring>

namespace proc {
namespace {

// The two routine names are the defaults xsparse binds when a grammar block has no token or
// semantic routine. Message 1 is posted in the procedure's catalogue when the pool cannot be made,
// and message 54 in the parser's catalogue when the host has no such routine.
constexpr char kDebugOption[] = "DEBUG";
constexpr char kTokenRoutine[] = "xttk";
constexpr char kSemanticRoutine[] = "xsem";
constexpr int kMessageNoPool = 1;
constexpr int kMessageNoRoutine = 54;

// Hands the code to the host's xexit. The callers still return their own code after it, so the
// parse stops on their side as well.
void EndStep(int code) { HostBlock()->system.xexit(code); }

// Reads the option DEBUG: SYN switches the syntax trace on, SEM the semantic trace, in any
// letter case.
void ReadDebugOption(OrvikPrintRecord* print)
{
    const char* value = HostBlock()->session.xoptcgt(kDebugOption);
    // With no text, or when vzatl(' ', ...) holds for it, both trace switches keep the zero that
    // xinit's memset gave them.
    const int length = wzstlen(value);
    if (length == 0 || vzatl(' ', value, length))
        return;
    // Upper-casing works on a copy of length + 1 bytes, so the host's option text is not changed.
    // If the allocation fails, both traces stay off.
    char* upper = static_cast<char*>(HostBlock()->memory.alloc(length + 1));
    if (!upper)
        return;
    wzstmov(value, length, upper, -(length + 1));
    skStrUp(upper, length);
    // Each switch is a plain substring test on the upper-cased text. For example, DEBUG=sem,syn
    // becomes "SEM,SYN", where both searches return an index of 0 or more, so both traces are 1.
    print->syntaxTrace = wzstndx(upper, length, "SYN", 3) >= 0 ? 1 : 0;
    print->semanticTrace = wzstndx(upper, length, "SEM", 3) >= 0 ? 1 : 0;
    HostBlock()->memory.free(upper);
}

// Resolves a host routine into a word of the grammar block; when the host has none, posts
// message 54 and ends the step with code 1012.
int BindRoutine(const char* routine, void*& word)
{
    void* address = HostBlock()->parser.vir2g(routine);
    // On failure the grammar word is left as it was. The routine's name is the message's one 's'
    // parameter, and the 1012 returned stops xsparse.
    if (!address) {
        HostBlock()->log.xpmlog(ORVIK_CATALOGUE_PARSER, kMessageNoRoutine, "s", routine);
        EndStep(kStepCodeNoRoutine);
        return kStepCodeNoRoutine;
    }
    word = address;
    return 0;
}

} // namespace

OrvikPrintRecord* PrintRecord()
{
    // Null until xinit has hung the print record in the host's per-procedure slot.
    return static_cast<OrvikPrintRecord*>(HostBlock()->procedureSlot);
}

ProcState* State()
{
    OrvikPrintRecord* print = PrintRecord();
    // The state is hung on the print record by StartState only after xinit, so this is null before
    // then.
    return print ? static_cast<ProcState*>(print->procState) : nullptr;
}

void PublishNumber(const char* name, double value)
{
    OrvikHostBlock* host = HostBlock();
    host->macro.xjsympn(host->macro.xalanch(), name, value);
}

// The record is zero-filled and hung in procedureSlot before the channels are opened, so
// PrintRecord works from here on. A failed allocation leaves nothing hung.
bool xinit()
{
    OrvikHostBlock* host = HostBlock();
    auto* print = static_cast<OrvikPrintRecord*>(host->memory.alloc(sizeof(OrvikPrintRecord)));
    if (!print)
        return false;
    std::memset(print, 0, sizeof *print);
    host->procedureSlot = print;
    host->log.xpopen();
    print->outputChannel = host->log.xpoutl();
    print->printChannel = host->log.xpprnl();
    print->logChannel = host->log.xplogl();
    print->messageChannel = host->log.xpmsgl();
    host->log.xpselec(ORVIK_CHANNEL_DEFAULT);
    // Runs last, so the trace switches it sets land on the already zeroed record.
    ReadDebugOption(print);
    return true;
}

int xsctok(OrvikGrammarBlock* block, const char* routine)
{
    return BindRoutine(routine, block->tokenRoutine);
}

int xscsem(OrvikGrammarBlock* block, const char* routine)
{
    return BindRoutine(routine, block->semanticRoutine);
}

void xsctrak(OrvikGrammarBlock* block, void* anchor) { block->anchor = anchor; }

// Binds only what the block lacks: "xttk", "xsem" and the host's xtanch anchor. zeltprocg
// zero-fills a new block, so a fresh block gets all three. The host parser then drives the
// statement callbacks, and 0 is returned after it.
int xsparse(OrvikGrammarBlock* block, OrvikParserBlock* parser)
{
    if (!block->tokenRoutine) {
        if (const int code = xsctok(block, kTokenRoutine))
            return code;
    }
    if (!block->semanticRoutine) {
        if (const int code = xscsem(block, kSemanticRoutine))
            return code;
    }
    if (!block->anchor)
        xsctrak(block, HostBlock()->parser.xtanch());
    OrvikPrintRecord* print = PrintRecord();
    // For example, with both traces on the word is ORVIK_TRACE_SYNTAX + 1; with only SEM on it is
    // 1.
    const int32_t trace = print->syntaxTrace * ORVIK_TRACE_SYNTAX + print->semanticTrace;
    HostBlock()->parser.xsproc(block, print, trace, parser);
    return 0;
}

int StartState()
{
    OrvikHostBlock* host = HostBlock();
    // 1-2: the state and the print record with its channels.
    auto* state = static_cast<ProcState*>(host->memory.alloc(sizeof(ProcState)));
    // If the state allocation fails, xinit is not called at all. If xinit fails, the state is
    // freed. Both cases end with code 1016.
    if (!state || !xinit()) {
        if (state)
            host->memory.free(state);
        return kStepCodeNoGrammarBlock;
    }
    std::memset(state, 0, sizeof *state);
    PrintRecord()->procState = state;

    // 3: the macro variables.
    PublishNumber(kReturnCodeVariable, 0);
    // PROCZELTCC starts at 0, and PROCZELTVER tells the job the interface version.
    PublishNumber(kVersionVariable, ORVIK_INTERFACE_VERSION);

    // 4: the session's transcoders.
    if (const OrvikLocale* locale = host->locale) {
        // Without a host locale, the four transcoders stay null from the memset.
        state->sessionToWide = locale->sessionToWide;
        state->wideToSession = locale->wideToSession;
        state->sessionToUtf8 = locale->sessionToUtf8;
        state->utf8ToSession = locale->utf8ToSession;
    }

    // 5: the run date, which also seeds the uniform generator.
    state->runDate = host->system.zjuldat(host->system.wzdttme());
    state->seed = state->runDate;

    // 7: the memory pool.
    state->pool = host->memory.xytrcrt(kPoolName, kPoolBlockSize, nullptr);
    // On this failure the state and print record stay hung. PROCZELTCC is set to 1 and costproc
    // ends the step with that same code.
    if (!state->pool) {
        host->log.xpmlog(ORVIK_CATALOGUE_PROCEDURE, kMessageNoPool, "");
        PublishNumber(kReturnCodeVariable, kStepCodeNoPool);
        return kStepCodeNoPool;
    }
    return 0;
}

} // namespace proc

using namespace proc;

extern "C" void costproc(void)
{
    // Without a host block the procedure returns without ending the step, since EndStep needs that
    // block.
    if (!HostBlock())
        return;
    if (const int failure = StartState()) {
        EndStep(failure);
        return;
    }

    // 6: the statement callbacks.
    OrvikParserBlock parser;
    // The parser block lives on the stack for the parse only. Every field but the four callbacks
    // is zero.
    std::memset(&parser, 0, sizeof parser);
    parser.statement = &ttstok;
    parser.run = &ttstru;
    parser.quit = &ttstqu;
    parser.attention = &ttstat;

    // 8: the grammar and the parse.
    OrvikGrammarBlock* block = zeltprocg();
    // A null block means zeltprocg already ended the step with 1016, and a nonzero xsparse means
    // the step was ended with 1012. ReleaseStepResources runs in every case before either return.
    const bool parsed = block && xsparse(block, &parser) == 0;
    ReleaseStepResources();
    if (!parsed)
        return;

    // 9-10: the step's code.
    int code = 0;
    // A nonzero status becomes both PROCZELTCC and the step's code. A zero status leaves
    // PROCZELTCC as it stands and ends the step with 0.
    if (const int16_t status = PrintRecord()->status) {
        code = status;
        PublishNumber(kReturnCodeVariable, code);
    }
    EndStep(code);
}

extern "C" int32_t ttstru(OrvikPrintRecord*) { return ORVIK_STATEMENT_GO_ON; }

// The JARGS= options are freed only when their count is nonzero. The callback always answers that
// the statement failed.
extern "C" int32_t ttstqu(OrvikPrintRecord*)
{
    ProcState* state = State();
    if (state && state->jvmOptionCount != 0) {
        HostBlock()->memory.free(state->jvmOptions);
        state->jvmOptions = nullptr;
        state->jvmOptionCount = 0;
    }
    return ORVIK_STATEMENT_FAILED;
}

extern "C" int32_t ttstat(OrvikPrintRecord*) { return ORVIK_STATEMENT_GO_ON; }

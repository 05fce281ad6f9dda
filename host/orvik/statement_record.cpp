/*
 * Fills the parser's statement records from its actions and renders records and tokens as trace
 * lines. RecordFiller::Apply sets a switch bit or writes one value slot. For texts and lists it
 * keeps the data in its own containers, and the slot points at that copy until Clear. ActionOf
 * turns a parsed RecordAction into the OrvikAction that Apply takes. DescribeRecord reads a filled
 * record back, using the same action list to tell text lists from single texts and to mask secret
 * slots.
 */
#include "host/orvik/statement_record.h"

#include "host/orvik/transcode.h"

namespace orvik::host {
namespace {

// Switches are numbered across every bit of the switch bytes, so there are eight per byte.
constexpr int kSwitchCount = ORVIK_STATEMENT_SWITCH_BYTES * 8;
// Replaces any value flagged secret in both record and token trace lines; its fixed length hides
// the length of the real value as well.
constexpr char kMasked[] = "********";

// Trace label of a token kind; any kind not listed here maps to INVALID.
const char* KindName(int kind)
{
    switch (kind) {
    case ORVIK_TOKEN_NAME: return "NAME";
    case ORVIK_TOKEN_STRING: return "STRING";
    case ORVIK_TOKEN_INTEGER: return "INTEGER";
    case ORVIK_TOKEN_NUMBER: return "NUMBER";
    case ORVIK_TOKEN_SPECIAL: return "SPECIAL";
    case ORVIK_TOKEN_END_OF_STATEMENT: return "END";
    default: return "INVALID";
    }
}

} // namespace

// Writes one parser action into the record and returns ORVIK_RC_OK. It returns ORVIK_RC_INVALID
// for a null argument, a switch or slot out of range, or an unknown kind. Text and list values are
// copied into the filler and the slot points at the copy, so the action's own buffers need not
// outlive the call.
int32_t RecordFiller::Apply(OrvikStatementRecord* record, const OrvikAction* action)
{
    if (!record || !action)
        return ORVIK_RC_INVALID;
    if (action->kind == ORVIK_ACTION_SWITCH) {
        const int n = action->switchNumber;
        if (n < 0 || n >= kSwitchCount)
            return ORVIK_RC_INVALID;
        // Switches are numbered from the high bit of each byte: switch 10 lands in byte 1 under
        // mask 0x80 >> 2 = 0x20. Apply only ever sets bits.
        record->switches[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
        return ORVIK_RC_OK;
    }
    // A statement code always goes to the fixed code slot, whatever action->slot holds; other
    // kinds must name a slot from 1 to ORVIK_STATEMENT_SLOTS minus one.
    const int slot = action->kind == ORVIK_ACTION_CODE ? ORVIK_STATEMENT_CODE_SLOT : action->slot;
    if (slot < 1 || slot >= ORVIK_STATEMENT_SLOTS)
        return ORVIK_RC_INVALID;
    OrvikValueSlot& s = record->slots[slot];
    // Marked present before the kind is checked; the default branch takes the mark back for an
    // unknown kind.
    s.present = 1;
    switch (action->kind) {
    case ORVIK_ACTION_CODE:
        s.type = ORVIK_VALUE_NUMBER;
        s.value.number = action->number;
        s.address = nullptr;
        return ORVIK_RC_OK;
    case ORVIK_ACTION_VALUE:
        s.type = static_cast<uint8_t>(action->valueType);
        if (action->valueType == ORVIK_VALUE_NUMBER) {
            s.value.number = action->number;
            s.address = nullptr;
        } else {
            // Each single text gets its own deque entry. A deque keeps earlier entries in place as
            // it grows, so addresses already given to other slots stay valid.
            m_texts.emplace_back(action->text ? action->text : "", static_cast<size_t>(action->length));
            s.value.length = static_cast<int32_t>(m_texts.back().size());
            s.address = m_texts.back().data();
        }
        return ORVIK_RC_OK;
    case ORVIK_ACTION_ITEM:
        s.type = static_cast<uint8_t>(action->valueType);
        if (action->valueType == ORVIK_VALUE_NUMBER) {
            // Numeric items accumulate per slot across actions. The address is refreshed after
            // each push_back because the vector may have moved its storage.
            std::vector<double>& numbers = m_numbers[slot];
            numbers.push_back(action->number);
            s.value.count = static_cast<int64_t>(numbers.size());
            s.address = numbers.data();
        } else {
            std::string& items = m_items[slot];
            // Text items are packed end to end in one string per slot, each followed by a NUL.
            // Items "AB" and "C" give "AB\0C\0", so count is the byte total 5, not the number of
            // items.
            items.append(action->text ? action->text : "", static_cast<size_t>(action->length));
            items.push_back('\0');
            s.value.count = static_cast<int64_t>(items.size());
            s.address = items.data();
        }
        return ORVIK_RC_OK;
    case ORVIK_ACTION_NUMBER_LIST: {
        std::vector<double>& numbers = m_numbers[slot];
        // A number list replaces any items the slot had gathered; an empty list leaves the slot's
        // address null.
        numbers.assign(action->numbers, action->numbers + (action->numbers ? action->count : 0));
        s.type = ORVIK_VALUE_NUMBER;
        s.value.count = static_cast<int64_t>(numbers.size());
        s.address = numbers.empty() ? nullptr : numbers.data();
        return ORVIK_RC_OK;
    }
    default:
        s.present = 0;
        return ORVIK_RC_INVALID;
    }
}

// Drops every stored text and list, so records filled before this call must not be read
// afterwards; StepParse calls it before each new statement.
void RecordFiller::Clear()
{
    m_texts.clear();
    m_items.clear();
    m_numbers.clear();
}

// Points text and numbers into a's own storage, so the result is usable only while a lives
// unchanged; the secret flag is not carried over.
OrvikAction ActionOf(const RecordAction& a)
{
    OrvikAction action{};
    action.kind = a.kind;
    action.slot = a.slot;
    action.valueType = a.valueType;
    action.switchNumber = a.switchNumber;
    action.number = a.number;
    action.text = a.text.c_str();
    action.length = static_cast<int64_t>(a.text.size());
    action.numbers = a.numbers.data();
    action.count = static_cast<int64_t>(a.numbers.size());
    return action;
}

// A slot holds only type, count and address, so the actions are scanned to learn which slots hold
// text lists and which are secret. A slot counts as either if any action on it was.
std::vector<std::string> DescribeRecord(const OrvikStatementRecord& record,
                                        const std::vector<RecordAction>& actions)
{
    std::map<int, bool> textList;
    std::map<int, bool> secret;
    for (const RecordAction& a : actions) {
        // Reading textList[a.slot] first creates a false entry, so each flag ends up as an OR over
        // every action on that slot.
        textList[a.slot] = textList[a.slot] ||
                           (a.kind == ORVIK_ACTION_ITEM && a.valueType == ORVIK_VALUE_TEXT);
        secret[a.slot] = secret[a.slot] || a.secret;
    }
    std::vector<std::string> lines;
    const OrvikValueSlot& code = record.slots[ORVIK_STATEMENT_CODE_SLOT];
    // A record whose code slot was never filled shows "?" as its statement code.
    lines.push_back("statement " + (code.present ? NumberText(code.value.number) : std::string("?")));
    for (int n = ORVIK_STATEMENT_CODE_SLOT + 1; n < ORVIK_STATEMENT_SLOTS; ++n) {
        const OrvikValueSlot& s = record.slots[n];
        if (!s.present)
            continue;
        std::string line = "  slot " + std::to_string(n) + ": ";
        if (secret[n]) {
            line += kMasked;
        } else if (s.type == ORVIK_VALUE_NUMBER && s.address) {
            const auto* numbers = static_cast<const double*>(s.address);
            line += "numbers";
            for (int64_t i = 0; i < s.value.count; ++i)
                line += " " + NumberText(numbers[i]);
        } else if (s.type == ORVIK_VALUE_NUMBER) {
            line += NumberText(s.value.number);
        } else if (textList[n]) {
            // A text list: items as written, each ending in a NUL byte.
            const auto* items = static_cast<const char*>(s.address);
            line += "items";
            // Steps past each item and its NUL: for "AB\0C\0" with count 5, i takes the values 0,
            // 3 and 5.
            for (int64_t i = 0; items && i < s.value.count;) {
                const std::string item(items + i);
                line += " " + item;
                i += static_cast<int64_t>(item.size()) + 1;
            }
        } else {
            // Any other text slot is one value of value.length bytes, which need not end in NUL.
            line += "text '" + std::string(static_cast<const char*>(s.address), static_cast<size_t>(s.value.length)) + "'";
        }
        lines.push_back(line);
    }
    std::string switches;
    // Listed in ascending order with the same high-bit-first numbering that Apply uses.
    for (int n = 0; n < kSwitchCount; ++n) {
        if (record.switches[n / 8] & (0x80 >> (n % 8)))
            switches += " " + std::to_string(n);
    }
    if (!switches.empty())
        lines.push_back("  switches:" + switches);
    return lines;
}

// Text is read up to its NUL, not by token.length. End of step carries no position, so it prints
// as a fixed phrase.
std::string DescribeTraceToken(const OrvikToken& token)
{
    if (token.kind == ORVIK_TOKEN_END_OF_STEP)
        return "end of step";
    std::string line = std::to_string(token.line) + ":" + std::to_string(token.column) + " " +
                       KindName(token.kind) + " ";
    line += token.secret ? kMasked : (token.text ? token.text : "");
    return line;
}

} // namespace orvik::host

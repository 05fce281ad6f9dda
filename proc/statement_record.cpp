// The statement record as the statements read it: the slots and switches the host's parser
// filled, with what the statement did not give read as absent.
#include "proc/executor.h"
#include "proc/statement_slots.h"

#include <algorithm>

namespace proc {

// Each reader goes through here, so a missing record, an out-of-range slot and a slot not present
// all read the same as absent.
const OrvikValueSlot* Statement::Slot(int slot) const
{
    if (!m_record || slot < 0 || slot >= ORVIK_STATEMENT_SLOTS || !m_record->slots[slot].present)
        return nullptr;
    return &m_record->slots[slot];
}

// An absent code reads as -1; values are clamped to [-1, 1048576], so 5e7 gives 1048576.
int Statement::Code() const
{
    const OrvikValueSlot* s = Slot(kSlotCode);
    return s ? static_cast<int>(std::clamp<int64_t>(ClampToInt64(s->value.number), -1, 1 << 20)) : -1;
}

bool Statement::Has(int slot) const { return Slot(slot) != nullptr; }

bool Statement::IsText(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    return s && s->type == ORVIK_VALUE_TEXT && s->address != nullptr;
}

// A number slot with an address is read only by Numbers; here it counts as absent.
int64_t Statement::Integer(int slot, int64_t absent) const
{
    const OrvikValueSlot* s = Slot(slot);
    return s && s->type == ORVIK_VALUE_NUMBER && !s->address ? ClampToInt64(s->value.number) : absent;
}

// Text takes value.length, while Items takes value.count for the same slot kind.
std::string_view Statement::Text(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_TEXT || !s->address || s->value.length <= 0)
        return {};
    return {static_cast<const char*>(s->address), static_cast<size_t>(s->value.length)};
}

// Bits run most significant first: switch 12 is byte 1, mask 0x80 >> 4 = 0x08.
bool Statement::Switch(int number) const
{
    if (!m_record || number < 0 || number >= ORVIK_STATEMENT_SWITCH_BYTES * 8)
        return false;
    return (m_record->switches[number / 8] & (0x80 >> (number % 8))) != 0;
}

std::string_view Statement::Items(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_TEXT || !s->address || s->value.count <= 0)
        return {};
    return {static_cast<const char*>(s->address), static_cast<size_t>(s->value.count)};
}

// On any unusable slot, count is set to 0 with null returned, so callers can loop on count alone.
const double* Statement::Numbers(int slot, int64_t* count) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_NUMBER || !s->address || s->value.count <= 0) {
        *count = 0;
        return nullptr;
    }
    *count = s->value.count;
    return static_cast<const double*>(s->address);
}

} // namespace proc

/*
 * Orders cache keys by name, compared without regard to case, and then by kind. An owning
 * PreparedKey and a borrowed PreparedKeyRef therefore compare alike in the cache's transparent
 * look-ups.
 */
#include "engine/formula/prepared_expr.h"

#include "engine/foundation/string_util.h"

namespace {

bool Less(const wchar_t* a, EEvalType kindA, const wchar_t* b, EEvalType kindB)
{
    const int order = CompareNoCase(a, b);
    // When names differ only in case, the kind decides the order.
    return order != 0 ? order < 0 : kindA < kindB;
}

} // namespace

bool PreparedKey::operator<(const PreparedKey& other) const
{
    return Less(name.c_str(), kind, other.name.c_str(), other.kind);
}

bool PreparedKeyLess::operator()(const PreparedKey& a, const PreparedKeyRef& b) const
{
    return Less(a.getName().c_str(), a.getStartEvalType(), b.name, b.kind);
}

bool PreparedKeyLess::operator()(const PreparedKeyRef& a, const PreparedKey& b) const
{
    return Less(a.name, a.kind, b.getName().c_str(), b.getStartEvalType());
}

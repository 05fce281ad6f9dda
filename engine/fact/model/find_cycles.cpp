/*
 * Finds cycles in the account graph with Tarjan's strongly connected component search, run without
 * recursion. VisitAccount numbers each account as it is entered and pushes it on m_vecStack. An
 * account whose low number still equals its own number once its edges are done closes a component,
 * which Close pops and hands to the callback. CycleExists runs one search from an account and ends
 * it by exception once that account's own component is found.
 */
#include "engine/fact/model/find_cycles.h"

#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"

#include <algorithm>
#include <limits>

namespace zeltMSCV2 {

namespace {

// Closed accounts read as the largest number, so min() ignores edges into components already
// closed, as the search requires.
constexpr unsigned kClosed = std::numeric_limits<unsigned>::max();

// Thrown by FAccountCycle to end a search.
struct found_cycle {};

} // namespace

void CFindCycles::FOnAddCycle::WhenFound() { m_model.cycles().add_cycle(found()); }

void CFindCycles::FAccountCycle::WhenFound() { WhenFound(found()); }

void CFindCycles::FAccountCycle::WhenFound(acct_set& s)
{
    // Components that do not hold the account are passed over and the search goes on.
    if (!s.count(m_pAcct))
        return;
    m_result = s;
    throw found_cycle();
}

bool CFindCycles::CycleExists(model& m, acct* a, acct_set& result)
{
    CFindCycles finder(m);
    FAccountCycle callback(a, result);
    try {
        // a is the start, so its component closes last; a false return means a lies in no
        // component of two or more accounts and has no edge to itself.
        finder.LookForCycles(a, &callback);
    } catch (const found_cycle&) {
        return true;
    }
    return false;
}

bool CFindCycles::LookForCycles(acct* start, FOnCycleFound* callback)
{
    // After a completed search every account it reached reads kClosed, so numbering can restart at
    // 0 without clashing with them.
    if (m_mapNumber.count(start))
        return false;
    m_nNumber = 0;
    m_bFound = false;
    m_pCallback = callback;
    VisitAccount(start);
    return m_bFound;
}

unsigned CFindCycles::Number(const acct* a) const
{
    const auto found = m_mapNumber.find(a);
    return found == m_mapNumber.end() ? 0 : found->second;
}

unsigned CFindCycles::VisitAccount(acct* start)
{
    // One frame per account being visited: the next out-edge to follow and its low number.
    struct Frame {
        acct* a;
        ce* next;
        unsigned low;
    };
    std::vector<Frame> frames;
    auto enter = [this, &frames](acct* a) {
        execute_statusMSCV2::check_for_cancel();
        // Numbers start at 1, so 0 never marks a reached account.
        const unsigned number = ++m_nNumber;
        m_mapNumber[a] = number;
        m_vecStack.push_back({a, false});
        frames.push_back({a, a->first_out(), number});
    };
    enter(start);
    unsigned result = 0;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (ce* e = f.next) {
            f.next = e->next_out();
            acct* d = e->dst();
            if (d == f.a)
                m_vecStack.back().self_loop = true;
            const unsigned number = Number(d);
            if (number == 0)
                enter(d); // f is not used after this
            else
                f.low = std::min(f.low, number);
            continue;
        }
        acct* a = f.a;
        const unsigned low = f.low;
        frames.pop_back();
        // Example: the loop A to B to A, searched from A, numbers A 1 and B 2; B's low falls to 1,
        // so B stays on the stack, and A, whose low stays 1, closes the component {A, B}.
        if (low == Number(a))
            Close(a);
        if (frames.empty())
            result = low;
        else
            frames.back().low = std::min(frames.back().low, low);
    }
    return result;
}

void CFindCycles::VisitAllocations(acct* a, unsigned& low)
{
    for (ce* e = a->first_out(); e; e = e->next_out()) {
        acct* d = e->dst();
        if (d == a && !m_vecStack.empty())
            m_vecStack.back().self_loop = true;
        const unsigned number = Number(d);
        low = std::min(low, number == 0 ? VisitAccount(d) : number);
    }
}

void CFindCycles::Close(acct* a)
{
    acct_set component;
    bool selfLoop = false;
    for (;;) {
        const VisitItem top = m_vecStack.back();
        m_vecStack.pop_back();
        m_mapNumber[top.account] = kClosed;
        component.insert(top.account);
        if (top.account == a) {
            selfLoop = top.self_loop;
            break;
        }
    }
    // The callback's set is emptied for every closed component, single ones included, before a
    // lone account without a self loop is dropped.
    if (m_pCallback)
        m_pCallback->m_set.clear();
    if (component.size() == 1 && !selfLoop)
        return;
    m_bFound = true;
    if (m_pCallback) {
        m_pCallback->m_set = std::move(component);
        m_pCallback->WhenFound();
    }
}

} // namespace zeltMSCV2

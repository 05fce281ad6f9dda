/*
 * Sets up the one item slot shared by all driver kinds, keeps a driver's list of accounts in step
 * with each account's driver pointer, and computes an edge's cost and share for the even and
 * percentage drivers.
 */
#include "engine/fact/model/drvr.h"

#include "engine/fact/model/model.h"

#include <algorithm>

namespace zeltMSCV2 {

void drvr::register_object(model& m)
{
    // Only the first driver kind to register reaches the code below; the slot is sized for the
    // largest of the four driver classes, so every kind fits it.
    if (m.max_drvr_size() != 0)
        return;
    const size_t size = std::max({sizeof(drvr), sizeof(drvr_cee), sizeof(drvr_even), sizeof(drvr_pct)});
    register_slot(m, model::kDrvr, size);
    m.set_max_drvr_size(static_cast<unsigned short>(size));
}

drvr::drvr(model& m, const std::wstring& name, const long n) : m_lstAccts(n), m_pName(m.texts().keep(name)) {}

drvr::~drvr()
{
    while (acct* a = m_lstAccts.first())
        unlink(a);
}

void drvr::link(acct* a)
{
    m_lstAccts.push_front(a);
    a->m_pDriver = this;
}

void drvr::unlink(acct* a)
{
    m_lstAccts.remove(a);
    a->m_pDriver = nullptr;
}

double drvr_even::getEPropCost(const ce* e) const { return getEPropDriverPercentage(e) * e->src()->cost(); }

double drvr_even::getEPropDriverPercentage(const ce* e) const
{
    // Example: a source with 4 out-edges gives each edge a share of 0.25.
    return 1.0 / static_cast<double>(e->src()->out_count());
}

double drvr_pct::getEPropCost(const ce* e) const
{
    const double cost = e->src()->cost();
    return e->amount() / cost * cost;
}

double drvr_pct::getEPropDriverPercentage(const ce* e) const { return e->amount() / e->src()->cost(); }

} // namespace zeltMSCV2

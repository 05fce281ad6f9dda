// The fact engine's drivers. The amounts on the edges come calculated from the database; a
// driver only turns an edge into a cost and a share in a uniform way. A model owns one driver of
// each kind; accounts point to one and are listed by it, most recently linked first.
//
// All driver kinds share one slot type (6) and one slot size.
#ifndef ORVIK_ENGINE_FACT_MODEL_DRVR_H
#define ORVIK_ENGINE_FACT_MODEL_DRVR_H

#include "engine/fact/model/ilist.h"
#include "engine/fact/model/item.h"
#include "engine/fact/model/model_items.h"
#include "engine/model/driver.h"

#include <string>

namespace zeltMSCV2 {

class drvr : public item {
public:
    ZELT_ITEM_ALLOCATION(6)
    // Registers the driver slot type once per model (the first call of any kind).
    static void register_object(model& m);

    // An empty account list whose count starts at n; the name is kept in the model's text store.
    drvr(model& m, const std::wstring& name, const long n);
    // Detaches every account still listed (its driver link is cleared).
    ~drvr() override;

    EItemType item_type() const override { return EItemType(6); }
    virtual EDriverType drvr_type() const { return eDriverUnknown; }
    virtual double cost(const ce*) const { return 0.0; }
    virtual double pct(const ce*) const { return 0.0; }

    const std::wstring& refnum() const { return *m_pName; }
    acct* first_acct() const { return m_lstAccts.first(); }
    long acct_count() const { return m_lstAccts.size(); }
    // Links the account at the front (init of the account does this).
    void link(acct* a);
    void unlink(acct* a);

private:
    ilist<acct, &acct::m_pDrvNext, &acct::m_pDrvPrev, long> m_lstAccts;
    const std::wstring* m_pName;
};

// The entered-cost driver of ALPHA and OMEGA: the edge's amount, no share.
class drvr_cee : public drvr {
public:
    using drvr::drvr;
    EDriverType drvr_type() const override { return EDriverType(-1); }
    double cost(const ce* e) const override { return getEPropCost(e); }
    double pct(const ce* e) const override { return getEPropDriverPercentage(e); }
    double getEPropCost(const ce* e) const { return e->amount(); }
    double getEPropDriverPercentage(const ce*) const { return 0.0; }
};

// The source's cost shared equally among all its out-edges.
class drvr_even : public drvr {
public:
    using drvr::drvr;
    EDriverType drvr_type() const override { return eDriverEvenlyAssigned; }
    double cost(const ce* e) const override { return getEPropCost(e); }
    double pct(const ce* e) const override { return getEPropDriverPercentage(e); }
    double getEPropCost(const ce* e) const;
    double getEPropDriverPercentage(const ce* e) const;
};

// The edge's share of the source's cost. Neither operation guards a source cost of 0.
class drvr_pct : public drvr {
public:
    using drvr::drvr;
    EDriverType drvr_type() const override { return eDriverPercentage; }
    double cost(const ce* e) const override { return getEPropCost(e); }
    double pct(const ce* e) const override { return getEPropDriverPercentage(e); }
    double getEPropCost(const ce* e) const;
    double getEPropDriverPercentage(const ce* e) const;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_DRVR_H

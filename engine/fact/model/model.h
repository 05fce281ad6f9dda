// The fact engine's model of one period and scenario: its object cache holds every item; the
// model adds the three drivers, the stage dimension "Module" with its seven modules, the system
// accounts ALPHA (the source of all cost) and OMEGA (the sink) with the edge between them, the
// cycle object and the graph operations that the loader, the reduction and the writers share.
//
// The model releases its items by releasing its cache, without running their destructors; the
// names that items refer to live in the model's text store and go with it.
#ifndef ORVIK_ENGINE_FACT_MODEL_MODEL_H
#define ORVIK_ENGINE_FACT_MODEL_MODEL_H

#include "engine/fact/model/cycle.h"
#include "engine/fact/model/dim.h"
#include "engine/fact/model/drvr.h"
#include "engine/fact/model/model_items.h"
#include "engine/fact/model/object_cache.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zeltMSCV2 {

// The texts of a model's items, kept until the model is cleared or destroyed.
class text_store {
public:
    // The kept copy; the shared empty text for an empty one.
    const std::wstring* keep(const std::wstring& text);
    void clear() { m_texts.clear(); }
    size_t size() const { return m_texts.size(); }

private:
    std::deque<std::wstring> m_texts;
};

// The correspondences from a model to its clone.
struct clone_map {
    std::map<dim*, dim*> dims;
    std::map<dmem*, dmem*> members;
    std::map<acct*, acct*> accts;
    std::map<attr*, attr*> attrs;
};

class model {
public:
    // The item type numbers of the model's slots.
    static constexpr EItemType kAcct = EItemType(3);
    static constexpr EItemType kCee = EItemType(4);
    static constexpr EItemType kAsgn = EItemType(5);
    static constexpr EItemType kDrvr = EItemType(6);
    static constexpr EItemType kAttr = EItemType(9);
    static constexpr EItemType kAttrAssoc = EItemType(10);
    static constexpr EItemType kDim = EItemType(24);
    static constexpr EItemType kDmem = EItemType(37);

    static constexpr long kAlphaId = 0;
    static constexpr long kOmegaId = 2147483647;
    // The module list's positions.
    enum EModuleIndex { eExternalUnit, eResource, eActivity, eCostObject, eProfitability, eStart, eFinish };

    // n is the largest number of dimensions that a module uses; module_dim_max() is n + 2.
    model(const bool primary, const unsigned long n, const std::wstring& name);
    // Releases every slot at once (no item destructor runs) and the texts.
    ~model();
    model(const model&) = delete;
    model& operator=(const model&) = delete;

    // Releases every item slot, the fixed content included, and the texts; the model holds no
    // item afterwards.
    void clear();

    // ---- plain accessors
    const std::wstring& name() const { return m_strName; }
    void set_name(const std::wstring& name) { m_strName = name; }
    double default_output_qty() const { return m_dDefaultOutputQty; }
    void set_default_outputQty(double qty) { m_dDefaultOutputQty = qty; }
    bool is_primary() const { return m_bPrimary; }
    bool is_reduced() const { return !m_bPrimary; }
    unsigned long module_dim_max() const { return m_nModuleDimMax; }
    unsigned short max_dim_size() const { return m_nMaxDimSize; }
    void set_max_dim_size(const unsigned short& size) { m_nMaxDimSize = size; }
    unsigned short max_drvr_size() const { return m_nMaxDrvrSize; }
    void set_max_drvr_size(const unsigned short& size) { m_nMaxDrvrSize = size; }
    unsigned long VisitPass() const { return m_nVisitPass; }
    // Registers the type with the cache, alignment 8.
    void register_object(EItemType type, const unsigned short size);
    short module_max_level() const;

    cache& get_cache() { return m_oCache; }
    const cache& get_cache() const { return m_oCache; }
    cycle& cycles() { return m_oCycle; }
    const cycle& cycles() const { return m_oCycle; }
    text_store& texts() { return m_oTexts; }
    acct* alpha() const { return m_pAlpha; }
    acct* omega() const { return m_pOmega; }
    ce_e* alpha_omega() const { return m_pAlphaOmega; }
    // The driver of the kind (-1, 1 or 2), or none.
    drvr* find_driver(long kind) const;
    const std::map<long, drvr*>& drivers() const { return m_mapDrivers; }
    const std::vector<dim*>& dims() const { return m_vecDims; }
    void add_dim(dim* d) { m_vecDims.push_back(d); }
    dim* stage_dim() const { return m_vecDims.empty() ? nullptr : m_vecDims.front(); }
    const std::vector<mmem*>& modules() const { return m_vecModules; }
    mmem* module(EModuleIndex i) const { return m_vecModules[static_cast<size_t>(i)]; }
    const std::vector<std::vector<smem*>>& smem_table() const { return m_vecSmemTable; }
    // The allocated cost per assignment edge (set by the loader).
    std::map<const ce*, double>& allocated_cost() { return m_mapAllocated; }
    const std::map<const ce*, double>& allocated_cost() const { return m_mapAllocated; }

    // ---- counts
    unsigned long acct_cnt() const { return m_oCache.count(kAcct); }
    unsigned long user_acct_cnt() const { return acct_cnt() - 2; }
    static unsigned long system_acct_cnt() { return 2; }
    unsigned long asgn_cnt() const { return m_oCache.count(kAsgn); }
    unsigned long cee_cnt() const;
    unsigned long attr_cnt() const { return m_oCache.count(kAttr); }
    unsigned long attr_assoc_cnt() const { return m_oCache.count(kAttrAssoc); }
    // The free slots of each kind (the cache's figures, for diagnostics).
    unsigned long acct_avail_cnt() const { return m_oCache.available(kAcct); }
    unsigned long asgn_avail_cnt() const { return m_oCache.available(kAsgn); }
    unsigned long cee_avail_cnt() const { return m_oCache.available(kCee); }
    unsigned long attr_avail_cnt() const { return m_oCache.available(kAttr); }
    unsigned long attr_assoc_avail_cnt() const { return m_oCache.available(kAttrAssoc); }

    // ---- look-ups
    dim* find_dim(const std::wstring& name) const;
    dim* find_dim(long id) const;
    // Depth-first from the stage root: level 0 or more matches exactly that level, a negative
    // level any level.
    smem* find_stage(long id, const short level) const;
    smem* find_stage(const std::wstring& text, const short level) const;
    acct* find_acct_id(long id) const;
    asgn* find_asgn(long src_id, long dst_id) const;

    // ---- live items in cache order (the current item may be deleted before moving on)
    template <class T>
    class items {
    public:
        class iterator {
        public:
            explicit iterator(cache_item::iterator it) : m_it(it) {}
            T* operator*() const { return static_cast<T*>(static_cast<item*>(m_it.ptr())); }
            iterator& operator++()
            {
                ++m_it;
                return *this;
            }
            bool operator!=(const iterator& other) const { return m_it != other.m_it; }
            bool operator==(const iterator& other) const { return m_it == other.m_it; }

        private:
            cache_item::iterator m_it;
        };
        items(const cache& c, EItemType type) : m_cache(c), m_type(type) {}
        iterator begin() const { return iterator(m_cache.begin(m_type)); }
        iterator end() const { return iterator(m_cache.end(m_type)); }

    private:
        const cache& m_cache;
        EItemType m_type;
    };
    items<acct> accts() const { return items<acct>(m_oCache, kAcct); }
    items<asgn> asgns() const { return items<asgn>(m_oCache, kAsgn); }
    items<ce_e> cees() const { return items<ce_e>(m_oCache, kCee); }
    items<attr> attrs() const { return items<attr>(m_oCache, kAttr); }
    items<attr_assoc> attr_assocs() const { return items<attr_assoc>(m_oCache, kAttrAssoc); }

    // ---- graph operations
    // The next visit pass; past 255 it wraps to 1 and every account's stored pass becomes 0.
    void IncVisitPass();
    // Ranks every account reached from ALPHA by the longest non-cyclic chain; returns the
    // largest rank reached.
    short assign_stg_rank();
    // The number of cost paths from start to OMEGA; with skip, zero edges start no path.
    double path_cnt(acct* start, const bool skip);
    void gather_in_cnt(acct* a, std::map<acct*, unsigned long>& counts) const;
    // Puts every account on a path from ALPHA to OMEGA with its out-flow balanced.
    void linkOrphanedAccts();
    void remove_zero_cost_ces();
    bool remove_zero_cost(ce* e);
    void remove_zero_cost_accts();
    void assign_smem_level_ordinal();
    void set_acctId_as_idx(bool omegaLast);
    // A copy of the dimensions, members, attributes and (with accounts) the accounts, edges and
    // values; the caller owns the clone.
    model* clone(clone_map& map, bool accounts);
    // Registers this model's cycles, mapped, in the target's cycle object.
    void clone_cycle(model& target, std::map<acct*, acct*>& map);
    // Writes one engine-log line per inconsistency; false when one marks failure.
    bool validate();

    // ---- diagnostic dumps (they write nothing)
    void dump_dims() const {}
    void dump_module_dims() const {}
    void dump_def() const {}
    void dump_def_acct(const acct*) const {}
    void dump_def_ce(const ce*) const {}
    void dump_acct(const acct*) const {}
    void dump_ce_out(const acct*) const {}
    void dump_ce_tree_out(const acct*) const {}
    void dump_acct_ce(const acct*) const {}
    void dump_metrics() const {}
    void dump_metrics_dim_level_cnt() const {}
    void dump_metrics_prior_stg_asgn() const {}

private:
    void Build();
    void Release();

    std::map<long, drvr*> m_mapDrivers;
    std::vector<dim*> m_vecDims;
    std::vector<mmem*> m_vecModules;
    std::vector<std::vector<smem*>> m_vecSmemTable;
    acct* m_pAlpha = nullptr;
    acct* m_pOmega = nullptr;
    ce_e* m_pAlphaOmega = nullptr;
    cycle m_oCycle;
    cache m_oCache;
    std::map<const ce*, double> m_mapAllocated;
    double m_dDefaultOutputQty = 0.0;
    unsigned long m_nVisitPass = 10;
    unsigned long m_nModuleDimMax;
    std::wstring m_strName;
    bool m_bPrimary;
    unsigned short m_nMaxDimSize = 0;
    unsigned short m_nMaxDrvrSize = 0;
    text_store m_oTexts;
};

// Orders accounts by their intersections: link by link by member id (the sign of the difference
// taken in 32 bits), a prefix first.
struct lessAcctDimInt {
    bool operator()(const acct* a, const acct* b) const { return compare_dimint(a, b) < 0; }
    bool operator()(const acct* a, const std::vector<dmem*>& b) const { return compare_dimint(a, b) < 0; }
    bool operator()(const std::vector<dmem*>& a, const acct* b) const { return compare_dimint(b, a) > 0; }
    static bool equal(const acct* a, const acct* b);
    static long valueof(const dmemlnk& link);
    static long valueof(const dmem* m);
    static int compare_dimint(const acct* a, const acct* b);
    static int compare_dimint(const acct* a, const std::vector<dmem*>& b);
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_MODEL_H

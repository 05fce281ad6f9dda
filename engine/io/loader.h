// CLoader: the interface through which the algorithms and the equation adaptor fill a CModel from
// the model database, one item family or piece of model structure per operation, and the row
// converters that turn the rows of an open query into model items, flows and entries.
//
// The base class loads cycles and dimension levels for every loader, answers -1 for the stage
// dimension and 0 for every estimate, and leaves everything else empty. CLoadModelFull
// (load_model_full.h) reads the families from the database; CLoadAssertion serves algorithms that
// run on a model already in memory and reads nothing but cycles and dimension levels.
//
// Converters read the rows of a query opened with a property list: the property at (0-based)
// list position p comes from column p + 1, except 1167, which stands last in a list and occupies
// the last 2 x k columns of the row (member and system-mark column of each of the k dimensions).
// Each converter returns the number of rows it read and leaves the query after its last row.
#ifndef ORVIK_ENGINE_IO_LOADER_H
#define ORVIK_ENGINE_IO_LOADER_H

#include "engine/formula/demand_loader.h"
#include "engine/model/model.h"

#include <vector>

class CModelQuery;
class CAttrAssocQuery;
class CCommandContext;

class CLoader : public CDemandLoader {
public:
    using PropertyList = std::vector<EProperty>;

    // The wide names of the two one-line scopes of every family: the statement and the
    // conversion of its rows.
    static const wchar_t s_szBenchQuery[];
    static const wchar_t s_szBenchObjectCreate[];

    explicit CLoader(CModel& model) : m_model(model) {}
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;
    virtual ~CLoader() = default;

    // ---- the loading operations, in slot order -------------------------------------------------
    virtual void GetDimensionIds2() {}
    virtual void Initialize(const CCommandContext&) {}
    virtual void GetAccounts(const PropertyList&) {}
    virtual void GetBalanceAdjustments(const PropertyList&) {}
    virtual void GetDimViewHierarchy() {}
    virtual void GetExternalUnits(const PropertyList&) {}
    virtual void GetDistinctBalAdjKeys() {}
    virtual void GetElementMeasures(const PropertyList&) {}
    // The bool is the keep switch: true loads every row; false skips the rows whose source's
    // driver generates assignments.
    virtual void GetIBOC(const PropertyList&, const bool) {}
    virtual void GetAssignments(const PropertyList&, const bool) {}
    virtual void GetXBOC(const PropertyList&, const bool) {}
    // The cycles of the period, once per model: {1111, 1057} (cycle id, account id) ordered.
    virtual void GetCycles(const PropertyList& properties);
    virtual void GetGenAssignId(bool) const {}
    virtual void GetGenAssignUserValues() {}
    virtual void GetDimensionIds() {}
    virtual void GetDimensions() {}
    virtual void GetSystemDimensions() {}
    // The stored levels of every dimension, each dimension's behind a level 0 "All". Appends on
    // every call.
    virtual void GetDimLevels();
    virtual void GetModuleDimensions() {}
    virtual void GetDimMemberParents() {}
    virtual void GetSystemDimMembers() {}
    virtual long GetStageDimensionId() { return -1; }
    virtual void GetModuleStageDefs() {}
    virtual void GetDimensionStageDefs(long) const {}
    virtual void GetDrivers2() {}
    virtual void GetAttributes() {}
    virtual void GetAttriAssoc(EItemType) const {}
    virtual void GetAttriAssoc(const std::vector<long>&) {}
    void GetAttriAssoc(long) const override {}
    virtual void GetAttributeListForCubes() {}
    virtual long EstimateNumberOfAccounts() const { return 0; }
    virtual long EstimateNumberOfAssignments() const { return 0; }
    virtual long EstimateNumberOfIBOCs() const { return 0; }
    virtual long EstimateNumberOfXBOCs() const { return 0; }
    virtual long EstimateNumberOfExternalUnits() const { return 0; }
    virtual long EstimateNumberOfEnteredCEs() const { return 0; }
    void GetAccountNames(EModule) override {}
    void GetAccountRefs(EModule) override {}
    void GetExtUnitNames() override {}
    void GetExtUnitRefs() override {}
    void GetDimMemberNames(long) override {}
    void GetDimMemberRefs(long) override {}
    virtual void GetDimMemberAllNoneRefName() {}
    virtual void GetModuleDimMembers(long&) {}
    virtual void GetPeriodDimMembers(long&) {}
    virtual void GetScenarioDimMembers(long&) {}
    virtual void GetModuleLevels() {}
    virtual void GetPeriodLevels() {}
    virtual void GetScenarioLevels() {}

    // ---- row converters --------------------------------------------------------------------------
    // Rows (cycle id, account id), a cycle's rows together: each cycle's set of accounts,
    // created or replaced.
    unsigned long ProcessCycles(const PropertyList& properties, CModelQuery& query) const;
    // Accounts (new ones of module -1) and external units (new ones of unit cost 0), with the
    // listed values and the dimension members of 1167. More than 128 dimension pairs throw
    // std::out_of_range("bitset").
    unsigned long ProcessAccounts2(const PropertyList& properties, CModelQuery& query) const;
    unsigned long ProcessExternalUnits(const PropertyList& properties, CModelQuery& query) const;
    // Entered cost elements (destination first): 1008 summed into the account's entered cost.
    unsigned long ProcessElementMeasures(const PropertyList& properties,
                                         CModelQuery& query) const;
    // Flows (source, destination first): created with zero quantities and costs unless present,
    // then the listed values applied. With keep false a row whose source's driver generates
    // assignments is counted and skipped.
    unsigned long ProcessAssignments2(const PropertyList& properties, CModelQuery& query,
                                      const bool keep) const;
    unsigned long ProcessIBOC(const PropertyList& properties, CModelQuery& query,
                              const bool keep) const;
    unsigned long ProcessXBOC(const PropertyList& properties, CModelQuery& query,
                              const bool keep) const;
    // Balance adjustments keyed by the 1105 and 1088 columns; marks new and modified cleared.
    unsigned long ProcessBalanceAdjustments(const PropertyList& properties,
                                            CModelQuery& query) const;
    // Module hierarchy rows (item id, item type, parent id): centers, child counts and parents.
    unsigned long ProcessDimViewHierarchy(CModelQuery& query) const;
    // Driver rows of the 15 driver properties; the first row of an id wins.
    unsigned long ProcessDrivers2(CModelQuery& query) const;
    // Attribute rows ({1111, 1068, 1081, ...}); only types 30, 31 and 32 make attributes.
    unsigned long ProcessAttribute(const PropertyList& properties, CModelQuery& query) const;
    // Association rows: values, associations-loaded marks and the three dimension lists.
    unsigned long ProcessAttriAssoc(CAttrAssocQuery& query) const;
    // Rows (id, source, destination): the first id of a key wins.
    unsigned long ProcessGenAssignId(CModelQuery& query) const;
    // Rows (source, destination, six user values): the last row of a key wins.
    unsigned long ProcessGenAssignUserValues(CModelQuery& query) const;
    // Members of the stored dimensions ({1111, 1068, 1089, 1096}), replaced whole.
    unsigned long ProcessDimMemberParents(const PropertyList& properties,
                                          CModelQuery& query) const;
    // Members of the system dimensions, keyed from number + 1 on.
    unsigned long ProcessModuleDimMembers(const PropertyList& properties, CModelQuery& query,
                                          long& number) const;
    unsigned long ProcessPeriodDimMembers(const PropertyList& properties, CModelQuery& query,
                                          long& number) const;
    unsigned long ProcessScenarioDimMembers(const PropertyList& properties, CModelQuery& query,
                                            long& number) const;

protected:
    CModel& m_model;
};

// A loader for algorithms that run on a model already in memory: it reads cycles and dimension
// levels when asked and leaves every other family to what the model holds.
class CLoadAssertion : public CLoader {
public:
    explicit CLoadAssertion(CModel& model) : CLoader(model) {}
};

#endif // ORVIK_ENGINE_IO_LOADER_H

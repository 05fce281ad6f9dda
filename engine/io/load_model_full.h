// CLoadModelFull: the loader that reads a model from the database, one item family or piece of
// model structure of the model's current period and scenario per operation.
//
// Each family is read at most once per property list: the model's load state (CModelState)
// records what was read, so a repeated request, or a request with an empty list, sends no SQL.
// A family is timed under an outer scope named after it, a one-line "Query Database" scope
// around the statement and a one-line "Process Objects" scope around the conversion, whose
// count is the number of rows. Nothing is caught: a failing statement propagates
// CZELTProcException, leaves the family unmarked and keeps the rows converted before it.
//
// The operations rely on this calling order (the load phases of the algorithms follow it):
// dimension ids before accounts or external units with property 1167; drivers before accounts,
// external units and flows; accounts and external units before flows read with the keep switch
// off; attributes before their associations; dimension members before associations of members.
// Within the dimension operations: GetDimensions (or GetDimensionIds) first, then GetDimLevels,
// GetSystemDimensions, GetModuleDimensions, GetDimMemberParents, GetSystemDimMembers and
// GetDimMemberAllNoneRefName.
#ifndef ORVIK_ENGINE_IO_LOAD_MODEL_FULL_H
#define ORVIK_ENGINE_IO_LOAD_MODEL_FULL_H

#include "engine/db/string_stream.h"
#include "engine/io/loader.h"

#include <cstdint>
#include <vector>

class CLoadModelFull : public CLoader {
public:
    explicit CLoadModelFull(CModel& model) : CLoader(model) {}

    // ---- item families --------------------------------------------------------------------------
    void GetAccounts(const PropertyList& properties) override;
    void GetBalanceAdjustments(const PropertyList& properties) override;
    // The module hierarchy: centers, their child counts and the parents of items.
    void GetDimViewHierarchy() override;
    void GetExternalUnits(const PropertyList& properties) override;
    // The keys (and ids) of the balance adjustments of every period and scenario; shares its
    // load state with GetBalanceAdjustments.
    void GetDistinctBalAdjKeys() override;
    void GetElementMeasures(const PropertyList& properties) override;
    void GetIBOC(const PropertyList& properties, const bool keep) override;
    void GetAssignments(const PropertyList& properties, const bool keep) override;
    void GetXBOC(const PropertyList& properties, const bool keep) override;
    // The ids of the generated assignments (with rules also those of rule drivers) and the user
    // values of the flows of rule drivers.
    void GetGenAssignId(bool rules) const override;
    void GetGenAssignUserValues() override;
    // Drivers and attributes replace what their maps held.
    void GetDrivers2() override;
    void GetAttributes() override;

    // ---- attribute associations --------------------------------------------------------------------
    // Of one attribute type (9: all); once per model, whatever the type.
    void GetAttriAssoc(EItemType type) const override;
    // Of the listed attributes the model holds whose associations are not loaded yet.
    void GetAttriAssoc(const std::vector<long>& ids) override;
    void GetAttriAssoc(long id) const override;
    // The command's numeric attributes for cubes, ascending.
    void GetAttributeListForCubes() override;

    // ---- estimates: the number of rows of the current period and scenario ----------------------------
    long EstimateNumberOfAccounts() const override;
    long EstimateNumberOfAssignments() const override;
    long EstimateNumberOfIBOCs() const override;
    long EstimateNumberOfXBOCs() const override;
    long EstimateNumberOfExternalUnits() const override;
    long EstimateNumberOfEnteredCEs() const override;
    long EstimateItemCount(EItemType type) const;

    // ---- names and references on demand, once per module (external units share module 0) -------
    void GetAccountNames(EModule module) override;
    void GetAccountRefs(EModule module) override;
    void GetExtUnitNames() override;
    void GetExtUnitRefs() override;

    // ---- stage definitions ---------------------------------------------------------------------------
    // The id of the dimension named "Stages" in any letter case; -1 without one.
    long GetStageDimensionId() override;
    // One stage definition per module definition; the fourth and later get flag 1.
    void GetModuleStageDefs() override;
    // One per top-level member of the dimension, by name; the last of the list gets flag 1.
    void GetDimensionStageDefs(long dimension) const override;

    // ---- dimensions -----------------------------------------------------------------------------------
    // The ids of the stored dimensions appended to the dimension-id list (no load-state test).
    void GetDimensionIds() override;
    void GetDimensionIds2() override;
    // The stored dimensions, replaced whole and indexed in load order, and their ids.
    void GetDimensions() override;
    // "Module" (100), "Period" (101) and "Scenario" (102), replaced whole.
    void GetSystemDimensions() override;
    void GetModuleDimensions() override;
    void GetDimMemberParents() override;
    // The members of the three system dimensions, keyed from 200 on, then their levels.
    void GetSystemDimMembers() override;
    void GetModuleDimMembers(long& number) override;
    void GetPeriodDimMembers(long& number) override;
    void GetScenarioDimMembers(long& number) override;
    void GetModuleLevels() override;
    void GetPeriodLevels() override;
    void GetScenarioLevels() override;
    // Names (references) of one stored dimension's members, once per dimension; ids below 1000
    // are skipped.
    void GetDimMemberNames(long dimension) override;
    void GetDimMemberRefs(long dimension) override;
    // Names and references of the members that every dimension shares (dimension id 0).
    void GetDimMemberAllNoneRefName() override;

private:
    // Reads a family with a property list unless loaded(list) holds; then marks the list.
    template <class Loaded, class Convert>
    void ReadListed(const PropertyList& list, EItemType type, const char* family,
                    const char* unit, Loaded loaded, Convert convert, EQryFlags flags = eQryNone);
    // Reads the names or references of one module's items into the model once: the column of
    // property text, the module's bit of the word.
    template <class Items, class Set>
    void ReadTexts(const char* scope, Items& items, EItemType type, EModule module,
                   EProperty text, uint64_t& word, Set set);
    // Names or references of the members of one stored dimension.
    template <class Loaded, class Mark, class Set>
    void ReadMemberTexts(long dimension, EProperty text, Loaded loaded, Mark mark, Set set);
    // The associations of the ids (all held by the attribute map), then their marks.
    void ReadAssociations(const std::vector<long>& ids, const std::vector<long>& marked) const;
    // The levels of a system dimension: "All", then the stored levels of the item type.
    void ReadSystemLevels(const char* scope, EItemType type, long dimension, const char* unit);
};

#endif // ORVIK_ENGINE_IO_LOAD_MODEL_FULL_H

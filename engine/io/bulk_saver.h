// CBulkSaver: the saver that writes a model's results to the model database. Item measures,
// flow values and attribute values go through bulk updates (one temporary table merged into the
// model table per call), generated flows, cycles, system attribute values and new balance
// adjustments through bulk inserts, deletions and statistics through the query layer. A command
// object creates one over its model for one run and hands it to its algorithm.
//
// Every operation opens its own bulk operation, commits it and ends it (also when a row or the
// commit fails: a failure passes through unchanged, after the operation is ended, which drops an
// update's temporary table). Nothing is caught. What the saver changes in the model: the marks
// of the flows it wrote (cleared), the ids of new balance adjustments, and the modified and
// evaluated marks of attribute values.
//
// The contribution rows of item types 62 and 63 go into a bulk insert that the calling algorithm
// opens on its table, commits and ends; those operations only fill rows and leave it open.
#ifndef ORVIK_ENGINE_IO_BULK_SAVER_H
#define ORVIK_ENGINE_IO_BULK_SAVER_H

#include "engine/io/saver.h"

#include <vector>

class CBulkSaver : public CSaver {
public:
    explicit CBulkSaver(CModel& model) : CSaver(model) {}

    // ---- items: one row per item, in id order -----------------------------------------------------
    // Accounts and external units also write the member and system-member columns of the
    // dimensions of the system-membership list (a dimension the model does not hold is left out).
    // Property 1231 is written as NULL where the status is 0. Center 0, the top of the module
    // hierarchy, has no row and is not written.
    void PutAccounts(const PropertyList& props) override;
    void PutExternalUnits(const PropertyList& props) override;
    void PutCenters(const PropertyList& props) override;

    // ---- flows: the flows that carry the mark the properties choose -------------------------------
    // With 1042 among the properties the flows whose fixed quantity was overridden, else with 1043
    // those whose variable quantity was, else the changed flows; the mark is cleared once written.
    // Generated flows (of sales-volume drivers, and with driver rules of rule drivers) are left
    // to the generated-flow inserts.
    void PutIBOC(const PropertyList& props, const bool rules) override;
    void PutAssignments2(const PropertyList& props, const bool rules) override;
    void PutXBOC(const PropertyList& props, const bool rules) override;
    // Inserts the generated flows of the kind with their stored ids (new ones from the id
    // allocator); the number of rows written.
    unsigned long PutGenAssignments(const bool rules) override;
    unsigned long PutGenIBOC(const bool rules) override;
    unsigned long PutGenXBOC(const bool rules) override;
    void DeleteGenAssignments(const bool rules) override;

    // ---- cycles -------------------------------------------------------------------------------------
    void PutCycles2() override;
    void DeleteAllCycles2() override;

    // ---- attribute values -------------------------------------------------------------------------
    // Rewrites the stored values of calculated attributes, deletes the period's system values and
    // inserts the model's system values again.
    void PutAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor) override;
    // The calculated values of accounts and external units that are not system values; each is
    // evaluated first when an adaptor is given. A boolean is written "true" or "false". The number
    // of rows written.
    long UpdateCalculatedAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor);
    // The system values; a boolean is written "1" or "0". The number of rows written.
    long AddAttrAssoc(const PropertyList& props, CEquationAdaptor* adaptor);
    void DeleteAllSystemGeneratedAttrAssoc();

    // ---- balance adjustments ------------------------------------------------------------------------
    // The insert of the new adjustments, then the update of the others, which also deletes those
    // whose flow is gone.
    void PutBalanceAdjustments() override;
    void PutBalanceAdjustmentsInsert();
    void PutBalanceAdjustmentsUpdate();

    // ---- contributions and stage definitions ----------------------------------------------------
    // The rows of item type 62 into the caller's open insert, in key order; a value of the null
    // measure's magnitude is written as 0.
    void PutResourceContributions(const std::map<res_contrib_key, double>& rows,
                                  CBulkIns* ins) override;
    // Creates or widens the table (the model's cube attributes, the stages), its "Dim" and "Attr"
    // companions by flags 1 and 2, and deletes the period's rows from them.
    void PrepareMultiStageContributions(const unsigned long stages, const EStageFlags flags,
                                        const wchar_t* table) override;
    // The rows of item type 63 into the caller's open insert, in path order: with flag 4 the
    // model id; the null measure and stage 0 written as NULL.
    void PutMultiStageContributions(const std::map<CMSCPath, double>& paths, CBulkIns* ins,
                                    const EStageFlags flags) override;
    void PutMultiStageDimUsage(const std::set<StageDim>& dims) override;
    void PutMultiStageAttrUsage(const std::set<AttrStage>& attrs) override;
    // The account-level rows of item type 63 into the caller's open insert: per stage (from the
    // last alone with lastOnly) each used account with a cube attribute value and, on the last
    // stage, each account of the model with its revenue, output minus calculated driver
    // quantity and sold quantity. used collects (attribute, stage position from 0).
    void PutMultiStageAccountProperties(CStageBase* stages, CBulkIns* ins,
                                        std::set<AttrStage>& used, const bool lastOnly) override;
    // Gives the accounts members of the "Stages" dimension (emptied first when it exists, else
    // given a new id); neither the dimension nor its members get rows of their own.
    void PutStageDefs(const std::map<long, PhysStage>& defs) override;

    void UpdateTableStatistics(const EItemType type) override;

    // ---- item kinds ------------------------------------------------------------------------------
    // 3 for an account of the model, 13 for an external unit, -1 for anything else.
    EItemType GetItemType(long id) const;
    // The id is an account or an external unit of the model.
    bool IsAttachedToAccount(long id) const;

    // Balance adjustments deleted per statement.
    static constexpr size_t kDeleteBatch = 800;

private:
    struct DimColumn;
    template <class Map>
    void UpdateItems(const Map& items, EItemType type, const PropertyList& props,
                     bool withDimensions, const char* scope, const char* unit);
    template <class Map, class DriverOf>
    void UpdateFlows(Map& flows, EItemType type, const PropertyList& props, bool rules,
                     const char* scope, const char* unit, DriverOf driverOf);
    template <class Map, class DriverOf>
    unsigned long InsertGenerated(Map& flows, EItemType type, bool rules, DriverOf driverOf);
    // The dimension columns of the system-membership list that the model can write.
    std::vector<DimColumn> SystemDimColumns() const;
    // The member list of a balance adjustment: the accounts' common members per dimension.
    std::vector<long> BalAdjMembers(const BalAdjKey& key) const;
    // The adjusted flow exists as an assignment or an internal cost element.
    bool BalAdjFlowExists(const BalAdjKey& key) const;
    void WriteBalAdj(CBulkIns& op, const BalAdjKey& key, const CBalanceAdjustment& adjustment,
                     const PropertyList& props, const std::vector<EDataType>& types) const;
    std::vector<EDataType> DataTypes(const PropertyList& props) const;
};

#endif // ORVIK_ENGINE_IO_BULK_SAVER_H

// zeltMSCV2::db_loader: reads one model for one (period, scenario) from the model database into a
// new fact-engine model: its dimensions and members, the stage members under their modules, the
// accounts with their measures, intersections and entered costs, the assignments, the requested
// numeric attributes with their values and the reciprocal cycles; then it puts every account on
// a path from ALPHA to OMEGA and solves the cycles.
//
// Reading rules:
// - Cost, CostPrimaryEntered and UnassignedCost (and the cost of a cost element) that are NULL
//   read as 0; a NULL Revenue, SoldQuantity, UserTotalDriverQuantity or UserOutputQuantity as the
//   account's unset mark (positive infinity); a NULL TotalDriverQuantityCalculated as 0.
// - Empty texts read as fixed defaults ("Invalid Dimension Reference", "Invalid DimMember
//   Reference", "Invalid DimMember Name", "Invalid Attribute Reference").
// - A member column of an account holding NULL, 0 or 1 sets no member.
// - A row that names a dimension, member, module, account or attribute that was not loaded is
//   skipped; the load writes one engine-log line per kind with the number of rows skipped.
#ifndef ORVIK_ENGINE_FACT_DB_DB_LOADER_H
#define ORVIK_ENGINE_FACT_DB_DB_LOADER_H

#include "engine/fact/db/query.h"
#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"

#include <map>
#include <set>
#include <string>

namespace zeltMSCV2 {

class xmlcmd;

class db_loader {
public:
    // The dimension ids used by each module (module code -> ids).
    using module_dims = std::map<short, std::set<long>>;
    // The module of each stage member that accounts use (member id -> module code).
    using stage_modules = std::map<long, short>;

    explicit db_loader(xmlcmd& cmd);
    db_loader(const db_loader&) = delete;
    db_loader& operator=(const db_loader&) = delete;

    // Reads the model of the pair; the caller owns the result. With withItems false only the
    // dimensions, members and stage members are read. Throws algo_except(3320) when the pair is
    // not calculated, algo_model_integrity(3321) for a stage member that accounts of two modules
    // use, algo_model_integrity(3322) for a stage member below a member that was not loaded,
    // algo_silent_stop after reporting requested attributes that do not exist (3282), and
    // algo_cancel on a cancel request; the partly built model is destroyed on the way out.
    model* load(NotifyMSCV2& notify, const std::wstring& connection, const long modelId,
                const short period, const short scenario, const std::wstring& stageDimName,
                const bool withItems);
    // The highest account id read by the last load; 0 before.
    long maxAcctId() const { return m_nMaxAcctId; }

    // ---- the steps of load, in their order ------------------------------------------------
    // 0 for an empty name or "Modules" (any case); else the id of the first dimension of that
    // name (any case), 0 when none has it.
    long getStageId(const std::wstring& name);
    void getModuleDimUsage(const long stageDim, module_dims& dims, stage_modules& stages,
                           unsigned long& maxDims);
    void loadDim(model& m, const long stageDim);
    void defineModuleDims(model& m, const long stageDim, const module_dims& dims);
    void loadDmem(model& m, const long stageDim);
    void loadStages(model& m, const long stageDim, const stage_modules& stages);
    void loadAccount(model& m);
    void loadAssign(model& m);
    void loadAttr(model& m);
    void loadAttrAssoc(model& m);
    void loadCycle(model& m);

private:
    // What a skipped row named.
    enum ESkipped { eSkipDimension, eSkipMember, eSkipModule, eSkipAccount, eSkipAttribute, eSkipKinds };

    // The module member of a module code; none for a code outside the user modules.
    static mmem* ModuleOf(const model& m, const short code);
    acct* AccountOf(const long id);
    void Skip(ESkipped kind) { ++m_nSkipped[kind]; }
    void LogSkipped() const;

    std::map<long, dim*> m_mapDims;
    std::map<long, dmem*> m_mapMembers;
    CQuery m_oQuery;
    xmlcmd& m_rCmd;
    long m_nMaxAcctId = 0;
    std::map<long, acct*> m_mapAccts;
    std::map<long, attr*> m_mapAttrs;
    unsigned long m_nSkipped[eSkipKinds] = {};
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_DB_LOADER_H

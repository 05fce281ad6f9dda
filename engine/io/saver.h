// CSaver: the interface through which the algorithms hand the results that live in a CModel to
// the model database: item measures, flow values, generated flows, cycles, attribute values,
// balance adjustments, contribution rows and stage definitions.
//
// Every operation does nothing in this class (the counting ones answer 0), so a plain CSaver is
// the saver that saves nothing: the calculation gives its sub-algorithms one and saves once, in
// its own save phase, through the bulk saver. The property lists name the columns to write; the
// caller chooses them.
#ifndef ORVIK_ENGINE_IO_SAVER_H
#define ORVIK_ENGINE_IO_SAVER_H

#include "engine/model/model.h"
#include "engine/model/stage_scheme.h"

#include <map>
#include <set>
#include <vector>

class CBulkIns;
class CEquationAdaptor;

class CSaver {
public:
    using PropertyList = std::vector<EProperty>;

    explicit CSaver(CModel& model) : m_model(model) {}
    CSaver(const CSaver&) = delete;
    CSaver& operator=(const CSaver&) = delete;
    virtual ~CSaver() = default;

    // ---- the saving operations, in slot order --------------------------------------------------
    virtual void PutAccounts(const PropertyList&) {}
    virtual void PutExternalUnits(const PropertyList&) {}
    virtual void PutCenters(const PropertyList&) {}
    // The bool tells whether driver rules are enabled.
    virtual void PutIBOC(const PropertyList&, const bool) {}
    virtual void PutAssignments2(const PropertyList&, const bool) {}
    virtual void PutXBOC(const PropertyList&, const bool) {}
    // Single-stage contribution rows into the caller's open insert.
    virtual void PutResourceContributions(const std::map<res_contrib_key, double>&, CBulkIns*) {}
    virtual void PutAttrAssoc(const PropertyList&, CEquationAdaptor*) {}
    virtual void PutCycles2() {}
    virtual void DeleteAllCycles2() {}
    virtual void DeleteGenAssignments(const bool) {}
    // The generated flows of each kind; the number of rows written.
    virtual unsigned long PutGenAssignments(const bool) { return 0; }
    virtual unsigned long PutGenIBOC(const bool) { return 0; }
    virtual unsigned long PutGenXBOC(const bool) { return 0; }
    virtual void PutBalanceAdjustments() {}
    // The multi-stage contribution table (number of stages, what it carries, its name).
    virtual void PrepareMultiStageContributions(const unsigned long, const EStageFlags,
                                                const wchar_t*)
    {
    }
    // Multi-stage contribution rows into the caller's open insert.
    virtual void PutMultiStageContributions(const std::map<CMSCPath, double>&, CBulkIns*,
                                            const EStageFlags)
    {
    }
    virtual void PutMultiStageDimUsage(const std::set<StageDim>&) {}
    virtual void PutMultiStageAttrUsage(const std::set<AttrStage>&) {}
    // The account-level rows of the scheme's used accounts into the caller's open insert; the
    // set collects the (attribute, stage) pairs written; the bool limits the rows to the last
    // stage.
    virtual void PutMultiStageAccountProperties(CStageBase*, CBulkIns*, std::set<AttrStage>&,
                                                const bool)
    {
    }
    virtual void PutStageDefs(const std::map<long, PhysStage>&) {}
    virtual void UpdateTableStatistics(const EItemType) {}

protected:
    CModel& m_model;
};

#endif // ORVIK_ENGINE_IO_SAVER_H

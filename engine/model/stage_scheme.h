// Stage schemes of the multi-stage contribution and the physical stage summary.
//
// A stage scheme decides on which stage an account of a path lies, how many stages there are,
// which finished paths become fact rows, and which accounts and dimensions each stage used:
// - CStageModule: one stage per module;
// - CStageAttribute: one stage per stage definition, by the top-level member of the account in a
//   stage dimension;
// - CStageRCModule, CStageRCAccount: the two-stage source/destination layouts, over a set of
//   modules or of accounts.
// The physical stage summary (PhysStage, CPhysStageSummary) counts how deep items sit in the
// cost flow and how many paths end where.
#ifndef ORVIK_ENGINE_MODEL_STAGE_SCHEME_H
#define ORVIK_ENGINE_MODEL_STAGE_SCHEME_H

#include "engine/foundation/model_types.h"
#include "engine/model/cost_path.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CModel;
class CAccount;
class CExternalUnit;
class CAllocation;
class CycleSet;
class CDimMember;

// What a contribution's tables carry.
enum EStageFlags : int32_t {
    eStageFlagsNone = 0,
    eStageDimUsage = 1,    // a per-stage dimension-usage table
    eStageAttrUsage = 2,   // a per-stage attribute-usage table
    eStageSrcDst = 4,      // the two-stage source/destination layout (fact rows carry the model id)
};

inline EStageFlags operator|(EStageFlags a, EStageFlags b)
{
    return static_cast<EStageFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

inline EStageFlags operator&(EStageFlags a, EStageFlags b)
{
    return static_cast<EStageFlags>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

// A (stage, dimension id) pair, ordered by stage, then dimension id.
struct StageDim {
    short m_nStage = -1;
    long m_nDimId = 0;

    bool operator==(const StageDim&) const = default;
    auto operator<=>(const StageDim&) const = default;
};

// An (attribute id, stage) pair, ordered by attribute id, then stage.
struct AttrStage {
    long m_nAttrId = 0;
    short m_nStage = -1;

    bool operator==(const AttrStage&) const = default;
    auto operator<=>(const AttrStage&) const = default;
};

// The base of the stage schemes. Stages are numbered from 0; -1 means that an item lies on no
// stage. Dimension member ids 0 and 1 stand for no member.
class CStageBase {
public:
    CStageBase(CModel& model, std::wstring baseTableName);
    virtual ~CStageBase() = default;
    CStageBase(const CStageBase&) = delete;
    CStageBase& operator=(const CStageBase&) = delete;

    virtual short Stage(const CAccount& account, const CMSCPath& path) const = 0;
    virtual short Stage(const CExternalUnit& unit, const CMSCPath& path) const = 0;
    // The stage of a stage-definition id (or module).
    virtual short Stage(long value) const = 0;
    // Whether a member of the dimension at the position (of the model's dimension-id list)
    // counts as used: by default when its id is above 1.
    virtual bool IsDimUsed(short position, long memberId) const;
    // Whether a finished path becomes a fact row: by default yes.
    virtual bool WriteMSCPath(const CMSCPath& path) const;
    // Whether a path that ends at the account is written: by default no.
    virtual bool WritePartialPath(const CAccount& account, const CMSCPath& path) const;
    // Whether paths end at the item: by default no.
    virtual bool EvalContribFor(const CAccount& account) const;
    virtual bool EvalContribFor(const CExternalUnit& unit) const;
    virtual unsigned long NumStages() const = 0;
    virtual EStageFlags Flags() const = 0;
    // Records the accounts and external units of a written path in the sets of their stages.
    virtual void GatherAccountUsage(const CMSCPath& path) = 0;
    // Adds a (stage, dimension id) pair for every used member of every recorded item.
    virtual void GetDimensionsUsed(std::set<StageDim>& out) const = 0;

    const std::wstring& BaseTableName() const { return m_strBaseTableName; }
    // Per stage, the ids of the accounts and external units that written paths used there.
    const std::vector<std::set<long>>& AccountsUsed() const { return m_vecAccountsUsed; }
    // The set of the last stage (empty for a scheme without stages).
    const std::set<long>& GetLastStage() const;
    static bool IsDefined(short stage) { return stage >= 0; }

protected:
    // Sizes the per-stage sets to NumStages(); every concrete constructor ends with it.
    void SizeAccountsUsed();
    // Adds the id to the set of the stage; a stage outside the scheme adds nothing.
    void RecordUsage(short stage, long id);
    // For each stage and each recorded account or external unit, adds (stage, the model's k-th
    // dimension id) for every position k of the item's members that IsDimUsed accepts. With
    // unitsOnSchemeStage an external unit's pairs take the stage the scheme gives the unit on an
    // empty path instead of the stage it was recorded on.
    void CollectDimensionsUsed(std::set<StageDim>& out, bool unitsOnSchemeStage) const;

    CModel& m_rModel;
    std::wstring m_strBaseTableName;
    std::vector<std::set<long>> m_vecAccountsUsed;
};

// Schemes whose paths hold each account on the stage that the scheme gives it.
class CStageUniquePaths : public CStageBase {
public:
    explicit CStageUniquePaths(CModel& model) : CStageBase(model, std::wstring()) {}

    // Each account or external unit of the path goes to the set of the stage that the scheme
    // gives it; an id that is neither is skipped.
    void GatherAccountUsage(const CMSCPath& path) override;
    // An external unit's entries take the stage that the scheme gives it on an empty path.
    void GetDimensionsUsed(std::set<StageDim>& out) const override;
};

// One stage per module: an account's stage is its module (external units 0).
class CStageModule : public CStageUniquePaths {
public:
    explicit CStageModule(CModel& model);

    short Stage(const CAccount& account, const CMSCPath& path) const override;
    short Stage(const CExternalUnit& unit, const CMSCPath& path) const override;
    short Stage(long value) const override { return static_cast<short>(value); }
    unsigned long NumStages() const override { return 4; }
    EStageFlags Flags() const override { return eStageDimUsage | eStageAttrUsage; }
};

// One stage per stage definition of the model: an item's stage is the position of the
// definition whose id is the top-level ancestor of the item's member in the stage dimension.
class CStageAttribute : public CStageUniquePaths {
public:
    CStageAttribute(CModel& model, long stageDimensionId);

    // -1 when the item has no member (or member 0 or 1) in the stage dimension, when the stage
    // dimension is not among the model's dimensions, or for a member outside it.
    short Stage(const CAccount& account, const CMSCPath& path) const override;
    short Stage(const CExternalUnit& unit, const CMSCPath& path) const override;
    // The position of the first stage definition with the id; -1 when none has it.
    short Stage(long value) const override;
    // The stage dimension is never reported as used.
    bool IsDimUsed(short position, long memberId) const override;
    unsigned long NumStages() const override;
    EStageFlags Flags() const override { return eStageDimUsage | eStageAttrUsage; }

    // The member's ancestor at the level (levels as the model computed them: 0 the root, 1 a
    // top-level member): the walk up goes while the level is above it, and ends at a parent the
    // model does not hold, at a member that is its own parent and after as many steps as the
    // model has members.
    const CDimMember& FindAncestor(const CDimMember& member, short level) const;
    long DimIndex() const { return m_nDimIndex; }

private:
    short StageOfMembers(const std::vector<long>& members) const;

    long m_nDimIndex = -1;
    std::map<long, short> m_mapMemberStage;   // member id -> stage
};

// Schemes whose paths hold a source on stage 0 and a destination on stage 1.
class CStageDuplicatePaths : public CStageBase {
public:
    CStageDuplicatePaths(CModel& model, std::wstring baseTableName)
        : CStageBase(model, std::move(baseTableName)) {}

    using CStageBase::Stage;
    // External units lie on stage 0; a value is its own stage.
    short Stage(const CExternalUnit&, const CMSCPath&) const override { return 0; }
    short Stage(long value) const override { return static_cast<short>(value); }
    unsigned long NumStages() const override { return 2; }
    EStageFlags Flags() const override { return eStageSrcDst; }
    // Both stages hold an account.
    bool WriteMSCPath(const CMSCPath& path) const override;
    // Each id above 0 of the path goes to the set of its position.
    void GatherAccountUsage(const CMSCPath& path) override;
    void GetDimensionsUsed(std::set<StageDim>& out) const override;
};

// Source/destination over a set of modules.
class CStageRCModule : public CStageDuplicatePaths {
public:
    CStageRCModule(CModel& model, const std::set<EModule>& modules, std::wstring baseTableName);

    using CStageDuplicatePaths::Stage;
    // -1 above the greatest module of the set; else 1 when the path holds a source, else 0.
    short Stage(const CAccount& account, const CMSCPath& path) const override;
    // A destination is held and the account's module is in the set.
    bool WritePartialPath(const CAccount& account, const CMSCPath& path) const override;
    bool EvalContribFor(const CAccount& account) const override;
    bool EvalContribFor(const CExternalUnit& unit) const override;

    int MaxModule() const { return m_nMaxModule; }

private:
    std::set<EModule> m_setModules;
    int32_t m_nMaxModule = 0;
};

// Source/destination over a set of accounts.
class CStageRCAccount : public CStageDuplicatePaths {
public:
    CStageRCAccount(CModel& model, std::set<long> accounts, std::wstring baseTableName);

    using CStageDuplicatePaths::Stage;
    // 0 while the path holds no source; else 1 for an account of the set, -1 for others.
    short Stage(const CAccount& account, const CMSCPath& path) const override;
    // The account is in the set and the path holds a source.
    bool WritePartialPath(const CAccount& account, const CMSCPath& path) const override;
    bool EvalContribFor(const CAccount& account) const override;
    bool EvalContribFor(const CExternalUnit& unit) const override;

private:
    std::set<long> m_setAccounts;
};

// ---- physical stages -------------------------------------------------------------------------------

// The physical stage of one item: its module, its depth along flows inside its module, its
// depth over all flows, and the number of paths that reach it.
struct PhysStage {
    PhysStage() = default;
    explicit PhysStage(EModule module) : m_nModule(module) {}
    PhysStage(const PhysStage&) = default;

    // Sets the module only while it is not yet determined.
    void UpdateModule(EModule module);

    // X += Y: X follows Y: paths add up; the model stage becomes at least Y's + 1, the module
    // stage too when both lie in one module.
    PhysStage& operator+=(const PhysStage& other);
    // X = Y merges: X takes Y's module while its own is undetermined and Y's path count; the
    // stages (the module stage within one module) become the larger of the two. A stage is
    // never lowered.
    PhysStage& operator=(const PhysStage& other);
    PhysStage operator+(const PhysStage& other) const;
    // By model stage, or by module stage within one module.
    bool operator<(const PhysStage& other) const;
    bool operator>(const PhysStage& other) const { return other < *this; }

    int32_t m_nModule = -1;
    short m_nModuleStage = 0;
    short m_nModelStage = 0;
    double m_dPaths = 0.0;
};

// By module, then by module stage.
struct ModuleStageLess {
    bool operator()(const PhysStage& a, const PhysStage& b) const;
};

struct visitor_base {
    ~visitor_base() {}
};

// Counts stages and paths over a dependency-ordered walk of the model, which calls
// discover_acct when an item is first reached, examine_ce for each flow outside any cycle that
// enters an item (after its source is finished), ready_cycle when the members of a cycle are
// complete and ready_acct when all incoming flows of an item have been examined.
class CPhysStageSummary {
public:
    explicit CPhysStageSummary(CModel& model) : m_rModel(model) {}

    void discover_acct(CAccount& account);
    void discover_acct(CExternalUnit& unit);
    void examine_ce(CAllocation& flow);
    void ready_cycle(CycleSet* cycle);
    void ready_acct(CAccount& account);
    void ready_acct(CExternalUnit& unit);

    double PathCount() const { return m_dFullPaths + m_dPartialPaths; }
    double FullPathCount() const { return m_dFullPaths; }
    double PartialPathCount() const { return m_dPartialPaths; }
    // The greatest model stage counted + 1; 0 when none was counted.
    unsigned long LongestPath() const;
    // The same over one module's counts.
    unsigned long LongestPath(EModule module) const;
    // Replaces the caller's map by a copy of the item stages.
    void AccountStages(std::map<long, PhysStage>& out) const;
    // The item's entry, created when missing: with the account's module, module 0 for an
    // external unit, else undetermined.
    PhysStage& ItemStage(long id);
    // The stage counts to the engine log.
    void Dump() const;

private:
    void CountFinished(const PhysStage& stage);

    CModel& m_rModel;
    std::map<long, PhysStage> m_mapItemStages;
    std::map<int32_t, std::map<unsigned long, unsigned long>> m_mapModuleStageCounts;
    std::map<unsigned long, unsigned long> m_mapModelStageCounts;
    double m_dFullPaths = 0.0;
    double m_dPartialPaths = 0.0;
};

#endif // ORVIK_ENGINE_MODEL_STAGE_SCHEME_H

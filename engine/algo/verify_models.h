// Model verification: the answer to a verify command. CAlgoVerifyModels loads the model for the
// record's (period, scenario), or for every pair the model lists when the record names neither,
// and runs CVerifyModelsAlgorithm on each pair: 17 checks whose findings are posted to the
// operation summary. Nothing is written to the model's tables.
//
// Five checks run only when the record asks for them (overdriven, unassigned and zero-cost
// accounts, empty attribute values, negative driver quantities); the other twelve always run.
// Checks 9 to 13 and 15 ask the database; the others read the loaded model.
//
// Every pair is verified on its own data: before a pair after the first the model is emptied,
// its load state cleared and bound to the record again.
#ifndef ORVIK_ENGINE_ALGO_VERIFY_MODELS_H
#define ORVIK_ENGINE_ALGO_VERIFY_MODELS_H

#include "engine/algo/algorithm.h"
#include "engine/algo/operation_command.h"

#include <map>
#include <utility>
#include <vector>

// The 24 characters that a name used in a cube must not contain.
inline constexpr wchar_t strIllegalCharSet[] = L"/\\|.,;'`:?*&%$!-+=()[]{}";

class CAlgoVerifyModels : public COperationCommand {
public:
    // Progress messages of the command.
    static constexpr long kMsgStart = 3247;
    static constexpr long kMsgChecksDone = 3255;
    static constexpr long kMsgDone = 3246;

    CAlgoVerifyModels() = default;
    ~CAlgoVerifyModels() override = default;

    // Verifies every pair; 0. A failure (a failing statement, a cancel request) is posted as a
    // fatal message and ends the command by exception; the pairs after it are skipped.
    long Execute(CXML& command, COperationSummary* summary) override;

private:
    // The record's (period, scenario) when it names either; else every pair of the model, in
    // the order the model's period-scenario table gives them.
    std::vector<std::pair<short, short>> Pairs();
};

class CVerifyModelsAlgorithm : public CAlgorithm {
public:
    // The command passes message number 0: the phases report no progress of their own.
    CVerifyModelsAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                           CEquationAdaptor& adaptor, const long messageId);

    // The percent at which the pair's progress starts and the share of the whole it covers.
    void SetProgress(double start, double span)
    {
        m_dProgressStart = start;
        m_dProgressSpan = span;
    }

    void OnInitialize() override;
    void OnLoadData() override;
    // The 17 checks in order, each announced with its message at start + k x span / 17.
    void OnCalculate() override;
    void OnSaveData() override {}

    // ---- the checks, in the order they run ------------------------------------------------------
    void CheckOverdrivenSrcAccount();        // 1
    void CheckUnassignedAccount();           // 2
    void CheckZeroCostAccount();             // 3
    void CheckEmptyAttribute();              // 4
    void CheckNegDriverAssignment();         // 5
    void CheckNegUsedQuantiyAccount();       // 6
    void CheckAttributeWithNoAssoc();        // 7
    void CheckAccountDriver();               // 8
    void CheckRollupAccountHasChild();       // 9
    void CheckAssignmentWithoutAccount();    // 10
    void CheckAttriAssocWithoutItem();       // 11
    void CheckAttriAssocWithoutAttribute();  // 12
    void CheckCEWithoutParent();             // 13
    void CheckAccountWithBadDimension();     // 14
    void CheckCubeNameForBadChar();          // 15
    void CheckAccountWithSameSignature();    // 16
    void CheckNonUniqueDQConsistency();      // 17

private:
    const CReportContext& Report() const;
    // Posts a dimension-membership finding for one account or external unit.
    template <class Item>
    void CheckMembers(const Item& item);

    double m_dProgressStart = 0.0;
    double m_dProgressSpan = 0.0;
};

// Check 17 over one flow map: the flows of one driver into one destination share their driver
// quantities. The first flow of a (driver, destination) pair is the reference; a later flow
// whose quantities differ from the reference's is reported, and so is the reference, once.
// Flows whose source has no driver in the model, or a driver of quantity type other than 0,
// are passed over.
template <class Map>
class FCheckNonUniqueDQConsistency {
public:
    struct SharedAsgnKey {
        long m_nDriverId;
        long m_nDestId;
        auto operator<=>(const SharedAsgnKey&) const = default;
    };
    struct SrcAcct {
        long m_nSrcId;
        bool m_bReported;
    };

    FCheckNonUniqueDQConsistency(CModel& model, Map& flows) : m_model(model), m_flows(flows) {}

    void operator()(typename Map::value_type& entry);
    // The driver of the flow's source (an account, else an external unit); null when the
    // source has none in the model.
    const CDriver* FindDriver(const CAllocKey& key) const;

private:
    // The flow's quantities agree with the reference's on what the driver uses.
    bool Consistent(const CDriver& driver, const CAllocation& flow,
                    const CAllocation& reference) const;

    CModel& m_model;
    Map& m_flows;
    std::map<SharedAsgnKey, SrcAcct> m_mapShared;
};

#endif // ORVIK_ENGINE_ALGO_VERIFY_MODELS_H

// CSeqDrvrEngine: the calculation's passes over driver sequences. Every driver carries a
// sequence number; the calculation runs one pass per distinct sequence that a source (account
// or external unit) uses, in ascending order from 1. Before the first pass the sources of later
// sequences are disabled (their cost does not flow on) and the quantities of their outgoing
// flows reset; in the pass of its sequence a source is enabled again, its driver rule generates
// flows to the accounts of its own and later modules (rule-based assignments), and the user
// driver quantities of its outgoing flows can be taken from a property of each destination,
// valued after the earlier passes. The command's sequenced-driver limit cuts the run before the
// first sequence above it, with the partial-calculation message.
//
// The calculation calls Initialize once and then, per pass, EnableSeqAcct, CreateRuleBasedAsgn
// (when driver rules are enabled), OverrideQtys, its own consumption and cost flow, and
// NextSequence, until the current position is the end of the run. The first pass is always run.
//
// The engine works on the calculation's model and evaluates rules and properties through its
// equation adaptor; it holds references only.
#pragma once

#include <vector>

#include "engine/foundation/log.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/model/model.h"

// Sets the user driver quantities of a flow from properties of its destination, flags the flow
// and marks its item type in the model's override masks. A property of 0 leaves that part alone.
class FSetOverrideQtys {
public:
    FSetOverrideQtys(CModel& model, CEquationAdaptor& adaptor, EProperty fixed, EProperty variable)
        : m_model(model), m_adaptor(adaptor), m_eFixed(fixed), m_eVariable(variable)
    {
    }
    void operator()(CAllocation& flow);
    // The destination's total cost (1001), the flow's own user quantities (1042, 1043), or the
    // destination's property through the adaptor (an error is 0).
    double GetProp(const CAllocation& flow, EProperty property);

private:
    CModel& m_model;
    CEquationAdaptor& m_adaptor;
    EProperty m_eFixed;
    EProperty m_eVariable;
};

// Resets the quantities of a flow whose source waits for a later sequence: the user quantity
// of each part taken from a property becomes 0 (1042 and 1043 name the flow's own, which
// stay), the part is flagged for saving, and the calculated and basic quantities become 0.
class FClearOverrideQtys {
public:
    FClearOverrideQtys(EProperty fixed, EProperty variable, CModel* model)
        : m_eFixed(fixed), m_eVariable(variable), m_pModel(model)
    {
    }
    void operator()(CAllocation& flow);

private:
    EProperty m_eFixed;
    EProperty m_eVariable;
    CModel* m_pModel;
};

class CSeqDrvrEngine {
public:
    using Sequences = std::vector<int>;
    using Position = Sequences::const_iterator;

    CSeqDrvrEngine(CModel& model, CEquationAdaptor& adaptor);
    CSeqDrvrEngine(const CSeqDrvrEngine&) = delete;
    CSeqDrvrEngine& operator=(const CSeqDrvrEngine&) = delete;

    // Groups the accounts by module, collects the sequences, disables and resets the sources of
    // sequences above 1, and fixes the end of the run by the command's limit (posting the
    // partial-calculation message when it cuts the list).
    void Initialize();
    // Enables the sources of the current sequence (nothing in the pass of sequence 1).
    void EnableSeqAcct();
    // Generates the rule-based flows of the current sequence's sources, posts the rule errors
    // and returns the number of (source, candidate) pairs examined; 0 when driver rules are off
    // or the run is at its end.
    double CreateRuleBasedAsgn();
    // Takes the user quantities of the current sequence's sources' outgoing flows from the
    // properties their drivers name.
    void OverrideQtys();
    // One sequence on, never past the end of the run.
    void NextSequence();

    // ---- read access for the calculation --------------------------------------------------
    // 1, then the distinct sequence numbers above 1 that sources use, ascending.
    const Sequences& GetSequences() const { return m_vecSequences; }
    Position CurrentSequence() const { return m_itCurrent; }
    // The first sequence that is not run; the end of the sequences when none is cut off.
    Position EndOfRun() const { return m_itEndOfRun; }
    bool IsFinished() const { return m_itCurrent == m_itEndOfRun; }
    // The current pass is the run's last.
    bool IsLastPass() const;

private:
    using AccountIterator = AccountMap::iterator;

    double CreateRuleBasedAsgn(AccountMap& accounts, DotProgress& progress);
    double CreateRuleBasedAsgn(ExternalUnitMap& units, DotProgress& progress);
    void OverrideQtys(AccountMap& accounts);
    void OverrideQtys(ExternalUnitMap& units);
    // The item type of the flows a rule generates from the source.
    static EItemType AsgnItemType(const CAccount& source, const CDriver& driver);
    static EItemType AsgnItemType(const CExternalUnit& source, const CDriver& driver);

    // The rule-based flows of the sources (accounts or external units) of the current sequence.
    template <class Sources>
    double GenerateFlows(Sources& sources, EItemType sourceType, DotProgress& progress);
    // Applies FSetOverrideQtys through apply(source, functor) to the sources of the current
    // sequence whose driver names a quantity property.
    template <class Sources, class Apply>
    void OverrideFrom(Sources& sources, Apply apply);
    // Tries the accounts of the modules from firstModule to 3 as destinations of the source's
    // rule, up to the first rule error; returns the number of candidates examined and sets
    // created when a flow was made.
    long ScanCandidates(long source, EItemType sourceType, const CDriver& driver, EItemType flowType,
                        int firstModule, DotProgress& progress, bool& created);
    // The flow of the key in the map of the type, made unless it exists, given the generated
    // user values (taken out of the model's map when it holds them) and indexed by destination.
    void MakeFlow(EItemType type, const CAllocKey& key, const CDriver& driver);
    int Current() const { return *m_itCurrent; }

    CModel& m_model;
    CEquationAdaptor& m_adaptor;
    std::vector<AccountIterator> m_vecModuleAccounts[4];
    Sequences m_vecSequences;
    Position m_itCurrent;
    Position m_itEndOfRun;
    EqnErrorMap m_mapRuleErrors;
};

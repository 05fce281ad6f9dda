// CVisitor: the visitor over the items of a model. Each item's Accept calls exactly one of the
// item operations with the item; the base visitor does nothing in each, and the algorithms
// override the ones they need.
//
// The flow operations walk the flows that enter an account or leave an external unit and call
// Accept on each: VisitIncoming runs the three incoming parts (assignments, internal, external
// cost elements) in this order through the virtual table, so that an algorithm can override one
// part alone. The incoming parts read the model's destination indexes (build them first).
#ifndef ORVIK_ENGINE_MODEL_VISITOR_H
#define ORVIK_ENGINE_MODEL_VISITOR_H

class CModel;
class CAccount;
class CExternalUnit;
class CBalanceAdjustment;
struct BalAdjKey;
class CCenter;
class CAssignment;
class CIBOC;
class CXBOC;
class CycleSet;

class CVisitor {
public:
    virtual ~CVisitor() = default;

    virtual void VisitModel(CModel&) {}
    virtual void VisitAccount(CAccount&) {}
    virtual void VisitAccountInCycle(CAccount&) {}
    virtual void VisitExternalUnit(CExternalUnit&) {}
    virtual void VisitBalanceAdjustment(CBalanceAdjustment&, const BalAdjKey&) {}
    virtual void VisitCenter(CCenter&) {}
    virtual void VisitAssignment(CAssignment&) {}
    virtual void VisitIBOC(CIBOC&) {}
    virtual void VisitXBOC(CXBOC&) {}
    virtual void VisitCycle(CycleSet&) {}

    // ---- flows ------------------------------------------------------------------------------------
    // The three parts below, in order.
    virtual void VisitIncoming(CModel& model, CAccount& account);
    // Every flow of the kind whose destination is the account, in ascending source id, found
    // through the kind's destination index; a key of the index without its flow is skipped.
    virtual void VisitIncomingAssignments(CModel& model, CAccount& account);
    virtual void VisitIncomingIBOCs(CModel& model, CAccount& account);
    virtual void VisitIncomingXBOCs(CModel& model, CAccount& account);
    // Every external cost element whose source is the unit, in ascending destination id.
    virtual void VisitOutgoing(CModel& model, CExternalUnit& unit);
};

#endif // ORVIK_ENGINE_MODEL_VISITOR_H

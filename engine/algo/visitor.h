// CVisitor: the visitor over the items of a model. Each item's Accept calls exactly one of these
// operations with the item; the base visitor does nothing in each, and the algorithms override
// the ones they need.
#ifndef ORVIK_ENGINE_ALGO_VISITOR_H
#define ORVIK_ENGINE_ALGO_VISITOR_H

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
};

#endif // ORVIK_ENGINE_ALGO_VISITOR_H

// CAccountBase: the common base of accounts and centers, the two kinds of cost-carrying items.
// It holds the module, the parent center, revenue and sold quantity, the three primary measures
// and, only once a reciprocal cell has been written, the reciprocal block.
#ifndef ORVIK_ENGINE_MODEL_ACCOUNT_BASE_H
#define ORVIK_ENGINE_MODEL_ACCOUNT_BASE_H

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/multi_value.h"
#include "engine/model/name_item.h"

#include "engine/model/copying_ptr.h"

#include <vector>

class CModel;

class CAccountBase : public CRefNameItem {
public:
    CAccountBase(long id, EModule module);
    CAccountBase(long id, EModule module, const std::vector<long>& parentIds);
    // Copies copy every field; the copy gets its own reciprocal block.

    EModule ModuleId() const { return m_eModule; }
    void ModuleId(EModule module) { m_eModule = module; }
    // Sets the id of the center above the item (one value; 0 = at the top).
    void AddParent(long id) { m_nParentId = id; }
    long GetParentId() const { return m_nParentId; }
    // The item's dimension member ids, one per position of the model's dimension-id list (the
    // loader fills them; the stage and path schemes read them).
    const std::vector<long>& ParentIdVector() const { return m_vecParentIds; }
    std::vector<long>& ParentIdVector() { return m_vecParentIds; }

    double Revenue() const { return m_dRevenue; }
    void Revenue(double revenue) { m_dRevenue = revenue; }
    double Sold() const { return m_dSold; }
    void Sell(const double& sold) { m_dSold = sold; }

    // Element i; any other index (eSrcAll) the sum of the three.
    double PrimaryCost(ESOURCE_DIM i) const;
    // All three for eFlowCostAll; the entered cost belongs to both paths; 0 for other values.
    double PrimaryCost(E_FLOW_COST f) const;
    // The reciprocal cells of the path; null without a reciprocal block.
    double ReceivedCost(E_FLOW_COST f) const;
    double GivenCost(E_FLOW_COST f) const;
    // PrimaryCost(f) + ReceivedCost(f), the second left out when it is null.
    double TotalCost(E_FLOW_COST f) const;

    // Ignores 0 and null.
    void AddMeasure(ESOURCE_DIM i, double value);
    void SetMeasure(ESOURCE_DIM i, double value);
    // Ignores 0 and null; otherwise creates the block (all cells 0) when absent.
    void AddMeasure(ESRCRECIP_DIM s, ERECIP_DIM r, double value);
    // Creates the block when absent, even for 0.
    void SetMeasure(ESRCRECIP_DIM s, ERECIP_DIM r, double value);
    // Copies the primary measures and the reciprocal block (or its absence).
    void SetMeasures(const CAccountBase& other);
    CAccountBase& operator+=(const PrimaryMeasures& measures);
    // Adds cell by cell, or copies the block when this item has none yet.
    CAccountBase& operator+=(const RecipBlock& block);

    // Null while the item has received and given no reciprocal cost.
    const RecipBlock* GetRecipBlock() const { return m_pRecip.get(); }

    // Depth in the center hierarchy, counted from 1. A parent id that names no center of the
    // model, or a chain of centers that returns to itself, ends the walk there.
    short Level(const CModel& model) const;

    // Measure slots; the base gives null, 0 or nothing.
    virtual double IdleCost(const CModel& model) const;
    virtual double UnassignedCost(const CModel& model) const;
    virtual double AssignedIdleCost(const CModel& model) const;
    virtual double AllocatedCostIn(const CModel& model) const;
    virtual double AllocatedCostOut(const CModel& model) const;
    virtual double DrivableCost(const CModel& model) const;
    virtual void IdleCost(double cost);
    virtual EEqnError EqnError() const;
    // Adds a child's primary measures, reciprocal block, revenue and sold quantity.
    virtual void RollupItem(const CModel& model, const CAccountBase& child);

protected:
    RecipBlock& Recip();   // creates the block (all cells 0) when absent
    // The saver's properties that accounts and centers answer alike (costs through the measure
    // slots); false for any other property.
    bool CommonProp(const CModel& model, EProperty property, double& value) const;

private:
    std::vector<long> m_vecParentIds;
    long m_nParentId = 0;
    EModule m_eModule;
    double m_dRevenue = kNullMeasure;
    double m_dSold = kNullMeasure;
    PrimaryMeasures m_oPrimary;
    CopyingPtr<RecipBlock> m_pRecip;
};

#endif // ORVIK_ENGINE_MODEL_ACCOUNT_BASE_H

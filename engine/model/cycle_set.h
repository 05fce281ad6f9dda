// CycleSet: one cycle of the model, the ordered ids of the accounts that form it.
#ifndef ORVIK_ENGINE_MODEL_CYCLE_SET_H
#define ORVIK_ENGINE_MODEL_CYCLE_SET_H

#include <set>

class CVisitor;

class CycleSet : public std::set<long> {
public:
    using std::set<long>::set;

    void Accept(CVisitor& visitor);
};

#endif // ORVIK_ENGINE_MODEL_CYCLE_SET_H

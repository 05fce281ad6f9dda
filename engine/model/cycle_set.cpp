#include "engine/model/cycle_set.h"

#include "engine/algo/visitor.h"

void CycleSet::Accept(CVisitor& visitor)
{
    visitor.VisitCycle(*this);
}

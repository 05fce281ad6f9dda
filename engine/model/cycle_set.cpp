/*
 * Hands the cycle set to the visitor's VisitCycle overload.
 */
#include "engine/model/cycle_set.h"

#include "engine/model/visitor.h"

void CycleSet::Accept(CVisitor& visitor)
{
    visitor.VisitCycle(*this);
}

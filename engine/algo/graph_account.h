// The account under an id for the passes that walk the flow graph: the graph keeps a pointer to
// each slot's account, and an account the model gains under a slot's id during a pass.
#ifndef ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H
#define ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H

#include "engine/foundation/prefetch.h"
#include "engine/model/model.h"

// The own id of the account that the passes make for an id the model lacks.
inline constexpr long kMissingAccountId = -1;

// The account stored under the id; a missing id gets CAccount(-1, -1), which the graph keeps.
CAccount& GraphAccountAt(CModel& model, CFlowGraph& graph, long id);
// The same for an id whose slot is known.
CAccount& GraphAccountAtSlot(CModel& model, CFlowGraph& graph, int slot);

#endif // ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H

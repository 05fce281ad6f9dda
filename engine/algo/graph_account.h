// The account under an id for the passes that walk the flow graph: the graph keeps a pointer to
// each slot's account, and an account the model gains under a slot's id during a pass; and
// whether the account they make for an id the model lacks could be taken for the model's own
// account of its id.
#ifndef ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H
#define ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H

#include "engine/foundation/prefetch.h"
#include "engine/model/model.h"

#include <optional>

// The own id of the account that the passes make for an id the model lacks.
inline constexpr long kMissingAccountId = -1;

// The account stored under the id; a missing id gets CAccount(-1, -1), which the graph keeps.
CAccount& GraphAccountAt(CModel& model, CFlowGraph& graph, long id);
// The same for an id whose slot is known.
CAccount& GraphAccountAtSlot(CModel& model, CFlowGraph& graph, int slot);

// When the model uses the id -1 itself (an account or unit under it, or a flow of any kind from
// or to it): the lowest other id that the passes would give an account of the id -1 (a source
// of an assignment or internal cost element, a destination of an external cost element or a
// cycle member that the model holds no account under), or gave one before (an account whose own
// id is another). None otherwise.
std::optional<long> MissingAccountBesideItsId(CModel& model);

#endif // ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H

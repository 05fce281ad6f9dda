// StageDef: one stage definition of a multi-stage contribution scheme, held in order in the
// model's stage-definition list.
#ifndef ORVIK_ENGINE_MODEL_STAGE_DEF_H
#define ORVIK_ENGINE_MODEL_STAGE_DEF_H

#include <cstdint>
#include <string>

struct StageDef {
    // A module, a top-level member of the stage dimension, or 0 and 1 for the two-stage "Src"
    // and "Dst" definitions.
    long m_nId = 0;
    // 1: a later account that falls on this stage replaces the one a path key holds there;
    // other values keep the first.
    int32_t m_nFlag = 0;
    std::wstring m_strName;
};

#endif // ORVIK_ENGINE_MODEL_STAGE_DEF_H

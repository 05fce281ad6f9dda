// CModel: the in-memory cost model of one model, period and scenario.
//
// This is the part of the model that the SQL layer reads: the model's identity and its
// property catalogue. The constructor touches nothing outside the object; the members are
// public and are filled by whoever binds the model to a command.
#ifndef ORVIK_ENGINE_MODEL_MODEL_H
#define ORVIK_ENGINE_MODEL_MODEL_H

#include "engine/model/property_manager.h"

class CModel {
public:
    CModel() = default;
    virtual ~CModel() = default;
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    long m_nModel = 0;        // the model id
    short m_nPeriod = 0;      // the current period id
    short m_nScenario = 0;    // the current scenario id
    CPropertyManager m_oPropMngr;   // the model's property catalogue
};

#endif // ORVIK_ENGINE_MODEL_MODEL_H

// The model reduction of a multi-stage fact generation: before the cost paths are enumerated,
// the loaded model is turned into one whose accounts all belong to the request's stages and
// whose flow passes from stage to stage (model_indexed.h holds the pipeline and its edits).
#ifndef ORVIK_ENGINE_FACT_MODEL_REDUCE_H
#define ORVIK_ENGINE_FACT_MODEL_REDUCE_H

#include <vector>

namespace zeltMSCV2 {

class acct;
class model;
class xmlcmd;
class NotifyMSCV2;
class stage_base;
class stage_msc;

class reduce {
public:
    reduce(model& m, xmlcmd& cmd, NotifyMSCV2& notify, stage_base& stages, const long next_id);
    reduce(const reduce&) = delete;
    reduce& operator=(const reduce&) = delete;

protected:
    ~reduce() = default;

    model& m_model;
    xmlcmd& m_cmd;
    NotifyMSCV2& m_notify;
    stage_base& m_stages;
    long m_nNextId; // the next free account id
};

class reduce_msc : public reduce {
public:
    // next_id: the highest account id loaded plus 1.
    reduce_msc(model& m, xmlcmd& cmd, NotifyMSCV2& notify, stage_msc& stages, const long next_id);

    // Reduces the model; a request without user stages throws algo_domain_error 3287 before
    // anything changes.
    virtual void execute();

    void verify_stage_costs() {}
    // Walks on from a: the amount of each edge leaving a for a later stage is added to the
    // positions past a's stage up to the destination's, for an earlier stage subtracted; the
    // walk enters a destination once all its in-edges were seen in the model's visit pass.
    void accum_stage_costs(model* m, acct* a, std::vector<double>& costs);
    // Per attribute, the stages of the accounts that carry a value of it (not used further).
    void mult_stg_attr_scan(model* m);
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_REDUCE_H

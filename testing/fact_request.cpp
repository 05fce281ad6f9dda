/*
 * Builds a fact-generation request around a zeroed FACT record. The constructor fills in default
 * names, connection texts and settings, and the chained setters then write the record's fixed text
 * fields through SetField. Stage, dimension and attribute definitions are appended in the order
 * they are added to the record's linked chains. Definition records are held in deques, and member
 * arrays in vectors held by deques, so the pointers the record holds stay valid as more are added.
 * The FactRequest must outlive any use of its record. Run hands the record and the version word to
 * cppExecuteFactGen.
 */
#include "testing/fact_request.h"

#include "engine/entry/entry_points.h"

#include <cstring>

namespace orvik::test {

FactRequest::FactRequest(long model, long period, long scenario) : m_fact(std::make_unique<FACT>())
{
    // Zeroing first leaves every field not set below at zero or null, including the three chain
    // heads and the filter count and pointer.
    std::memset(m_fact.get(), 0, sizeof(FACT));
    FACT& f = *m_fact;
    f.modelId = model;
    f.periodId = period;
    f.scenarioId = scenario;
    f.one = 1;
    SetField(f.modelName, "Model " + std::to_string(model));
    SetField(f.periodName, "Period " + std::to_string(period));
    SetField(f.scenarioName, "Scenario " + std::to_string(scenario));
    SetField(f.userId, "             ");
    SetField(f.password, "             ");
    SetField(f.dsn, "BRIXDSN");
    f.messageLimit = -1;
    f.databaseType = 5;
    // The defaults go through the setters, so Format also sets notFormat63 to 0 and
    // suppressZeroCosts to 1, and the operation id is marked as not generated.
    Method("MSC").Action("").Format("6.3").OperationId("FACT-1");
}

FactRequest& FactRequest::Method(const std::string& method)
{
    SetField(m_fact->method, method);
    return *this;
}

FactRequest& FactRequest::Action(const std::string& action)
{
    SetField(m_fact->factAction, action);
    return *this;
}

FactRequest& FactRequest::Table(const std::string& table)
{
    SetField(m_fact->factTable, table);
    // The table name is written to both the table and the external-name fields.
    SetField(m_fact->factExternalName, table);
    return *this;
}

FactRequest& FactRequest::Format(const std::string& format)
{
    SetField(m_fact->format, format);
    // notFormat63 is 0 only for exactly "6.3". suppressZeroCosts is only ever set here, never
    // cleared, so moving from the default "6.3" to another format leaves it at 1.
    m_fact->notFormat63 = format == "6.3" ? 0 : 1;
    if (format == "6.3")
        m_fact->suppressZeroCosts = 1;
    return *this;
}

FactRequest& FactRequest::StageDefinition(const std::string& kind)
{
    SetField(m_fact->stageDefKind, kind);
    return *this;
}

FactRequest& FactRequest::OperationId(const std::string& id, bool generated)
{
    SetField(m_fact->operationId, id);
    m_fact->operationIdGenerated = generated ? 1 : 0;
    return *this;
}

FactRequest& FactRequest::Filters(std::vector<int64_t> values, const std::string& type)
{
    m_filters = std::move(values);
    m_fact->filterCount = static_cast<int32_t>(m_filters.size());
    // The record points into m_filters, which stays valid until Filters is called again. An empty
    // list gives a null pointer and a count of 0.
    m_fact->filterValues = m_filters.empty() ? nullptr : m_filters.data();
    SetField(m_fact->filterType, type);
    return *this;
}

template <class Definition>
void FactRequest::Link(Definition*& head, Definition& definition)
{
    // Walks the next pointers to the null at the chain's end and stores the new definition there.
    // Each add therefore keeps insertion order and costs one step per definition already linked.
    Definition** end = &head;
    while (*end)
        end = &(*end)->next;
    *end = &definition;
}

STAGEDEF& FactRequest::Stage(const std::string& name, const std::string& costFlow, int64_t id,
                             const std::string& reference)
{
    STAGEDEF& d = m_stages.emplace_back();
    std::memset(&d, 0, sizeof d);
    // Sequence numbers are counted separately for each kind and start at 1 for the first
    // definition of that kind.
    d.sequence = ++m_nStageSequence;
    SetField(d.name, name);
    SetField(d.reference, reference);
    SetField(d.typeText, "STAGE");
    SetField(d.costFlow, costFlow);
    SetField(d.removeFlag, "NO");
    d.stageId = id;
    d.active = 1;
    Link(m_fact->stageDefs, d);
    return d;
}

DIMDEF& FactRequest::Dimension(const std::string& stage, const std::string& dimension, int64_t id,
                               std::vector<int64_t> memberIds, std::vector<std::string> memberRefs,
                               int64_t level)
{
    DIMDEF& d = m_dimensions.emplace_back();
    std::memset(&d, 0, sizeof d);
    d.sequence = ++m_nDimensionSequence;
    SetField(d.name, stage);
    SetField(d.reference, dimension);
    SetField(d.removeFlag, "NO");
    d.dimensionId = id;
    d.dimensionLevel = level;
    d.active = 1;
    if (!memberIds.empty()) {
        // The vector is moved into m_ids before its data pointer is taken. Deque growth does not
        // move existing vectors, so the pointer stays valid.
        std::vector<int64_t>& ids = m_ids.emplace_back(std::move(memberIds));
        d.memberIds = ids.data();
        d.memberIdCount = static_cast<int64_t>(ids.size());
    }
    if (!memberRefs.empty()) {
        // Each reference gets a fixed 128-byte slot, so SetField keeps at most 127 characters of
        // it plus the terminator.
        std::vector<char[128]>& refs = m_refs.emplace_back(memberRefs.size());
        for (size_t i = 0; i < memberRefs.size(); ++i)
            SetField(refs[i], memberRefs[i]);
        d.memberRefs = refs.data();
        d.memberRefCount = static_cast<int64_t>(refs.size());
    }
    Link(m_fact->dimensionDefs, d);
    return d;
}

ATTRDEF& FactRequest::Attribute(const std::string& name, int64_t id)
{
    ATTRDEF& d = m_attributes.emplace_back();
    std::memset(&d, 0, sizeof d);
    d.sequence = ++m_nAttributeSequence;
    SetField(d.name, name);
    SetField(d.removeFlag, "NO");
    d.attributeId = id;
    d.active = 1;
    Link(m_fact->attributeDefs, d);
    return d;
}

// version is passed by address, so the engine can write into it during the call.
long FactRequest::Run() { return cppExecuteFactGen(m_fact.get(), &version); }

} // namespace orvik::test

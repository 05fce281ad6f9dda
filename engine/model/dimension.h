// Dimensions classify the items of a model: each has named levels and a tree of members.
#ifndef ORVIK_ENGINE_MODEL_DIMENSION_H
#define ORVIK_ENGINE_MODEL_DIMENSION_H

#include "engine/model/name_item.h"

#include <optional>
#include <string>
#include <vector>

// Ids of the built-in dimensions (their Index() is -1).
inline constexpr long kModuleDimensionId = 100;
inline constexpr long kPeriodDimensionId = 101;
inline constexpr long kScenarioDimensionId = 102;

class CDimMember : public CRefNameItem {
public:
    CDimMember() = default;
    CDimMember(long id, long parentId, long dimensionId, short level)
        : CRefNameItem(id), m_nParentId(parentId), m_nDimensionId(dimensionId), m_nLevel(level) {}

    long ParentId() const { return m_nParentId; }
    // The id to climb to from the member: its parent's, or nothing for a member that is its own
    // parent (a root).
    std::optional<long> ChainParentId() const
    {
        return m_nParentId == Id() ? std::nullopt : std::optional<long>(m_nParentId);
    }
    long DimensionId() const { return m_nDimensionId; }
    // -1 until the model computes it.
    short Level() const { return m_nLevel; }
    void Level(const short& level) { m_nLevel = level; }

private:
    long m_nParentId = 0;
    long m_nDimensionId = 0;
    short m_nLevel = -1;
};

class CDimLevel : public CNameItem {
public:
    CDimLevel() = default;
    CDimLevel(long id, long dimensionId, const std::wstring& name)
        : CNameItem(id, name), m_nDimensionId(dimensionId) {}

    long DimId() const { return m_nDimensionId; }

private:
    long m_nDimensionId = -1;
};

class CDimension : public CRefNameItem {
public:
    CDimension() = default;
    CDimension(long id, int index, const std::wstring& reference, const std::wstring& name)
        : CRefNameItem(id, reference, name), m_nIndex(index) {}

    // The dimension's position in the member list of accounts and external units; -1 for the
    // built-in module, period and scenario dimensions.
    int Index() const { return m_nIndex; }

    void SetLevel(const CDimLevel& level) { m_vecLevels.push_back(level); }
    unsigned long LevelCount() const { return static_cast<unsigned long>(m_vecLevels.size()); }
    // i must be below LevelCount().
    const CDimLevel& Level(unsigned long i) const { return m_vecLevels[i]; }

    bool MemberNamesLoaded() const { return m_bMemberNamesLoaded; }
    void SetMemberNamesLoaded() { m_bMemberNamesLoaded = true; }
    bool MemberRefsLoaded() const { return m_bMemberRefsLoaded; }
    void SetMemberRefsLoaded() { m_bMemberRefsLoaded = true; }

private:
    std::vector<CDimLevel> m_vecLevels;
    bool m_bMemberNamesLoaded = false;
    bool m_bMemberRefsLoaded = false;
    int m_nIndex = -1;
};

#endif // ORVIK_ENGINE_MODEL_DIMENSION_H

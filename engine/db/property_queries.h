// Readers of the global property catalogue: CPropertyTraitsQuery delivers the supported rows of
// PropertyDefinition, CItemPropertyQuery the item-type/property pairs of supported properties.
// Each runs one fixed statement and copies the current row into its members after the open and
// after every MoveNext that finds a row. The command object closes itself on destruction.
#ifndef ORVIK_ENGINE_DB_PROPERTY_QUERIES_H
#define ORVIK_ENGINE_DB_PROPERTY_QUERIES_H

#include "engine/foundation/command_base.h"

class CPropertyTraitsQuery {
public:
    // Characters of a name member, terminator included.
    static constexpr unsigned long kNameSize = 256;

    CPropertyTraitsQuery();
    virtual ~CPropertyTraitsQuery() = default;
    CPropertyTraitsQuery(const CPropertyTraitsQuery&) = delete;
    CPropertyTraitsQuery& operator=(const CPropertyTraitsQuery&) = delete;

    // Runs the statement and loads the first row; the model id is not used. Returns 0.
    long Open(long model);
    // 0 while a row is current (its values loaded), non-zero after the last row.
    long MoveNext();
    void LoadDataIntoDataMembers();

    long m_Id = 0;
    short m_DataType = 0;
    wchar_t m_APIName[kNameSize];
    wchar_t m_ColumnName[kNameSize];
    bool m_IsSupported = true;

private:
    ATL::CCommandBase m_oCommand;
};

class CItemPropertyQuery {
public:
    CItemPropertyQuery() = default;
    virtual ~CItemPropertyQuery() = default;
    CItemPropertyQuery(const CItemPropertyQuery&) = delete;
    CItemPropertyQuery& operator=(const CItemPropertyQuery&) = delete;

    // Runs the statement and loads the first row; the model id is not used. Returns 0.
    long OpenAll(const long model);
    long MoveNext();
    void CloseAll();
    void LoadDataIntoDataMembers();

    short m_ItemTypeId = 0;
    short m_PropertyId = 0;

private:
    ATL::CCommandBase m_oCommand;
};

#endif // ORVIK_ENGINE_DB_PROPERTY_QUERIES_H

// CContextBase: the base of the typed views (contexts) through which the engine reads a command
// record. A context is attached to its command context (the document) by SetDocument, which
// also gives it its own copy of the document's record; until then it is unattached: no
// document, an empty record.
#ifndef ORVIK_ENGINE_REPORT_CONTEXT_BASE_H
#define ORVIK_ENGINE_REPORT_CONTEXT_BASE_H

#include "engine/report/command_records.h"

#include <string>

class CCommandContext;

// The names under which the contexts look settings up.
inline constexpr wchar_t ZELTXML_SEQ_DRIVER_LIMIT_ATTR[] = L"SeqDriverLimit";
inline constexpr wchar_t ZELTXML_MESSAGE_LIMIT_ATTR[] = L"MessageLimit";
inline constexpr wchar_t ZELTXML_DIAG_ATTR[] = L"Diagnostic";
inline constexpr wchar_t ZELTXML_VERIFY_OVERDRIVEN_SOURCE_ACCOUNT[] = L"OverdrivenSourceAccount";
inline constexpr wchar_t ZELTXML_VERIFY_UNASSIGNED_ACCOUNT[] = L"UnassignedAccount";
inline constexpr wchar_t ZELTXML_VERIFY_ZEROCOST_ACCOUNT[] = L"ZeroCostAccount";
inline constexpr wchar_t ZELTXML_VERIFY_EMPTY_ATTRIBUTE[] = L"EmptyAttribute";
inline constexpr wchar_t ZELTXML_VERIFY_NEGATIVE_DRIVER_QUANTITY_ASSIGNMENT[] =
    L"NegativeDriverQuantityAssignment";

class CContextBase {
public:
    CContextBase() = default;
    CContextBase(const CContextBase&) = default;
    CContextBase& operator=(const CContextBase&) = default;
    virtual ~CContextBase() = default;

    // Stores the document and replaces the record with a copy of the document's record.
    void SetDocument(CCommandContext* document);
    CCommandContext* Document() const { return m_pDocument; }
    const CXML& Record() const { return m_oXml; }

    bool exists() const { return true; }
    void IncrementCount(const wchar_t*) const {}
    std::wstring attrBstr(const std::wstring& name) const { return name; }
    // "SeqDriverLimit": the low 32 bits of the driver-sequence limit, 2147483647 when negative
    // or 99. "MessageLimit": the low 32 bits of the message limit. Any other name: the default.
    int attrInt(const std::wstring& name, int dflt) const;
    // The check flags under their names, and "MessageLimit" (the message limit is not 0); the
    // default for any other name.
    bool attrBool(const std::wstring& name, const bool dflt) const;

protected:
    CCommandContext* m_pDocument = nullptr;
    CXML m_oXml;
};

#endif // ORVIK_ENGINE_REPORT_CONTEXT_BASE_H

// The two roots of the model's named items: CNameItem (database id and name) and CRefNameItem
// (adds the reference code). Texts are owned wide strings; an item without a text points at
// one shared static empty string instead of owning a buffer.
#ifndef ORVIK_ENGINE_MODEL_NAME_ITEM_H
#define ORVIK_ENGINE_MODEL_NAME_ITEM_H

#include <string>

class CNameItem {
public:
    CNameItem() = default;
    explicit CNameItem(long id) : m_nId(id) {}
    CNameItem(long id, const wchar_t* name);
    CNameItem(long id, const std::wstring& name);
    CNameItem(const CNameItem& other);
    CNameItem& operator=(const CNameItem& other);
    virtual ~CNameItem();

    long Id() const { return m_nId; }
    // Never null.
    const wchar_t* Name() const { return m_szName; }
    // A null or empty text leaves the shared empty string. The text may be the item's own.
    void SetName(const wchar_t* name);

protected:
    // Replaces *slot by an own copy of text (or the shared empty string for a null or empty
    // text); the old buffer is released after the copy is made.
    static void ReplaceText(wchar_t*& slot, const wchar_t* text);
    static void ReleaseText(wchar_t*& slot);

    static wchar_t s_szEmpty[1];

private:
    long m_nId = -1;
    wchar_t* m_szName = s_szEmpty;
};

class CRefNameItem : public CNameItem {
public:
    CRefNameItem() = default;
    explicit CRefNameItem(long id) : CNameItem(id) {}
    CRefNameItem(long id, const wchar_t* reference, const wchar_t* name);
    CRefNameItem(long id, const std::wstring& reference, const std::wstring& name);
    CRefNameItem(const CRefNameItem& other);
    CRefNameItem& operator=(const CRefNameItem& other);
    ~CRefNameItem() override;

    // Both give the reference code; never null.
    const wchar_t* Reference() const { return m_szReference; }
    const wchar_t* Refnum() const { return m_szReference; }
    void SetReference(const wchar_t* reference);

private:
    wchar_t* m_szReference = s_szEmpty;
};

#endif // ORVIK_ENGINE_MODEL_NAME_ITEM_H

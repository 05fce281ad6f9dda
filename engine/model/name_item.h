// The two roots of the model's named items: CNameItem (database id and name) and CRefNameItem
// (adds the reference code). Texts are owned wide strings; an item without a text points at
// one shared static empty string instead of owning a buffer.
#ifndef ORVIK_ENGINE_MODEL_NAME_ITEM_H
#define ORVIK_ENGINE_MODEL_NAME_ITEM_H

#include <string>

// An own copy (new[]) of a text that is neither null nor empty; otherwise empty, the caller's
// shared empty string, which is never freed.
wchar_t* CopyItemText(const wchar_t* text, wchar_t* empty);

// One owned text of an item: a buffer of its own, or the shared empty string. Copies duplicate
// the text.
class CItemText {
public:
    CItemText() = default;
    CItemText(const CItemText& other) { Set(other.m_szText); }
    CItemText& operator=(const CItemText& other)
    {
        Set(other.m_szText);
        return *this;
    }
    ~CItemText() { Release(); }

    // Never null.
    const wchar_t* Get() const { return m_szText; }
    // A null or empty text leaves the shared empty string. The text may be this one's own (or a
    // part of it): the old buffer is released only after the copy is made.
    void Set(const wchar_t* text);

private:
    void Release();

    static wchar_t s_szEmpty[1];
    wchar_t* m_szText = s_szEmpty;
};

class CNameItem {
public:
    CNameItem() = default;
    explicit CNameItem(long id) : m_nId(id) {}
    CNameItem(long id, const wchar_t* name) : m_nId(id) { SetName(name); }
    CNameItem(long id, const std::wstring& name) : m_nId(id) { SetName(name.c_str()); }
    CNameItem(const CNameItem&) = default;
    CNameItem& operator=(const CNameItem&) = default;
    virtual ~CNameItem() = default;

    long Id() const { return m_nId; }
    // Never null.
    const wchar_t* Name() const { return m_oName.Get(); }
    // A null or empty text leaves the shared empty string. The text may be the item's own.
    void SetName(const wchar_t* name) { m_oName.Set(name); }

private:
    long m_nId = -1;
    CItemText m_oName;
};

class CRefNameItem : public CNameItem {
public:
    CRefNameItem() = default;
    explicit CRefNameItem(long id) : CNameItem(id) {}
    CRefNameItem(long id, const wchar_t* reference, const wchar_t* name)
        : CNameItem(id, name)
    {
        SetReference(reference);
    }
    CRefNameItem(long id, const std::wstring& reference, const std::wstring& name)
        : CNameItem(id, name)
    {
        SetReference(reference.c_str());
    }

    // Both give the reference code; never null.
    const wchar_t* Reference() const { return m_oReference.Get(); }
    const wchar_t* Refnum() const { return m_oReference.Get(); }
    void SetReference(const wchar_t* reference) { m_oReference.Set(reference); }

private:
    CItemText m_oReference;
};

#endif // ORVIK_ENGINE_MODEL_NAME_ITEM_H

// CopyingPtr<T>: an owned, optional object on the heap whose owner copies like a value: a copy
// (or an assignment) gets its own copy of the object, or none when the source has none.
#ifndef ORVIK_ENGINE_MODEL_COPYING_PTR_H
#define ORVIK_ENGINE_MODEL_COPYING_PTR_H

#include <memory>

template <class T>
class CopyingPtr {
public:
    CopyingPtr() = default;
    CopyingPtr(const CopyingPtr& other) : m_p(Clone(other)) {}
    CopyingPtr& operator=(const CopyingPtr& other)
    {
        if (this != &other)
            m_p = Clone(other);
        return *this;
    }
    CopyingPtr(CopyingPtr&&) noexcept = default;
    CopyingPtr& operator=(CopyingPtr&&) noexcept = default;

    T* get() const { return m_p.get(); }
    T& operator*() const { return *m_p; }
    T* operator->() const { return m_p.get(); }
    explicit operator bool() const { return m_p != nullptr; }

    // Creates the object (a copy of value) when there is none; returns it.
    T& Make(const T& value = T())
    {
        if (!m_p)
            m_p = std::make_unique<T>(value);
        return *m_p;
    }
    void Reset() { m_p.reset(); }

private:
    static std::unique_ptr<T> Clone(const CopyingPtr& other)
    {
        return other.m_p ? std::make_unique<T>(*other.m_p) : nullptr;
    }

    std::unique_ptr<T> m_p;
};

#endif // ORVIK_ENGINE_MODEL_COPYING_PTR_H

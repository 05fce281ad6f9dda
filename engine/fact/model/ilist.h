// The intrusive doubly linked list of the fact engine's model: first, last and count live in the
// owner, the next and previous links in the element (named by the two member pointers).
//
// Insertion is at the front (push_back serves a member's child list); removal joins the
// neighbours and leaves the removed element's own links as they were.
#ifndef ORVIK_ENGINE_FACT_MODEL_ILIST_H
#define ORVIK_ENGINE_FACT_MODEL_ILIST_H

namespace zeltMSCV2 {

template <class T, T* T::*Next, T* T::*Prev, class Count = unsigned long>
class ilist {
public:
    ilist() = default;
    // An empty list whose count starts at n.
    explicit ilist(Count n) : m_nCount(n) {}

    T* first() const { return m_pFirst; }
    T* last() const { return m_pLast; }
    Count size() const { return m_nCount; }
    bool empty() const { return m_pFirst == nullptr; }

    void push_front(T* e)
    {
        e->*Next = m_pFirst;
        e->*Prev = nullptr;
        if (m_pFirst)
            m_pFirst->*Prev = e;
        else
            m_pLast = e;
        m_pFirst = e;
        ++m_nCount;
    }

    void push_back(T* e)
    {
        e->*Prev = m_pLast;
        e->*Next = nullptr;
        if (m_pLast)
            m_pLast->*Next = e;
        else
            m_pFirst = e;
        m_pLast = e;
        ++m_nCount;
    }

    void remove(T* e)
    {
        if (m_pFirst == e && m_pLast == e) {
            m_pFirst = m_pLast = nullptr;
        } else if (m_pFirst == e) {
            m_pFirst = e->*Next;
            m_pFirst->*Prev = nullptr;
        } else if (m_pLast == e) {
            m_pLast = e->*Prev;
            m_pLast->*Next = nullptr;
        } else {
            (e->*Prev)->*Next = e->*Next;
            (e->*Next)->*Prev = e->*Prev;
        }
        --m_nCount;
    }

private:
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    Count m_nCount = 0;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_ILIST_H

// The generic counted handle: the object knows nothing of its record, so it must be handed
// to a RefCount once, by its creator, and shared by copying that handle.
#pragma once

namespace llk {

template <class T>
class RefCount {
public:
    RefCount() noexcept : ref(nullptr) {}
    explicit RefCount(T* p) : ref(p ? new Record{p, 1} : nullptr) {}
    RefCount(const RefCount& other) noexcept : ref(other.ref)
    {
        if (ref)
            ++ref->count;
    }
    ~RefCount() { release(); }

    RefCount& operator=(const RefCount& other)
    {
        Record* taken = other.ref;
        if (taken)
            ++taken->count;
        release();
        ref = taken;
        return *this;
    }

    T* get() const { return ref ? ref->target : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    struct Record {
        T* target;
        unsigned count;
    };

    void release()
    {
        if (ref && --ref->count == 0) {
            delete ref->target;
            delete ref;
        }
        ref = nullptr;
    }

    Record* ref;
};

} // namespace llk

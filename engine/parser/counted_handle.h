// Counted handles over objects that carry their own reference record: tokens and tree nodes.
// The first handle made to an object creates its record and stores it in the object; every
// later handle, however it was made, joins that record's count. The object and its record are
// deleted together when the count falls to zero.
#pragma once

#include <type_traits>
#include <utility>

namespace llk {

// The reference record of one counted object. Obj keeps a pointer to its record in a field
// named countRecord, which this record reads and writes.
template <class Obj>
struct CountRecord {
    Obj* target;
    unsigned count;

    // count 1; becomes p's record unless p already has one.
    explicit CountRecord(Obj* p);
    // Deletes the target through its virtual destructor.
    ~CountRecord();
    CountRecord(const CountRecord&) = delete;
    CountRecord& operator=(const CountRecord&) = delete;

    // p's record with its count raised by 1, or a new record; null for null.
    static CountRecord* getRef(const Obj* p);
    // Lowers the count; at zero the target and the record are deleted. Null does nothing.
    static void release(CountRecord* record);
};

// A handle of type T (Base or a class derived from it) over a counted object.
template <class Base, class T>
class CountedHandle {
public:
    using Record = CountRecord<Base>;

    constexpr CountedHandle() noexcept : ref(nullptr) {}
    CountedHandle(const Base* p) : ref(Record::getRef(p)) {}
    CountedHandle(const CountedHandle& other) noexcept : ref(other.ref)
    {
        if (ref)
            ++ref->count;
    }
    CountedHandle(CountedHandle&& other) noexcept : ref(std::exchange(other.ref, nullptr)) {}
    // A handle of a derived node type turns into one of a base type; both share the record.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> &&
                                                !std::is_same_v<U, T>>>
    CountedHandle(const CountedHandle<Base, U>& other) : ref(Record::getRef(other.get()))
    {
    }
    ~CountedHandle() { Record::release(ref); }

    CountedHandle& operator=(const CountedHandle& other)
    {
        if (ref != other.ref) {
            if (other.ref)
                ++other.ref->count;
            Record::release(ref);
            ref = other.ref;
        }
        return *this;
    }
    CountedHandle& operator=(CountedHandle&& other) noexcept
    {
        if (this != &other) {
            Record* old = std::exchange(ref, std::exchange(other.ref, nullptr));
            Record::release(old);
        }
        return *this;
    }
    CountedHandle& operator=(const Base* p)
    {
        Record* fresh = Record::getRef(p);
        Record::release(ref);
        ref = fresh;
        return *this;
    }

    T* get() const { return ref ? static_cast<T*>(ref->target) : nullptr; }
    // The number of handles that share the object; 0 for an empty handle.
    unsigned useCount() const { return ref ? ref->count : 0; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    Record* ref;
};

template <class Obj>
CountRecord<Obj>::CountRecord(Obj* p) : target(p), count(1)
{
    if (p && !p->countRecord)
        p->countRecord = this;
}

template <class Obj>
CountRecord<Obj>::~CountRecord()
{
    delete target;
}

template <class Obj>
CountRecord<Obj>* CountRecord<Obj>::getRef(const Obj* p)
{
    if (!p)
        return nullptr;
    if (p->countRecord) {
        ++p->countRecord->count;
        return p->countRecord;
    }
    return new CountRecord(const_cast<Obj*>(p));
}

template <class Obj>
void CountRecord<Obj>::release(CountRecord* record)
{
    if (record && --record->count == 0)
        delete record;
}

} // namespace llk

// The look-ahead queue behind the token and character buffers. Removing items only moves the
// head offset; once 5000 removed items have piled up at the head, the next removal erases
// them all in one move.
#pragma once

#include <cstddef>
#include <vector>

namespace llk {

template <class T>
class CircularQueue {
public:
    static constexpr std::size_t COMPACT_THRESHOLD = 5000;

    std::size_t entries() const { return storage.size() - headOffset; }
    // No bounds test: i must be below entries().
    T elementAt(std::size_t i) const { return storage[headOffset + i]; }
    void append(const T& item) { storage.push_back(item); }

    void removeItems(std::size_t n)
    {
        if (n > entries())
            n = entries();
        if (headOffset >= COMPACT_THRESHOLD) {
            storage.erase(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(headOffset + n));
            headOffset = 0;
        } else {
            headOffset += n;
        }
    }

    void clear()
    {
        storage.clear();
        headOffset = 0;
    }

private:
    std::vector<T> storage;
    std::size_t headOffset = 0;
};

} // namespace llk

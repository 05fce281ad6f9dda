// The bookkeeping shared by the token and character buffers: a queue of read-ahead items, the
// current position within it (items consumed while marks are active stay queued), and
// consumes that are only counted until the next fill, mark or rewind settles them.
#pragma once

#include "engine/parser/circular_queue.h"

namespace llk {

template <class T>
class LookaheadQueue {
public:
    void consume() { ++pendingConsumes; }

    // Settles pending consumes: kept behind the position while a mark is active, removed
    // from the queue otherwise.
    void sync()
    {
        if (pendingConsumes == 0)
            return;
        if (markDepth > 0)
            markerOffset += pendingConsumes;
        else
            queue.removeItems(pendingConsumes);
        pendingConsumes = 0;
    }

    // Settles, then pulls items from next() until amount items lie beyond the position.
    template <class Source>
    void fill(unsigned int amount, Source&& next)
    {
        sync();
        while (queue.entries() < static_cast<unsigned int>(amount + markerOffset))
            queue.append(next());
    }

    // The i-th item beyond the position (i from 1); fill first.
    T at(unsigned int i) const { return queue.elementAt(markerOffset + i - 1); }

    unsigned int mark()
    {
        sync();
        ++markDepth;
        return markerOffset;
    }

    void rewind(unsigned int m)
    {
        sync();
        markerOffset = m;
        --markDepth;
    }

    void commit() { --markDepth; }
    bool isMarked() const { return markDepth != 0; }

    // Live items beyond the position; pending consumes are not subtracted.
    unsigned int entries() const
    {
        return static_cast<unsigned int>(queue.entries() - markerOffset);
    }

    void reset()
    {
        markDepth = 0;
        markerOffset = 0;
        pendingConsumes = 0;
        queue.clear();
    }

    // Live items before the position and from it on.
    std::size_t liveEntries() const { return queue.entries(); }
    unsigned int position() const { return markerOffset; }
    T element(std::size_t i) const { return queue.elementAt(i); }

private:
    unsigned int markDepth = 0;
    unsigned int markerOffset = 0;
    unsigned int pendingConsumes = 0;
    CircularQueue<T> queue;
};

} // namespace llk

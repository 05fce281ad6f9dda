// Loops that copy the keys of map entries into an output iterator: all of a range, or those
// whose entry satisfies a predicate. The predicate receives the whole (key, value) entry.
#ifndef ORVIK_ENGINE_MODEL_KEY_COPY_H
#define ORVIK_ENGINE_MODEL_KEY_COPY_H

// The key of every entry of [first, last), in order.
template <class InputIt, class OutputIt>
OutputIt copy_key(InputIt first, InputIt last, OutputIt out)
{
    for (; first != last; ++first)
        *out++ = first->first;
    return out;
}

// The key of every entry of [first, last) for which pred(entry) holds, in order.
template <class InputIt, class OutputIt, class Pred>
OutputIt copy_key_if(InputIt first, InputIt last, OutputIt out, Pred pred)
{
    for (; first != last; ++first)
        if (pred(*first))
            *out++ = first->first;
    return out;
}

// The same over every entry of a container.
template <class Map, class OutputIt, class Pred>
OutputIt copy_key_all_if(Map& map, OutputIt out, Pred pred)
{
    return copy_key_if(map.begin(), map.end(), out, pred);
}

#endif // ORVIK_ENGINE_MODEL_KEY_COPY_H

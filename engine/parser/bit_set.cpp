/*
 * Keeps membership as a vector of flags indexed by value. The table constructor unpacks 32 bits
 * per word, add grows the vector on demand, and member treats any value at or past the end as
 * absent.
 */
#include "engine/parser/bit_set.h"

namespace llk {

BitSet::BitSet(unsigned int nbits) : storage(nbits, false) {}

BitSet::BitSet(const unsigned long* words, unsigned int nwords) : storage(32u * nwords, false)
{
    for (unsigned int w = 0; w < nwords; ++w)
        for (unsigned int b = 0; b < 32; ++b)
            if ((words[w] >> b) & 1u)
                storage[32u * w + b] = true;
}

void BitSet::add(unsigned int e)
{
    if (e >= storage.size())
        storage.resize(static_cast<std::size_t>(e) + 1, false);
    storage[e] = true;
}

bool BitSet::member(unsigned int e) const
{
    return e < storage.size() && storage[e];
}

std::vector<unsigned int> BitSet::toArray() const
{
    std::vector<unsigned int> members;
    for (unsigned int i = 0; i < storage.size(); ++i)
        if (storage[i])
            members.push_back(i);
    return members;
}

} // namespace llk

// A set of small non-negative integers (characters or token types). Everything at or beyond
// the set's size is not a member.
#pragma once

#include <vector>

namespace llk {

class BitSet {
public:
    explicit BitSet(unsigned int nbits = 64);
    // The constant-table form: member 32*w + b when bit b (0..31) of words[w] is set; the
    // high 32 bits of every word are ignored. The size is 32 * nwords.
    BitSet(const unsigned long* words, unsigned int nwords);

    // Grows the set to e + 1 bits first when e is beyond its size.
    void add(unsigned int e);
    bool member(unsigned int e) const;
    // The members in ascending order.
    std::vector<unsigned int> toArray() const;
    unsigned int size() const { return static_cast<unsigned int>(storage.size()); }

private:
    std::vector<bool> storage;
};

} // namespace llk

// How a sweep's call numbers are shared between the processes that run it side by side.
#include "testing/fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Sets ORVIK_SWEEP_SHARD for one object's lifetime, or clears it when given null, and always
// clears it afterwards so no later test inherits a share.
struct ShardVariable {
    explicit ShardVariable(const char* value)
    {
        if (value)
            setenv("ORVIK_SWEEP_SHARD", value, 1);
        else
            unsetenv("ORVIK_SWEEP_SHARD");
    }
    ~ShardVariable() { unsetenv("ORVIK_SWEEP_SHARD"); }
};

TEST(SweepShard, EachShardTakesEveryNthNumberAndTheShardsTogetherTakeEachOnce)
{
    const std::vector<long> calls = SweepCalls(50, 5, 7); // 17 numbers
    std::vector<long> joined;
    for (int k = 1; k <= 3; ++k) {
        // Only shard k's value is set while its share is read.
        const ShardVariable shard((std::to_string(k) + "/3").c_str());
        const std::vector<long> share = SweepShard(calls);
        for (std::size_t i = 0; i < share.size(); ++i)
            EXPECT_EQ(share[i], calls[k - 1 + 3 * i]) << "shard " << k << ", position " << i;
        joined.insert(joined.end(), share.begin(), share.end());
    }
    // Positions already match, so equal total size means no number is missed; 17 numbers split 6,
    // 6 and 5.
    EXPECT_EQ(joined.size(), calls.size());
}

TEST(SweepShard, WithoutAShareOfTheFormKOfNEveryNumberIsKept)
{
    const std::vector<long> calls = SweepCalls(10, 5, 5);
    // Unset, empty, no denominator, k outside 1..n, zero n, negative k, trailing text and
    // non-digits.
    for (const char* value : {static_cast<const char*>(nullptr), "", "2", "0/3", "4/3", "1/0", "-1/2", "1/2x", "a/b"}) {
        const ShardVariable shard(value);
        EXPECT_EQ(SweepShard(calls), calls) << (value ? value : "(unset)");
    }
    // A valid one-of-one share also keeps everything.
    const ShardVariable whole("1/1");
    EXPECT_EQ(SweepShard(calls), calls);
}

} // namespace
} // namespace orvik::test

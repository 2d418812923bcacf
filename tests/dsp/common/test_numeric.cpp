#include "dsp/common/numeric.h"
#include "dsp/common/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace varnholt;
using namespace varnholt::dsp;

TEST(Crc32, KnownVectors) {
    EXPECT_EQ(computeCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(computeCrc32(nullptr, 10), 0u);
    EXPECT_EQ(computeCrc32("", 0), 0u);
}

TEST(RoundHalfAway, Halves) {
    struct Case { double in, out; };
    for (const Case c : {Case{0.5, 1}, {-0.5, -1}, {1.5, 2}, {-1.5, -2}, {2.4999, 2}, {-2.5, -3}, {0.0, 0}})
        EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
    EXPECT_EQ(roundHalfAway(NAN), 0.0);
}

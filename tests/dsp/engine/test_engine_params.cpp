#include "dsp/engine/engine_params.h"

#include <gtest/gtest.h>

using namespace varnholt::dsp;

TEST(SyncedPreDelay, Divisions) {
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 120), 500.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(7, 120), 375.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 20), 1000.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 400), 200.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(12, 120), 500.0);
}

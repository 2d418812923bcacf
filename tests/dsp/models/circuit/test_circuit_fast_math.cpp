/*
 * Holds the call-free math routines to two standards: softplus and the 0.4 power must reproduce
 * the shared versions bit for bit, while the exponential may differ from the long-double library
 * by a small relative error. The bit-exact tests feed two helpers, first with hand-picked edge
 * values, then with seeded random ones. The exponential takes its ranges as test parameters and
 * has its ends checked apart, as do the power-of-two and floor helpers. Fixed seeds make a failure
 * repeatable.
 */
#include "dsp/models/circuit/circuit_fast_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {
namespace {

// The call-free forms must agree bit for bit with the shared ones, so the
// solvers give the same figures either way.
void expectSameSoftplus(double v) {
    const SoftplusResult a = softplusWithSlope(v);
    const SoftplusResult b = circuit_math::softplusWithSlope(v);
    // Comparing bits lets a NaN equal the same NaN and tells -0.0 from 0.0, where == would fail
    // the first and miss the second. A failed ASSERT leaves only this helper, so the caller's loop
    // goes on.
    ASSERT_EQ(std::bit_cast<uint64_t>(a.sp), std::bit_cast<uint64_t>(b.sp)) << v;
    ASSERT_EQ(std::bit_cast<uint64_t>(a.sigma), std::bit_cast<uint64_t>(b.sigma)) << v;
}

void expectSamePow(double x) {
    ASSERT_EQ(std::bit_cast<uint64_t>(fast_pow_0_4(x)), std::bit_cast<uint64_t>(circuit_math::fastPow04(x))) << x;
}

TEST(CircuitFastMath, SpecialValuesMatchTheSharedForms) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 34 is tried exactly, one double below and 1e-6 above, so that a boundary placed differently
    // in the two forms can show.
    for (double v : {0.0, -0.0, 34.0, -34.0, std::nextafter(34.0, 0.0), 34.000001, -34.000001, 0.5, -0.5,
                     1e-300, -1e-300, std::numeric_limits<double>::denorm_min(), inf, -inf, nan, 17.0, -23.75})
        expectSameSoftplus(v);
    for (double x : {0.0, 1e-18, std::nextafter(1e-18, 1.0), 0.5, 0.75, 1.0, 2.0, 1024.0, 0x1p999, 0x1p1000,
                     std::numeric_limits<double>::max(), inf, nan, -1.0, std::numeric_limits<double>::denorm_min()})
        expectSamePow(x);
}

TEST(CircuitFastMath, RandomArgumentsMatchTheSharedForms) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> wide(-40.0, 40.0);
    std::uniform_real_distribution<double> decade(-18.0, 6.0);
    for (int i = 0; i < 300000; ++i) {
        expectSameSoftplus(wide(rng));
        // Drawing the exponent gives each decade from 1e-18 to 1e6 an equal share; a uniform draw
        // would put nine tenths above 1e5.
        expectSamePow(std::pow(10.0, decade(rng)));
        // Arbitrary bit patterns, including subnormals, infinities and NaNs.
        const double raw = std::bit_cast<double>(rng());
        expectSameSoftplus(raw);
        expectSamePow(std::fabs(raw));
    }
}

TEST(CircuitFastMath, BuildingBlocks) {
    for (int n : {-1022, -49, -1, 0, 1, 52, 1023}) EXPECT_EQ(circuit_math::exactPow2(n), std::ldexp(1.0, n)) << n;
    // Negative fractions tell floor from truncation: -0.25 must give -1, not 0. At 1e15 doubles
    // are 0.125 apart, so the half survives.
    for (double x : {-3.5, -3.0, -0.25, -0.0, 0.0, 0.25, 2.0, 2.999, -1e15 - 0.5, 4503599627370495.0})
        EXPECT_EQ(circuit_math::floorSmall(x), std::floor(x)) << x;
}

struct ExpRange {
    double lo;
    double hi;
};

class CallFreeExp : public ::testing::TestWithParam<ExpRange> {};

// Within a few ulp of the long-double library across each range the models
// reach, including both ends of the reduction interval.
TEST_P(CallFreeExp, MatchesTheLibraryToAFewUlp) {
    const auto [lo, hi] = GetParam();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> arg(lo, hi);
    for (int i = 0; i < 200000; ++i) {
        // The first two rounds take the ends themselves, which random draws would hardly hit; hi
        // lies outside the distribution's half-open range.
        const double x = i < 2 ? (i == 0 ? lo : hi) : arg(rng);
        const long double ref = std::exp(static_cast<long double>(x));
        const double got = circuit_math::expCallFree(x);
        // The bound is relative, about twice the double epsilon, so it holds equally for tiny and
        // huge results.
        ASSERT_LE(std::fabs(static_cast<long double>(got) - ref), 4.5e-16L * ref) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, CallFreeExp,
                         ::testing::Values(ExpRange{-1e-12, 1e-12}, ExpRange{-0.35, 0.35}, ExpRange{-40.0, -9.6},
                                           ExpRange{-12.0, 12.0}, ExpRange{-700.0, 700.0}));

TEST(CallFreeExp, EdgeValues) {
    EXPECT_EQ(circuit_math::expCallFree(0.0), 1.0);
    EXPECT_EQ(circuit_math::expCallFree(-0.0), 1.0);
    EXPECT_TRUE(std::isnan(circuit_math::expCallFree(std::numeric_limits<double>::quiet_NaN())));
    // Beyond +-708 the argument is clamped: finite, positive, monotone.
    const double top = circuit_math::expCallFree(708.0);
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_EQ(circuit_math::expCallFree(1e6), top);
    EXPECT_EQ(circuit_math::expCallFree(std::numeric_limits<double>::infinity()), top);
    const double bottom = circuit_math::expCallFree(-708.0);
    EXPECT_GT(bottom, 0.0);
    EXPECT_EQ(circuit_math::expCallFree(-1e6), bottom);
    EXPECT_EQ(circuit_math::expCallFree(-std::numeric_limits<double>::infinity()), bottom);
}

}  // namespace
}  // namespace varnholt::dsp

// Two-lane forms of the kernels' building blocks against their scalar
// forms: every lane must be the scalar result bit for bit, also when the
// other lane takes another branch (a tail, a clamp, NaN), since the pair
// run is only exact if each piece is.
#include "dsp/models/circuit/circuit_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/models/circuit/jiles_atherton_core_kernel.h"

namespace varnholt::dsp {
namespace {

using lanes::Pair;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Special values of every branch, then random ones over a wide range.
std::vector<double> arguments() {
    std::vector<double> v = {0.0,   -0.0,   1e-300, -1e-300, 0.001, -0.0019, 0.002, 0.5,   -0.5,  1.0,
                             4.8,   -4.8,   4.81,   -4.81,   18.9,  19.0,    -19.0, 25.0,  -25.5, 33.9,
                             34.0,  -34.0,  34.5,   -40.0,   1e-18, 2e-18,   700.0, -709., 1e5,   0x1p999,
                             0x1p1000, 1e300, kInf,  -kInf,  kNan,  std::numeric_limits<double>::denorm_min()};
    // Just past the ends of softplus, where the two-lane form relies on
    // rounding (l1p + v is v) instead of selecting v.
    for (double end : {34.0, -34.0}) v.push_back(std::nextafter(end, 2.0 * end));
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> wide(-60.0, 60.0);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (int i = 0; i < 4000; ++i) v.push_back(i % 2 ? wide(rng) : std::copysign(std::exp2(exponent(rng)), wide(rng)));
    return v;
}

bool same(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct LaneFunction {
    std::string name;
    std::function<double(double)> scalar;
    std::function<Pair(Pair)> pair;
};

// One generic body for both lane types.
template <class F>
LaneFunction both(std::string name, F f) {
    return {std::move(name), [f](double x) { return f(x); }, [f](Pair x) { return f(x); }};
}

// The core's slope at field 100 x, magnetization m and a rising field: x
// crosses every Langevin range, m shifts the pull across its own (the
// exponential tanh from |pull| 4.8, the saturated one from 19).
template <class T>
T slopeAt(T x, double m) {
    static const JilesAthertonCore core = [] {
        JilesAthertonCore c;
        c.configure(kAlloyNickel78);
        return c;
    }();
    return circuit_kernels::susceptibility(core, 100.0 * x, lanes::splat<T>(m * core.ms), lanes::splat<T>(0.8));
}

std::vector<LaneFunction> laneFunctions() {
    using circuit_kernels::langevin;
    using circuit_kernels::tanhSaturatedRatio;
    return {
        both("exp", [](auto x) { return lanes::expCallFree(x); }),
        both("softplus", [](auto x) { return lanes::softplusWithSlope(x).sp; }),
        both("softplusSlope", [](auto x) { return lanes::softplusWithSlope(x).sigma; }),
        both("pow04", [](auto x) { return lanes::fastPow04(x); }),
        both("tanhPade", [](auto x) { return lanes::tanhPade(x); }),
        both("asinh", [](auto x) { return lanes::asinhCallFree(x); }),
        both("clamp", [](auto x) { return lanes::clamp(x, -2.5, 3.5); }),
        both("finiteOrZero", [](auto x) { return lanes::finiteOrZero(x); }),
        both("positivePart", [](auto x) { return lanes::positivePart(x); }),
        both("tanhRatioNum", [](auto x) { return tanhSaturatedRatio(x).num; }),
        both("tanhRatioDen", [](auto x) { return tanhSaturatedRatio(x).den; }),
        both("langevin",
             [](auto x) {
                 decltype(x) l{}, dl{};
                 langevin(x, l, dl);
                 return l;
             }),
        both("langevinSlope",
             [](auto x) {
                 decltype(x) l{}, dl{};
                 langevin(x, l, dl);
                 return dl;
             }),
        both("slopeDemagnetized", [](auto x) { return slopeAt(x, 0.0); }),
        both("slopeMagnetized", [](auto x) { return slopeAt(x, 0.5); }),
        both("slopeNegative", [](auto x) { return slopeAt(x, -0.9); }),
    };
}

TEST(CircuitLanes, EachLaneIsTheScalarResultWhateverTheOtherLaneHolds) {
    const std::vector<double> args = arguments();
    for (const LaneFunction& f : laneFunctions()) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Pairs every argument with a neighbour and with a far one, both ways round.
            for (std::size_t j : {(i + 1) % args.size(), (i * 7 + 3) % args.size()}) {
                const Pair y = f.pair(Pair{args[i], args[j]});
                ASSERT_TRUE(same(y[0], f.scalar(args[i]))) << f.name << "(" << args[i] << ") beside " << args[j];
                ASSERT_TRUE(same(y[1], f.scalar(args[j]))) << f.name << "(" << args[j] << ") beside " << args[i];
            }
        }
    }
}

TEST(CircuitLanes, AsinhIsTheLibrarysToAFewUlpAndOdd) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> exponent(-30.0, 6.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = std::exp2(exponent(rng));
        const double want = std::asinh(x);
        const double got = lanes::asinhCallFree(x);
        worst = std::fmax(worst, std::fabs(got - want) / (std::nextafter(want, kInf) - want));
        ASSERT_EQ(lanes::asinhCallFree(-x), -got) << x;
    }
    EXPECT_LE(worst, 4.0);
    EXPECT_EQ(lanes::asinhCallFree(0.0), 0.0);
}

}  // namespace
}  // namespace varnholt::dsp

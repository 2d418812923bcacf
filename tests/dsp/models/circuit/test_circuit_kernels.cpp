// The baseline and the AVX2/FMA kernels differ only in rounding: fused
// multiply-adds round once where the baseline rounds twice. Every model run
// on both from the same state must stay together over long, hard-driven
// streams; a slip in either kernel's code shows as a gross divergence.
#include "dsp/models/circuit/circuit_kernel_isa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

using circuit_isa::KernelIsa;

constexpr double kRate = 192000.0;

// Restores automatic selection after a test pinned a kernel.
class CircuitKernels : public ::testing::Test {
   protected:
    void TearDown() override {
        circuit_isa::selectKernelIsa(circuit_isa::avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline);
    }
};

TEST_F(CircuitKernels, SelectionFallsBackToTheBaselineWhereUnsupported) {
    EXPECT_EQ(circuit_isa::selectKernelIsa(KernelIsa::Baseline), KernelIsa::Baseline);
    EXPECT_EQ(circuit_isa::activeKernelIsa(), KernelIsa::Baseline);
    EXPECT_FALSE(circuit_isa::useAvx2Fma());
    const KernelIsa wanted = circuit_isa::avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline;
    EXPECT_EQ(circuit_isa::selectKernelIsa(KernelIsa::Avx2Fma), wanted);
    EXPECT_EQ(circuit_isa::activeKernelIsa(), wanted);
}

// Music-like passages, a hard-driven one and sudden jumps, in volts.
std::vector<double> mixedStream(double scale, bool steps) {
    std::vector<double> x;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (long i = 0; i < 20000; ++i)
        x.push_back(scale * (test::sineAt(0.6, 220.0, kRate, i) + test::sineAt(0.2, 1870.0, kRate, i)) + noise(rng));
    for (long i = 0; i < 20000; ++i) x.push_back(scale * (test::sineAt(30.0, 110.0, kRate, i) + test::sineAt(6.0, 2500.0, kRate, i)));
    if (steps)
        for (long i = 0; i < 4000; ++i) x.push_back(scale * ((i / 500) % 2 == 0 ? 60.0 : -45.0));
    for (long i = 0; i < 4000; ++i) x.push_back(0.0);
    return x;
}

struct KernelCase {
    std::string name;
    // Builds a fresh model and returns its per-sample step.
    std::function<std::function<double(double)>()> make;
    double inputScale;
    bool steps = true;
};

std::vector<KernelCase> kernelCases() {
    std::vector<KernelCase> cases;
    for (int32_t circuit : {0, 1, 2}) {
        for (double iron : {700.0, 1410.0}) {
            cases.push_back({"channel" + std::to_string(circuit) + "_iron" + std::to_string(static_cast<int>(iron)),
                             [circuit, iron] {
                                 auto ch = std::make_shared<MultiTopologyDriveChannel>();
                                 ch->selectCircuit(circuit);
                                 ch->prepare(kRate);
                                 return std::function<double(double)>(
                                     [ch, iron](double x) { return ch->processOversampledSample(x, iron); });
                             },
                             1.0});
        }
    }
    cases.push_back({"pentode",
                     [] {
                         auto p = std::make_shared<PentodeStageEF86>();
                         return std::function<double(double)>([p](double x) { return p->processSample(x); });
                     },
                     0.3});
    cases.push_back({"triode",
                     [] {
                         auto t = std::make_shared<TubeStage12AX7>();
                         return std::function<double(double)>([t](double x) { return t->processSample(x); });
                     },
                     // Square steps of several volts or more leave Newton short of
                     // convergence (the output alternates sample to sample), so
                     // any rounding change picks another iterate; the sines
                     // alone stay where it converges.
                     1.0, false});
    cases.push_back({"diodeBridge",
                     [] {
                         auto d = std::make_shared<DiodeBridgeStage1975>();
                         d->prepare(kRate);
                         return std::function<double(double)>([d](double x) { return d->processSample(x); });
                     },
                     1.0});
    for (const MagneticCoreAlloySpec* alloy : {&kAlloyNickel78, &kAlloySiliconSteelM6, &kAlloyMnZnFerrite}) {
        cases.push_back({"core" + std::to_string(static_cast<int>(alloy->saturation)),
                         [alloy] {
                             auto c = std::make_shared<JilesAthertonCore>();
                             c->configure(*alloy);
                             return std::function<double(double)>([c](double h) { return c->processSample(h); });
                         },
                         60.0});
    }
    return cases;
}

std::vector<double> runWith(KernelIsa isa, const KernelCase& c, const std::vector<double>& input) {
    circuit_isa::selectKernelIsa(isa);
    const auto step = c.make();
    std::vector<double> out;
    out.reserve(input.size());
    for (double x : input) out.push_back(step(x));
    return out;
}

TEST_F(CircuitKernels, BothKernelsAgreeToRounding) {
    if (!circuit_isa::avx2FmaSupported()) GTEST_SKIP() << "no AVX2/FMA on this processor";
    for (const KernelCase& c : kernelCases()) {
        const std::vector<double> input = mixedStream(c.inputScale, c.steps);
        const std::vector<double> base = runWith(KernelIsa::Baseline, c, input);
        const std::vector<double> fast = runWith(KernelIsa::Avx2Fma, c, input);
        double peak = 0.0;
        for (double y : base) peak = std::max(peak, std::fabs(y));
        ASSERT_GT(peak, 0.0) << c.name;
        double worst = 0.0;
        for (std::size_t i = 0; i < base.size(); ++i) {
            ASSERT_TRUE(std::isfinite(fast[i])) << c.name << " " << i;
            worst = std::max(worst, std::fabs(fast[i] - base[i]));
        }
        // Hysteresis and the Newton solvers carry rounding differences over
        // tens of thousands of samples; observed worst is below 1e-9 of the
        // peak, a wrong coefficient or branch gives 1e-4 and more.
        EXPECT_LT(worst, 1e-7 * peak) << c.name;
    }
}

}  // namespace
}  // namespace varnholt::dsp

// A run of oversampled samples through one drive channel must give exactly
// what the channel gives sample by sample, on both kernels: the run only
// reorders independent work (a sample's circuit stage against the core of
// the sample before). A state field the run leaves out of its load or store,
// a sample taken out of order, or a stage fed the wrong sample shows as a
// mismatch here, and the tank path (oversampled mid through the run) is
// checked end to end through both oversamplers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/engine/oversampler_4x.h"
#include "dsp/engine/zero_latency_oversampler_4x.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

using circuit_isa::KernelIsa;

// Music-like material, a hard-driven passage, steps into grid conduction,
// silence and a few non-finite samples.
std::vector<double> stream(double rate, long length) {
    std::vector<double> x;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.05);
    const long part = length / 4;
    for (long i = 0; i < part; ++i)
        x.push_back(test::sineAt(0.6, 220.0, rate, i) + test::sineAt(0.2, 1870.0, rate, i) + noise(rng));
    for (long i = 0; i < part; ++i)
        x.push_back(test::sineAt(30.0, 110.0, rate, i) + test::sineAt(6.0, 2500.0, rate, i));
    for (long i = 0; i < part; ++i) x.push_back((i / (part / 6)) % 2 == 0 ? 12.0 : -9.0);
    for (long i = 0; i < part; ++i) x.push_back(0.0);
    x[static_cast<std::size_t>(part + 17)] = std::numeric_limits<double>::quiet_NaN();
    x[static_cast<std::size_t>(2 * part + 3)] = std::numeric_limits<double>::infinity();
    return x;
}

MultiTopologyDriveChannel prepared(int32_t circuit, double rate) {
    MultiTopologyDriveChannel ch;
    ch.selectCircuit(circuit);
    ch.prepare(rate);
    return ch;
}

// The state a run stores back, field by field where a lost store would show first.
void expectSameState(const MultiTopologyDriveChannel& a, const MultiTopologyDriveChannel& b, const std::string& name) {
    EXPECT_EQ(a.transformer.core.magnetization, b.transformer.core.magnetization) << name;
    EXPECT_EQ(a.transformer.core.lastField, b.transformer.core.lastField) << name;
    EXPECT_EQ(a.transformer.core.displayB, b.transformer.core.displayB) << name;
    EXPECT_EQ(a.transformer.core.displayH, b.transformer.core.displayH) << name;
    EXPECT_EQ(a.dcBlockY, b.dcBlockY) << name;
    EXPECT_EQ(a.pentode.screenVolts, b.pentode.screenVolts) << name;
    EXPECT_EQ(a.pentode.predictorReady, b.pentode.predictorReady) << name;
    EXPECT_EQ(a.pentode.predictorAdjugate[4], b.pentode.predictorAdjugate[4]) << name;
    EXPECT_EQ(a.pentode.predictorInvDet, b.pentode.predictorInvDet) << name;
    EXPECT_EQ(a.triode.plateVolts, b.triode.plateVolts) << name;
    EXPECT_EQ(a.triode.predictorStep, b.triode.predictorStep) << name;
    EXPECT_EQ(a.diodeBridge.nodeVolts, b.diodeBridge.nodeVolts) << name;
}

class DriveChannelRun : public ::testing::TestWithParam<KernelIsa> {
   protected:
    void SetUp() override {
        if (GetParam() == KernelIsa::Avx2Fma && !circuit_isa::avx2FmaSupported()) GTEST_SKIP() << "no AVX2/FMA";
        circuit_isa::selectKernelIsa(GetParam());
    }
    void TearDown() override {
        circuit_isa::selectKernelIsa(circuit_isa::avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline);
    }
};

// The tank path's mid: upsampled, scaled, run, downsampled, against the
// oversampler calling the channel once per oversampled sample.
TEST_P(DriveChannelRun, OversampledMidMatchesSampleBySample) {
    constexpr double kHostRate = 48000.0;
    constexpr double kGain = 2.4;
    constexpr double kIron = 900.0;
    const std::vector<double> in = stream(kHostRate, 8000);
    for (const int32_t circuit : {0, 1, 2, 5}) {
        for (const bool zeroLatency : {false, true}) {
            for (const int factor : {1, 2, 4}) {
                const std::string name = "circuit " + std::to_string(circuit) +
                                         (zeroLatency ? " zero-latency " : " linear ") + std::to_string(factor) + "x";
                MultiTopologyDriveChannel ch = prepared(circuit, kHostRate * factor);
                MultiTopologyDriveChannel ref = ch;
                Oversampler4x linear, linearRef;
                ZeroLatencyOversampler4x zl, zlRef;
                auto drive = [&](double u) { return ref.processOversampledSample(u * kGain, kIron); };
                double peak = 0.0;
                for (std::size_t i = 0; i < in.size(); ++i) {
                    const double x = in[i];
                    double want = 0.0;
                    if (factor == 4)
                        want = zeroLatency ? zlRef.process(x, drive) : linearRef.process(x, drive);
                    else if (factor == 2)
                        want = zeroLatency ? zlRef.process2x(x, drive) : linearRef.process2x(x, drive);
                    else
                        want = drive(x);

                    double u[4] = {x};
                    if (factor == 4 && zeroLatency) zl.upsample4(x, u);
                    if (factor == 4 && !zeroLatency) linear.upsample4(x, u);
                    if (factor == 2 && zeroLatency) zl.upsample2(x, u);
                    if (factor == 2 && !zeroLatency) linear.upsample2(x, u);
                    for (int k = 0; k < factor; ++k) u[k] *= kGain;
                    ch.processOversampledRun(u, u, factor, kIron);
                    double got = u[0];
                    if (factor == 4)
                        got = zeroLatency ? zl.downsample4(u) : linear.downsample4(u);
                    else if (factor == 2)
                        got = zeroLatency ? zl.downsample2(u) : linear.downsample2(u);
                    ASSERT_EQ(got, want) << name << " sample " << i;
                    peak = std::fmax(peak, std::fabs(want));
                }
                if (circuit <= 2) {
                    EXPECT_GT(peak, 0.01) << name;
                }
                expectSameState(ch, ref, name);
            }
        }
    }
}

// Runs of any length, in and out in one array or two, with the circuit
// switched between runs so every stage's stored state is picked up again.
TEST_P(DriveChannelRun, AnyRunLengthAndCircuitSwitchesBetweenRuns) {
    constexpr double kRate = 192000.0;
    const std::vector<double> in = stream(kRate, 24000);
    const int lengths[] = {4, 1, 3, 0, 9, 2, 16, 4, 5};
    MultiTopologyDriveChannel ch = prepared(0, kRate);
    MultiTopologyDriveChannel ref = ch;
    std::size_t i = 0;
    for (int block = 0; i < in.size(); ++block) {
        if (block % 40 == 39) {
            const int32_t next = (ch.circuit + 1) % 3;
            ch.selectCircuit(next);
            ref.selectCircuit(next);
        }
        const auto length = static_cast<std::size_t>(lengths[block % 9]);
        const int n = static_cast<int>(std::min(length, in.size() - i));
        double y[16];
        if (block % 2 == 0) {
            ch.processOversampledRun(&in[i], y, n, 1410.0);
        } else {
            for (int k = 0; k < n; ++k) y[k] = in[i + static_cast<std::size_t>(k)];
            ch.processOversampledRun(y, y, n, 1410.0);
        }
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(y[k], ref.processOversampledSample(in[i + static_cast<std::size_t>(k)], 1410.0))
                << "circuit " << ch.circuit << " sample " << i + static_cast<std::size_t>(k);
        i += static_cast<std::size_t>(n);
    }
    expectSameState(ch, ref, "after the last run");
    // A field that is not a number carries no field, as sample by sample.
    double y[4];
    ch.processOversampledRun(&in[100], y, 4, std::numeric_limits<double>::quiet_NaN());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(y[k], ref.processOversampledSample(in[100 + static_cast<std::size_t>(k)],
                                                     std::numeric_limits<double>::quiet_NaN()));
}

INSTANTIATE_TEST_SUITE_P(Kernels, DriveChannelRun, ::testing::Values(KernelIsa::Baseline, KernelIsa::Avx2Fma),
                         [](const auto& info) { return info.param == KernelIsa::Baseline ? "baseline" : "avx2fma"; });

}  // namespace
}  // namespace varnholt::dsp

// Arbitrary bytes as a serialized parameter record: a record that is read must
// hold finite values inside the engine record's ranges and survive a rewrite
// unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "plugin/param_record.h"

namespace {

// Hands the fuzzer's bytes to the record reader: a refused input ends the run, while an accepted
// one must pass the range checks, then be written out and read back equal. A failed check aborts
// the process, which libFuzzer reports as a crash. The harness keeps nothing between inputs.
void check(bool ok) {
    if (!ok) std::abort();
}

// Both limits are inclusive, so a value sitting exactly on one passes, such as a position of 0.95;
// NaN and infinities fail.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnholt::plugin;
    varnholt::dsp::VarnholtParams r;
    double xL, yL, xR, yR;
    if (!deserializeParamsFromBuffer(data, size, r, xL, yL, xR, yR)) return 0;
    check(r.topology >= 0 && r.topology <= 2 && r.driveCircuit >= 0 && r.driveCircuit <= 2);
    check(within(r.tubeDriveDb, 0, 30) && within(r.ironSaturation, 0.1, 1.5) && within(r.nonLinearTension, 0, 120));
    check(within(r.decaySeconds, 0.25, 12) && within(r.filterCutoffHz, 25, 20000) && within(r.filterResonance, 0, 1.15));
    check(within(r.filterMorph, 0, 1) && within(r.feedbackAmount, 0, 1.5) && within(r.lowCutHz, 20, 600));
    check(within(r.dryWetMix, 0, 1) && within(r.envAttackMs, 1, 250) && within(r.envReleaseMs, 10, 2000));
    check(within(r.envDepth, -1, 1) && within(r.lfoDepth, -1, 1) && within(r.hfDampingTilt, -1, 1));
    check(within(r.lfoRateHz, 0.05, 20) && within(r.preDelayMs, 0, 250) && within(r.stereoWidth, 0, 1.6));
    check(within(r.outputTrimDb, -24, 24));
    check(r.envTarget >= 0 && r.envTarget <= 5 && r.lfoTarget >= 0 && r.lfoTarget <= 5);
    check(r.lfoShape >= 0 && r.lfoShape <= 4 && r.preDelaySyncDiv >= 0 && r.preDelaySyncDiv <= 8);
    for (double p : {xL, yL, xR, yR}) check(within(p, 0.05, 0.95));

    uint8_t again[kParamRecordSize];
    check(serializeParamsToBuffer(r, xL, yL, xR, yR, again, sizeof again) == kParamRecordSize);
    varnholt::dsp::VarnholtParams r2;
    double a, b, c, d;
    check(deserializeParamsFromBuffer(again, sizeof again, r2, a, b, c, d));
    // The comparison is exact, with no tolerance, so writing must neither round nor shift an
    // accepted value. The positions can't be NaN here, which would never equal itself, because the
    // range checks came first.
    check(r2 == r && a == xL && b == yL && c == xR && d == yR);
    return 0;
}

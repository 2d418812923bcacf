// The display snapshot: what each field shows and how it is handed over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/engine/metal_visual_telemetry.h"
#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

using test::makeEngine;

// Tests the display record on its way from the engine's live state to a reader's copy. Processing
// audio, or a direct call to publishTelemetrySnapshotOnAudioThread, fills a record and hands it to
// the exchange, and captureTelemetry copies the newest one out. A change in the engine is
// therefore invisible until the next publish, so tests that edit state publish by hand before they
// capture. Expected values come from the engine's public fields, from formulas, or from separate
// sources run beside the engine.
MetalVisualTelemetry capture(const VarnholtEngine& e) {
    MetalVisualTelemetry t;
    e.captureTelemetry(t);
    return t;
}

TEST(TelemetryExchange, BothBuffersStartWithTheNominalRecord) {
    MetalVisualTelemetryExchange x;
    MetalVisualTelemetry t;
    // read() has to succeed before anything was published, so a display opened early still gets a
    // complete record.
    ASSERT_TRUE(x.read(t));
    EXPECT_EQ(t.bPlusSagVolts, 238.0f);
    EXPECT_EQ(t.autoGainDb, 0.0f);
    // -90 dB belongs to the nominal record of a bare exchange. A constructed engine shows -100 dB
    // instead, as RecordRightAfterConstruction checks.
    for (float v : {t.inputPeakDb, t.outputPeakDb, t.inputPeakDbL, t.inputPeakDbR, t.outputPeakDbL,
                    t.outputPeakDbR})
        EXPECT_EQ(v, -90.0f);
    EXPECT_EQ(t.pickXL, 0.68f);
    EXPECT_EQ(t.pickYL, 0.34f);
    EXPECT_EQ(t.pickXR, 0.32f);
    EXPECT_EQ(t.pickYR, 0.71f);
    EXPECT_EQ(t.waveGrid256[17], 0.0f);
    EXPECT_EQ(t.bhLoopB[100], 0.0f);
}

TEST(TelemetryExchange, PublishSwitchesBuffersAndTheReaderSeesTheNewestRecord) {
    MetalVisualTelemetryExchange x;
    MetalVisualTelemetry rec = makeInitialTelemetry();
    // With two buffers, the third round writes into one that was used before, so leftovers of an
    // older record would show up in the comparison.
    for (int k = 1; k <= 3; ++k) {
        const uint32_t before = x.published();
        rec.envValue = static_cast<float>(k);
        x.publish(rec);
        EXPECT_NE(x.published(), before);
        MetalVisualTelemetry t;
        ASSERT_TRUE(x.read(t));
        // Comparing bytes covers each field at once, including any that is added to the record
        // later.
        EXPECT_EQ(std::memcmp(&t, &rec, sizeof(t)), 0) << k;
    }
}

TEST(Telemetry, RecordRightAfterConstruction) {
    auto e = makeEngine();
    const MetalVisualTelemetry t = capture(*e);
    for (float v : {t.inputPeakDb, t.outputPeakDb, t.inputPeakDbL, t.inputPeakDbR, t.outputPeakDbL,
                    t.outputPeakDbR})
        EXPECT_EQ(v, -100.0f);
    EXPECT_EQ(t.autoGainDb, 0.0f);
    EXPECT_EQ(t.pickXL, 0.68f);
    EXPECT_EQ(t.pickYL, 0.34f);
    EXPECT_EQ(t.pickXR, 0.32f);
    EXPECT_EQ(t.pickYR, 0.71f);
    EXPECT_EQ(t.envValue, 0.0f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.waveGrid256[i], 0.0f);  // a tank at rest
    // These are display values from 0 to 1 despite the name, so 0 means at or below the bottom of
    // the scale, not 0 dB.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(t.bandEnergyDb[b], 0.0f);
}

TEST(Telemetry, RingsAreUnrolledOldestFirst) {
    // Index 0 needs no rotation, 5 splits the ring near its start, and 127 wraps after a single
    // entry.
    for (uint32_t index : {0u, 5u, 127u}) {
        auto e = makeEngine();
        for (int i = 0; i < 128; ++i) {
            // Each entry carries its own slot number, and the sign or the offset of 1000 or 2000
            // tells the four rings apart, so a swapped or shifted copy cannot match.
            e->bhRingH[i] = static_cast<float>(i);
            e->bhRingB[i] = static_cast<float>(-i);
            e->modRingEnv[i] = static_cast<float>(1000 + i);
            e->modRingLfo[i] = static_cast<float>(2000 + i);
        }
        e->bhRingIndex = index;
        // The two ring positions are kept 64 slots apart, so unrolling one ring with the other's
        // index fails.
        e->modRingIndex = (index + 64) & 127u;
        e->publishTelemetrySnapshotOnAudioThread();
        const MetalVisualTelemetry t = capture(*e);
        for (uint32_t i = 0; i < 128; ++i) {
            ASSERT_EQ(t.bhLoopH[i], static_cast<float>((index + i) & 127u));
            ASSERT_EQ(t.bhLoopB[i], -static_cast<float>((index + i) & 127u));
            ASSERT_EQ(t.modTraceEnv[i], static_cast<float>(1000 + ((index + 64 + i) & 127u)));
            ASSERT_EQ(t.modTraceLfo[i], static_cast<float>(2000 + ((index + 64 + i) & 127u)));
        }
        if (index == 5u) {
            // The index names the next slot to be written, which is also the oldest entry. With
            // index 5 the trace starts at slot 5 and ends at slot 4, the newest.
            EXPECT_EQ(t.bhLoopH[0], 5.0f);
            EXPECT_EQ(t.bhLoopH[127], 4.0f);
        }
    }
}

TEST(Telemetry, TransformerPointsEverySixteenthSampleAndModulationEvery256th) {
    struct Case {
        int samples;
        uint32_t bhEntries;
        uint32_t modEntries;
    };
    // Sample 0 writes a point in both rings, so the counts round up: 17 samples give 2 transformer
    // points, and 257 give 17 and 2.
    for (const Case c : {Case{1, 1, 1}, Case{16, 1, 1}, Case{17, 2, 1}, Case{257, 17, 2},
                         Case{4096, 0, 16}}) {  // 256 B-H entries wrap to index 0
        auto e = makeEngine();
        e->applyParams(VarnholtParams{}, true);
        const auto sig = test::musicLike(c.samples, 48000.0, 0.5f);
        // Blocks of 37 line up with neither 16 nor 256, so the sample counters have to carry over
        // from block to block.
        test::runInBlocks(*e, sig, 37);
        EXPECT_EQ(e->bhRingIndex, c.bhEntries) << c.samples;
        EXPECT_EQ(e->modRingIndex, c.modEntries) << c.samples;
    }
    // The entry is the display point of the sample that wrote it.
    auto e = makeEngine();
    e->applyParams(VarnholtParams{}, true);
    const auto sig = test::musicLike(64, 48000.0, 0.8f);
    float ol, orr;
    // One sample per call leaves the engine in the state of exactly that sample, so its live
    // values can be compared with the entry. Samples 0, 16 and 32 fill slots 0 to 2.
    for (int i = 0; i < 33; ++i) {
        e->processBlock(&sig.left[static_cast<size_t>(i)], &sig.right[static_cast<size_t>(i)], &ol, &orr, 1);
        if (i % 16 == 0) {
            EXPECT_EQ(e->bhRingH[i / 16], e->driveChannelL.displayH());
            EXPECT_EQ(e->bhRingB[i / 16], e->driveChannelL.displayB());
        }
        if (i == 0) {
            EXPECT_EQ(e->modRingEnv[0], static_cast<float>(e->envelope.envValue));
            EXPECT_EQ(e->modRingLfo[0], static_cast<float>(e->lfo.output));
        }
    }
}

TEST(Telemetry, PureCircuitModeTracesTheChannelWithTheLargerField) {
    auto e = makeEngine();
    VarnholtParams p;
    p.topology = 0;
    e->applyParams(p, true);
    const auto sig = test::musicLike(4096, 48000.0, 0.8f);
    std::vector<float> silence(4097, 0.0f), ol(4097), orr(4097);
    // The left input is silent here, so only the right channel builds up a field. 4096 is a
    // multiple of 16, which makes the next single sample write a point.
    e->processBlock(silence.data(), sig.right.data(), ol.data(), orr.data(), 4096);
    // Sample 4096 writes a point: from the channel whose field is larger.
    float in = 0.5f, zero = 0.0f;
    e->processBlock(&zero, &in, ol.data(), orr.data(), 1);
    const float hL = e->driveChannelL.displayH();
    const float hR = e->driveChannelR.displayH();
    // This guards the test itself: without a clearly larger right field, the checks below would
    // not show which channel was chosen.
    ASSERT_GT(std::fabs(hR), std::fabs(hL));
    // The index already points past the entry just written. Unsigned arithmetic with the mask also
    // turns an index of 0 into slot 127.
    const uint32_t last = (e->bhRingIndex - 1u) & 127u;
    EXPECT_EQ(e->bhRingH[last], hR);
    EXPECT_EQ(e->bhRingB[last], e->driveChannelR.displayB());
}

TEST(Telemetry, BandEnergyScaling) {
    struct Case {
        double energy;
        float expected;
    };
    // The value is (10 * log10(E) + 48) / 60, held between 0 and 1. An energy of 1e-3 is -30 dB
    // and gives 18 / 60 = 0.3, while 10 to the power 1.2 is 12 dB and just reaches 1. Zero and NaN
    // read as 0.
    const Case cases[] = {
        {0.0, 0.0f},
        {1e-13, 0.0f},
        {1e-12, 0.0f},
        {1e-3, 0.3f},
        {1.0, 0.8f},
        {10.0, 58.0f / 60.0f},
        {std::pow(10.0, 1.2), 1.0f},
        {1e9, 1.0f},
        {std::nan(""), 0.0f},
    };
    for (const Case c : cases) EXPECT_NEAR(bandEnergyDisplayValue(c.energy), c.expected, 1e-6) << c.energy;

    // The engine feeds the tank's per-band energy into it.
    auto e = makeEngine();
    e->applyParams(VarnholtParams{}, true);
    e->tank.modeVelocity[300] = 2.0f;  // band 1: E = 0.5 * 4 = 2
    e->tank.modeDisplacement[800] = 0.001f;
    e->publishTelemetrySnapshotOnAudioThread();
    const MetalVisualTelemetry t = capture(*e);
    EXPECT_EQ(t.bandEnergyDb[0], 0.0f);
    EXPECT_NEAR(t.bandEnergyDb[1], (10.0 * std::log10(2.0) + 48.0) / 60.0, 1e-6);
    // Mode 800 is only displaced, so its energy is the potential part, half of omega squared times
    // 0.001 squared. Together with mode 300 this covers both terms of the energy.
    const double e3 = 0.5 * e->tank.modeOmegaSq[800] * 1e-6;
    EXPECT_NEAR(t.bandEnergyDb[3], bandEnergyDisplayValue(e3), 1e-7);
    EXPECT_GT(t.bandEnergyDb[3], 0.0f);
}

TEST(Telemetry, SupplySagFollowsTheActiveCircuitAndRoutingMode) {
    struct Case {
        int topology;
        int circuit;
        double left;   // the circuit's observable on the left channel
        double right;  // and on the right
        float expected;
    };
    // Worked through: a screen at 130 V shows 130 + 102 = 232. A bridge node at 0.5 V drops 18 *
    // 0.7 = 12.6 and shows 229.4, while -2.0 V reaches the limit of the full 18 and shows 224. In
    // mode 0 the right node at 0.25 V drops 6.3, and the lower supply, 235.7, wins.
    const Case cases[] = {
        {0, 1, 236.0, 231.0, 231.0f},  // both channels run: the lower supply
        {0, 1, 229.0, 231.0, 229.0f},
        {2, 1, 236.0, 231.0, 236.0f},  // the tank paths drive the left channel only
        {1, 0, 130.0, 120.0, 232.0f},  // pentode: screen voltage + 102
        {0, 0, 130.0, 120.0, 222.0f},
        {2, 2, 0.5, 0.0, 229.4f},      // diode bridge: 242 - 18 * min(1, 1.4 |v|)
        {2, 2, -2.0, 0.0, 224.0f},
        {0, 2, 0.0, 0.25, 235.7f},
    };
    for (const Case c : cases) {
        auto e = makeEngine();
        VarnholtParams p;
        p.topology = c.topology;
        p.driveCircuit = c.circuit;
        e->applyParams(p, true);
        MultiTopologyDriveChannel* ch[2] = {&e->driveChannelL, &e->driveChannelR};
        const double v[2] = {c.left, c.right};
        // The voltages are written straight into the circuits and published without running audio,
        // which could move them.
        for (int k = 0; k < 2; ++k) {
            if (c.circuit == 0) ch[k]->pentode.screenVolts = v[k];
            if (c.circuit == 1) ch[k]->triode.supplyNodeVolts = v[k];
            if (c.circuit == 2) ch[k]->diodeBridge.nodeVolts = v[k];
        }
        e->publishTelemetrySnapshotOnAudioThread();
        EXPECT_NEAR(capture(*e).bPlusSagVolts, c.expected, 1e-4)
            << "mode " << c.topology << " circuit " << c.circuit;
    }
    // A circuit value outside 0..2 shows the nominal supply.
    auto e = makeEngine();
    // The field is set directly on the channel, so the fallback of the display is tested apart
    // from any handling of parameters.
    e->driveChannelL.circuit = 9;
    e->publishTelemetrySnapshotOnAudioThread();
    EXPECT_EQ(capture(*e).bPlusSagVolts, 238.0f);
}

// The traces show the envelope and the LFO of every sample they sample,
// whether or not the matrix reads the sources (unread, their curves are only
// evaluated where the display looks).
TEST(Telemetry, ModulationTracesFollowTheSourcesWhetherOrNotTheyModulate) {
    struct Case {
        LfoWaveform shape;
        double envDepth, lfoDepth;
    };
    // With both depths at zero the matrix reads neither source. The last two cases let it read one
    // of them, once with a negative depth, which must not flip the trace.
    const Case cases[] = {
        {LfoWaveform::Sine, 0.0, 0.0},         {LfoWaveform::Triangle, 0.0, 0.0},
        {LfoWaveform::OrganicDrift, 0.0, 0.0}, {LfoWaveform::SawRise, 0.0, 0.0},
        {LfoWaveform::SmoothSampleHold, 0.0, 0.0}, {LfoWaveform::Sine, 0.4, 0.0},
        {LfoWaveform::OrganicDrift, 0.0, -0.6},
    };
    for (const Case& c : cases) {
        auto e = makeEngine();
        VarnholtParams p;
        p.lfoShape = static_cast<int32_t>(c.shape);
        p.lfoRateHz = 7.5;
        p.envDepth = c.envDepth;
        p.lfoDepth = c.lfoDepth;
        p.lfoTarget = static_cast<int32_t>(ModTarget::FilterMorph);
        e->applyParams(p, true);
        // These stand-alone sources are the reference. They advance on every sample with the same
        // rate, shape and times, so any sample the engine skips or counts twice makes the two
        // drift apart.
        MultiShapeModLfo lfo;
        lfo.prepare(48000.0);
        EnvelopeFollower env;
        env.prepare(48000.0);
        env.setTimes(p.envAttackMs, p.envReleaseMs);

        const auto sig = test::musicLike(6000, 48000.0, 0.6f);
        // Trace points fall at changing places inside blocks of 100: sample 256 is at offset 56,
        // 512 at 12 and 768 at 68.
        const int block = 100;
        std::vector<float> ol(block), orr(block);
        for (int start = 0; start < 6000; start += block) {
            e->processBlock(&sig.left[static_cast<size_t>(start)], &sig.right[static_cast<size_t>(start)],
                            ol.data(), orr.data(), block);
            for (int i = start; i < start + block; ++i) {
                const size_t k = static_cast<size_t>(i);
                const double ev = env.process(sig.left[k], sig.right[k]);
                const double lv = lfo.processSample(p.lfoRateHz, c.shape);
                // 6000 samples give 24 points, fewer than the 128 slots, so the slot number needs
                // no wrapping.
                if (i % 256 == 0) {
                    ASSERT_EQ(e->modRingEnv[i / 256], static_cast<float>(ev)) << "shape " << p.lfoShape << " " << i;
                    ASSERT_EQ(e->modRingLfo[i / 256], static_cast<float>(lv)) << "shape " << p.lfoShape << " " << i;
                }
            }
            // The last sample of a block is not a trace point, yet the state must match there too.
            // Otherwise the next block would continue from stale values even though the trace so
            // far is right.
            ASSERT_EQ(e->envelope.envValue, env.envValue) << "shape " << p.lfoShape << " block at " << start;
            ASSERT_EQ(e->lfo.output, lfo.output) << "shape " << p.lfoShape << " block at " << start;
            ASSERT_EQ(e->lfo.lastRaw, lfo.lastRaw) << "shape " << p.lfoShape << " block at " << start;
        }
    }
}

TEST(Telemetry, LevelsModulationAndGainAfterProcessing) {
    auto e = makeEngine();
    VarnholtParams p;
    p.lfoDepth = 0.5;
    p.lfoTarget = static_cast<int32_t>(ModTarget::FilterMorph);
    p.envDepth = -0.25;
    p.envTarget = static_cast<int32_t>(ModTarget::ZdfCutoff);
    e->applyParams(p, true);
    const auto sig = test::musicLike(800, 48000.0, 0.6f);
    // The publish has to fall on the last sample of the run. Only then do the live meters,
    // envelope and LFO below still equal what the record was filled from.
    test::runInBlocks(*e, sig, 800);  // exactly one publish
    const MetalVisualTelemetry t = capture(*e);
    EXPECT_FLOAT_EQ(t.inputPeakDbL, static_cast<float>(20.0 * std::log10(e->meterInL)));
    EXPECT_FLOAT_EQ(t.outputPeakDbR, static_cast<float>(20.0 * std::log10(e->meterOutR)));
    EXPECT_FLOAT_EQ(t.inputPeakDb, std::fmax(t.inputPeakDbL, t.inputPeakDbR));
    // Each net amount is the depth times the source's current value. Slot 4 belongs to the filter
    // morph and slot 0 to the cutoff; slot 1 has no source assigned and stays 0.
    EXPECT_FLOAT_EQ(t.targetNetMod[4], static_cast<float>(0.5 * e->lfo.output));
    EXPECT_FLOAT_EQ(t.targetNetMod[0], static_cast<float>(-0.25 * e->envelope.envValue));
    EXPECT_EQ(t.targetNetMod[1], 0.0f);
    EXPECT_EQ(t.envValue, static_cast<float>(e->envelope.envValue));
    EXPECT_EQ(t.lfoValue, static_cast<float>(e->lfo.output));
    EXPECT_NEAR(t.autoGainDb, 20.0 * std::log10(e->autoGain.gainCurrent), 1e-5);

    // A block without modulation clears the net amounts at its end.
    p.lfoDepth = 0.0;
    p.envDepth = 0.0;
    e->applyParams(p, true);
    // Another 800 samples reach the next publish. Without it the capture would still return the
    // earlier record.
    test::runInBlocks(*e, sig, 800);
    EXPECT_EQ(capture(*e).targetNetMod[4], 0.0f);

    // The gain readout has a -120 dB floor.
    e->autoGain.gainCurrent = 0.0;
    e->publishTelemetrySnapshotOnAudioThread();
    EXPECT_FLOAT_EQ(capture(*e).autoGainDb, -120.0f);
}

TEST(Telemetry, CoarseGridIsEverySecondCellOfTheFineGrid) {
    for (int topology : {1, 2}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.topology = topology;
        p.dryWetMix = 1.0;
        e->applyParams(p, true);
        test::runInBlocks(*e, test::musicLike(4800, 48000.0, 0.8f), 480);
        const MetalVisualTelemetry t = capture(*e);
        float largest = 0.0f;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // Coarse cell (1, 1) has index 9 and must equal fine cell (2, 2), index 34.
                ASSERT_EQ(t.waveGrid[r * 8 + c], t.waveGrid256[(2 * r) * 16 + 2 * c]);
                largest = std::fmax(largest, std::fabs(t.waveGrid256[r * 16 + c]));
            }
        // A tank at rest would pass the comparison with zeros only, so some movement has to be
        // present.
        EXPECT_GT(largest, 0.0f) << topology;
        float direct[256];
        e->tank.sampleWaveFieldGrid256(direct);
        // This holds because no sample is processed between the last publish and the direct
        // sampling of the tank.
        EXPECT_EQ(std::memcmp(direct, t.waveGrid256, sizeof(direct)), 0);
    }
}

TEST(Telemetry, ReaderCopiesAreStableAndPickupsFollowTheEditor) {
    auto e = makeEngine();
    e->applyParams(VarnholtParams{}, true);
    test::runInBlocks(*e, test::musicLike(1600, 48000.0, 0.5f), 800);
    MetalVisualTelemetry a, b;
    e->captureTelemetry(a);
    const float editor[4] = {0.1f, 0.2f, 0.9f, 0.8f};
    // The editor's positions replace the four pickup fields in this copy only, so a dragged pickup
    // can be shown before the engine has taken it over.
    e->captureTelemetry(b, editor);
    EXPECT_EQ(b.pickXL, 0.1f);
    EXPECT_EQ(b.pickYL, 0.2f);
    EXPECT_EQ(b.pickXR, 0.9f);
    EXPECT_EQ(b.pickYR, 0.8f);
    // With the pickups put back, the two copies must agree byte for byte. That shows the override
    // touches nothing else and that reading does not alter the record.
    b.pickXL = a.pickXL;
    b.pickYL = a.pickYL;
    b.pickXR = a.pickXR;
    b.pickYR = a.pickYR;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);

    // Pickups set on the engine reach the tank and the next snapshot.
    e->setPickupPositions(0.0f, 0.5f, 2.0f, NAN);
    EXPECT_EQ(e->pickups[0], 0.05f);
    EXPECT_EQ(e->pickups[2], 0.95f);
    EXPECT_EQ(e->pickups[3], 0.71f);  // NaN keeps the previous value
    // The tank holds a double widened from the float, so the expected value is 0.05f; the double
    // 0.05 differs by more than this comparison allows.
    EXPECT_DOUBLE_EQ(e->tank.pickupPos[0], 0.05f);
    e->publishTelemetrySnapshotOnAudioThread();
    EXPECT_EQ(capture(*e).pickXL, 0.05f);
    EXPECT_EQ(capture(*e).pickYL, 0.5f);
}

TEST(Telemetry, ResetPublishesAndKeepsRingsAndMeters) {
    auto e = makeEngine();
    e->applyParams(VarnholtParams{}, true);
    test::runInBlocks(*e, test::musicLike(1024, 48000.0, 0.5f), 512);
    // The meter is read before the reset, so the check below shows that the channel peak survives
    // while the overall peak is cleared.
    const float meter = e->meterOutL;
    const uint32_t before = e->telemetryExchange.published();
    e->reset();
    EXPECT_NE(e->telemetryExchange.published(), before);
    const MetalVisualTelemetry t = capture(*e);
    EXPECT_EQ(t.outputPeakDb, -100.0f);  // the overall peak is cleared
    EXPECT_FLOAT_EQ(t.outputPeakDbL, static_cast<float>(20.0 * std::log10(meter)));
    // 1024 samples write 64 points, so the newest is in slot 63 and unrolls to position 127. A
    // reset that cleared the ring or its index would leave zero there.
    EXPECT_NE(t.bhLoopH[127], 0.0f);
}

}  // namespace
}  // namespace varnholt::dsp

// Hand-built stored records and blobs for the tests, with the values a reader
// should give back: fields are placed by byte offset, independently of the
// production writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "dsp/common/crc32.h"
#include "dsp/engine/engine_params.h"

namespace varnholt::plugin::testing {

class Bytes {
public:
    explicit Bytes(size_t size) : b_(size, 0) {}

    Bytes& u8(size_t at, uint8_t v) { b_.at(at) = v; return *this; }
    Bytes& u32(size_t at, uint32_t v) { return raw(at, &v, 4); }
    Bytes& i32(size_t at, int32_t v) { return raw(at, &v, 4); }
    Bytes& f32(size_t at, float v) { return raw(at, &v, 4); }
    Bytes& f64(size_t at, double v) { return raw(at, &v, 8); }
    Bytes& bytes(size_t at, const std::vector<uint8_t>& v) {
        return raw(at, v.data(), v.size());
    }
    // CRC-32 of every byte before `at`, stored at `at`.
    Bytes& crcAt(size_t at) { return u32(at, computeCrc32(b_.data(), at)); }

    std::vector<uint8_t>& data() { return b_; }
    const uint8_t* ptr() const { return b_.data(); }
    size_t size() const { return b_.size(); }

private:
    Bytes& raw(size_t at, const void* p, size_t n) {
        if (at + n > b_.size()) throw std::out_of_range("field beyond the buffer");
        std::memcpy(b_.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> b_;
};

// The fields every record version shares, with recognisable values; the
// caller adds the later fields and the checksum.
inline Bytes coreRecord(size_t size, uint32_t version) {
    Bytes r(size);
    r.bytes(0, {'V', 'N', 'H', 'X'}).u32(4, version).u32(8, static_cast<uint32_t>(size));
    r.i32(12, 1).i32(16, 2);                            // spring, diode bridge
    r.f64(20, 12.5).f64(28, 0.9).f64(36, 40.0).f64(44, 5.5);
    r.f64(52, 2500.0).f64(60, 0.7).f64(68, 0.25).f64(76, 0.6);
    r.f64(84, 150.0).f64(92, 0.3);
    r.u8(100, 0).u8(101, 1).u8(102, 1);                // level match off, zero latency on, freeze byte
    r.f64(108, 0.2).f64(116, 0.3).f64(124, 0.4).f64(132, 0.5);
    return r;
}

// Version-4 fields (offsets 140..191).
inline void addModulationFields(Bytes& r) {
    r.f64(140, 30.0).f64(148, 700.0).f64(156, -0.4).i32(164, 3);
    r.f64(168, 2.5).i32(176, 2).f64(180, 0.6).i32(188, 4);
}

// Version-5 fields (offsets 192..211).
inline void addPreDelayAndWidth(Bytes& r) { r.f64(192, 40.0).i32(200, 6).f64(204, 1.3); }

// Current-version fields (offsets 212..227).
inline void addTiltAndTrim(Bytes& r) { r.f64(212, -0.35).f64(220, -6.0); }

// Every field after the core ones (offsets 140..227).
inline void addCurrentFields(Bytes& r) {
    addModulationFields(r);
    addPreDelayAndWidth(r);
    addTiltAndTrim(r);
}

// A 232-byte record with every field above; the caller changes what it needs
// and adds the checksum at 228.
inline Bytes currentRecord(uint32_t version = 0x00060000u) {
    Bytes r = coreRecord(232, version);
    addCurrentFields(r);
    return r;
}

// What a reader should give back for the records above, by the fields they
// carry. The freeze byte of the core fields is only read from version 5 on.
inline dsp::VarnholtParams coreValues() {
    dsp::VarnholtParams e;
    e.topology = 1;
    e.driveCircuit = 2;
    e.tubeDriveDb = 12.5;
    e.ironSaturation = 0.9;
    e.nonLinearTension = 40.0;
    e.decaySeconds = 5.5;
    e.filterCutoffHz = 2500.0;
    e.filterResonance = 0.7;
    e.filterMorph = 0.25;
    e.feedbackAmount = 0.6;
    e.lowCutHz = 150.0;
    e.dryWetMix = 0.3;
    e.autoGainEnabled = false;
    e.zeroLatencyLiveMode = true;
    return e;
}

inline dsp::VarnholtParams version4Values() {
    dsp::VarnholtParams e = coreValues();
    e.envAttackMs = 30.0;
    e.envReleaseMs = 700.0;
    e.envDepth = -0.4;
    e.envTarget = 3;
    e.lfoRateHz = 2.5;
    e.lfoShape = 2;
    e.lfoDepth = 0.6;
    e.lfoTarget = 4;
    return e;
}

inline dsp::VarnholtParams version5Values() {
    dsp::VarnholtParams e = version4Values();
    e.magneticFreeze = true;
    e.preDelayMs = 40.0;
    e.preDelaySyncDiv = 6;
    e.stereoWidth = 1.3;
    return e;
}

inline dsp::VarnholtParams currentValues() {
    dsp::VarnholtParams e = version5Values();
    e.hfDampingTilt = -0.35;
    e.outputTrimDb = -6.0;
    return e;
}

}  // namespace varnholt::plugin::testing

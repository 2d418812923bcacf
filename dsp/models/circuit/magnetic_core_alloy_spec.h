// Core alloys of the output transformer, one per preamp circuit.
#pragma once

#include <cstdint>

namespace varnholt::dsp {

struct MagneticCoreAlloySpec {
    double saturation;     // Ms, A/m
    double shape;          // anhysteretic shape a, A/m
    double coupling;       // mean-field coupling alpha
    double pinning;        // pinning k, A/m
    double reversibility;  // reversible fraction c
    double shelfCornerHz;  // flux-shelf corner, clamped to 40..600 when used
    double shelfDepth;     // flux-shelf HF attenuation ratio, at least 2 when used
};

// 78 % nickel, for the pentode circuit.
inline constexpr MagneticCoreAlloySpec kAlloyNickel78{285000.0, 118.0, 1.2e-4, 105.0, 0.52, 128.0, 22.0};
// Grain-oriented M6 silicon steel, for the dual-triode circuit.
inline constexpr MagneticCoreAlloySpec kAlloySiliconSteelM6{415000.0, 178.0, 1.65e-4, 255.0, 0.24, 165.0, 19.0};
// MnZn ferrite, for the diode-bridge circuit.
inline constexpr MagneticCoreAlloySpec kAlloyMnZnFerrite{310000.0, 132.0, 1.35e-4, 145.0, 0.40, 195.0, 21.0};
// Held by a transformer before any circuit has been applied.
inline constexpr MagneticCoreAlloySpec kAlloyDefault{350000.0, 140.0, 1.4e-4, 180.0, 0.35, 155.0, 18.0};

// The alloy that belongs to drive circuit 0, 1 or 2; anything else gets the default.
constexpr const MagneticCoreAlloySpec& alloyForCircuit(int32_t circuit) noexcept {
    switch (circuit) {
        case 0: return kAlloyNickel78;
        case 1: return kAlloySiliconSteelM6;
        case 2: return kAlloyMnZnFerrite;
        default: return kAlloyDefault;
    }
}

}  // namespace varnholt::dsp

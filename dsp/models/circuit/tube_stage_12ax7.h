// Common-cathode triode stage of the 1964 dual-triode circuit, with grid
// conduction, Miller capacitance, a bypassed cathode and a sagging supply
// node. Grid, plate and cathode are solved by Newton-Raphson; the supply
// node in closed form.
#pragma once

namespace varnholt::dsp {

struct TubeStage12AX7 {
    // Series grid resistor between the input and the grid.
    static constexpr double kGridResistorOhms = 68000.0;

    double sampleRate = 384000.0;
    double timeStep = 1.0 / 384000.0;
    double supplyVolts = 250.0;
    double supplyResistorOhms = 12000.0;
    double supplyCapFarads = 10e-6;
    double plateLoadOhms = 100000.0;
    double cathodeResistorOhms = 1500.0;
    double cathodeCapFarads = 68e-6;
    double millerCapFarads = 1.7e-12;
    double invMu = 0.01;
    double exponent = 1.4;
    double invKg1 = 1.0 / 1060.0;
    double kp = 600.0;
    double invKp = 1.0 / 600.0;
    double kvb = 300.0;
    double supplyNodeVolts = 238.0;
    double plateVolts = 155.0;
    double cathodeVolts = 1.35;
    double gridVolts = 0.0;
    double prevGridVolts = 0.0;
    double prevPlateVolts = 155.0;
    double prevCathodeVolts = 1.35;
    double couplingX = 155.0;
    double prevInput = 0.0;
    double couplingY = 0.0;
    double plateCurrent = 0.0;
    double gridCurrent = 0.0;
    // Starting point of the next solve: the inverse Jacobian of the last
    // Newton step (as its adjugate and 1 / determinant) and the step length
    // it belongs to. Full-length steps with
    // a valid inverse start from it; halved steps near grid conduction, and
    // every step until a Newton step has been taken, start from a linear
    // extrapolation.
    double predictorAdjugate[9] = {};
    double predictorInvDet = 0.0;
    double predictorStep = 0.0;
    bool predictorReady = false;

    TubeStage12AX7() noexcept { reset(); }

    // Relaxes to the quiescent operating point with zero input.
    void reset() noexcept;

    // Plate current and its partials with respect to Vpk and Vgk.
    void evalPlateCurrentAndPartials(double vpk, double vgk, double& ip, double& dIpDvpk,
                                     double& dIpDvgk) const noexcept;

    // Grid-to-cathode conduction current and its slope.
    static void evalGridCurrent(double vgk, double& ig, double& dIgDvgk) noexcept;

    // One sample: input voltage in, inverted and scaled AC plate voltage out.
    double processSample(double input) noexcept;

   private:
    // Bodies shared by the baseline and the AVX2/FMA kernels.
    double processKernel(double input) noexcept;
    double processBaseline(double input) noexcept;
    double processAvx2(double input) noexcept;
};

}  // namespace varnholt::dsp

// Pentode gain stage of the 1957 broadcast circuit: plate, screen and cathode
// nodes solved per sample by Newton-Raphson on the nodal equations with
// trapezoidal capacitors.
#pragma once

namespace varnholt::dsp {

struct PentodeStageEF86 {
    double sampleRate = 192000.0;
    double timeStep = 1.0 / 192000.0;
    double supplyVolts = 250.0;
    double plateLoadOhms = 82000.0;
    double screenResistorOhms = 330000.0;
    double cathodeResistorOhms = 1100.0;
    double plateCapFarads = 65e-12;
    double screenCapFarads = 2.2e-6;
    double cathodeCapFarads = 68e-6;
    double invMu = 1.0 / 38.0;
    double kp = 60.0;
    double invKp = 1.0 / 60.0;
    double invKg1 = 1.0 / 1150.0;
    double kneeVolts = 34.0;
    double screenShareBase = 0.18;
    double screenShareSlope = 0.65;
    double plateVolts = 115.0;
    double screenVolts = 138.0;
    double cathodeVolts = 2.2;
    double prevPlateVolts = 115.0;
    double prevScreenVolts = 138.0;
    double prevCathodeVolts = 2.2;
    double couplingX = 115.0;
    double couplingY = 0.0;
    double plateCurrent = 0.0;
    double screenCurrent = 0.0;
    // Starting point of the next solve: the inverse Jacobian (as its
    // adjugate and 1 / determinant) and the residuals' slope with respect to
    // the grid from the last Newton step, and the grid voltage of the last
    // sample. Until a step has been taken the solve starts from a linear
    // extrapolation.
    double predictorAdjugate[9] = {};
    double predictorInvDet = 0.0;
    double predictorGridSlope[3] = {};
    // What the linear model left of the last sample's residuals: the next
    // sample's remainder is close to it.
    double predictorRemainder[3] = {};
    double prevGridVolts = 0.0;
    bool predictorReady = false;

    PentodeStageEF86() noexcept { reset(); }

    // Relaxes to the quiescent operating point (grid at 0 V) and loads it
    // into every state field.
    void reset() noexcept;

    // Tube currents and their partial derivatives with respect to the
    // plate, screen and cathode voltages.
    void evalCurrentsAndPartials(double vp, double vg2, double vk, double vg1, double& ip, double& ig2,
                                 double& dIpDvp, double& dIpDvg2, double& dIpDvk, double& dIg2Dvp,
                                 double& dIg2Dvg2, double& dIg2Dvk) const noexcept;

    // One sample: grid voltage in, inverted and scaled AC plate voltage out.
    double processSample(double gridInput) noexcept;

   private:
    // Body shared by the baseline and the AVX2/FMA kernels.
    double processKernel(double gridInput) noexcept;
    double processBaseline(double gridInput) noexcept;
    double processAvx2(double gridInput) noexcept;
};

}  // namespace varnholt::dsp

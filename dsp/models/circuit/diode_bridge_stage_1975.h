// Four-diode bridge clipper of the 1975 circuit (one node, asymmetric diode
// branches, junction capacitance) and the Duffing oscillator that modulates
// the tank feedback while this circuit is selected.
#pragma once

namespace varnholt::dsp {

struct DiodeBridgeStage1975 {
    double sampleRate = 192000.0;
    double timeStep = 1.0 / 192000.0;
    double nodeVolts = 0.0;
    double prevNodeVolts = 0.0;
    double prevDrive = 0.0;
    double prevCharge = 0.0;
    double prevCurrent = 0.0;
    // The current balance's reciprocal slope and r'' / (2 r') at the last
    // solution; with predictorReady (the last solve converged) the next one
    // starts from their second-order step instead of the linear
    // extrapolation.
    double predictorInverseSlope = 1.0;
    double predictorCurvature = 0.0;
    bool predictorReady = false;
    double chaosPosition = 0.0;
    double chaosVelocity = 0.0;

    // Sets the rate and zeroes all other state.
    void prepare(double rate) noexcept;

    // Zeroes the clipper and oscillator state, keeping the rate.
    void clearState() noexcept;

    // One clipper sample.
    double processSample(double input) noexcept;

    // One oscillator step of length dt applied to signal.
    double stepChaosFeedback(double signal, double amount, double dt) noexcept;

    // Shunt current of the diode branches and parallel resistor, and its slope.
    static double shuntCurrent(double v) noexcept;
    static double shuntConductance(double v) noexcept;
    // Junction charge and its slope (the capacitance).
    static double junctionCharge(double v) noexcept;
    static double junctionCapacitance(double v) noexcept;

   private:
    double processKernel(double input) noexcept;
    double processBaseline(double input) noexcept;
    double processAvx2(double input) noexcept;
};

}  // namespace varnholt::dsp

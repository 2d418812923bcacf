// The four-band cascade's coupling pattern: for a non-linear tension s the
// cascade matrices are A = sqrt(2 s) * kCascadeRows and
// B = sqrt(s) * diag(kCascadeDiag). Row 0 is the global tension; rows 1 to 3
// let the stretching of the lower bands push band k. Data only, so the kernel
// builds may include it.
#pragma once

namespace varnholt::dsp {

inline constexpr double kCascadeRows[4][4] = {
    {1.0, 1.0, 1.0, 1.0}, {280.0, 25.0, 0.0, 0.0}, {65.0, 85.0, 12.0, 0.0}, {25.0, 35.0, 22.0, 4.0}};
inline constexpr double kCascadeDiag[4] = {0.0, 16.0, 38.0, 88.0};

}  // namespace varnholt::dsp

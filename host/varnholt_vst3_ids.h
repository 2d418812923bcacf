// Identity of the module's one class and the fixed texts hosts are shown.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace varnholt::host {

// CA 74 0D EF 53 50 49 43 45 53 41 56 00 01 00 02
inline constexpr Steinberg::TUID kVarnholtVst3Cid = {
    static_cast<Steinberg::int8>(0xCA), 0x74, 0x0D, static_cast<Steinberg::int8>(0xEF),
    0x53, 0x50, 0x49, 0x43, 0x45, 0x53, 0x41, 0x56, 0x00, 0x01, 0x00, 0x02};

inline constexpr const char* kVendorName = "Orrinwake Audio";
inline constexpr const char* kVendorUrl = "https://www.orrinwake.com";
inline constexpr const char* kVendorEmail = "mailto:support@orrinwake.com";
inline constexpr const char* kClassName = "ORRINWAKE Vuru";
inline constexpr const char* kClassCategory = "Audio Module Class";
inline constexpr const char* kClassSubCategories = "Fx|Reverb|Distortion";
inline constexpr const char* kClassVersion = "1.0.0";
inline constexpr const char* kSdkVersion = "VST 3.7.12";

// The host parameter that selects a factory program, and its program list.
inline constexpr Steinberg::Vst::ParamID kProgramChangeId = 1000;
inline constexpr Steinberg::int32 kProgramListId = 1;
inline constexpr Steinberg::int32 kProgramCount = 72;
inline constexpr Steinberg::int32 kLastProgram = kProgramCount - 1;

}  // namespace varnholt::host

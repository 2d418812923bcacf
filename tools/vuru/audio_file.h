// Audio and state files for the host: reading through libsndfile in blocks,
// and writing through staged outputs (staged_output.h), so a failed write
// leaves no partial file and never touches an existing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vuru/staged_output.h"

namespace vuru {

struct AudioData {
  double sampleRate = 48000.0;
  std::vector<std::vector<double>> channels;  // planar
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;

// Mono or stereo WAV, FLAC or AIFF (anything libsndfile reads) at 8 to 384 kHz.
// A file holding fewer frames than its header declares is read as far as it
// goes, with `warning` (when given) saying so.
bool readAudioFile(const std::string& path, AudioData& out, std::string& error, std::string* warning = nullptr);
// The libsndfile format for an output path by its extension (.wav: 32-bit
// float; .flac and .aif/.aiff: 24-bit), or 0 with `error` filled.
int outputFormatFor(const std::string& path, std::string& error);
bool writeAudioFile(const std::string& path, const AudioData& data, std::string& error);
// The same into `out`, finished but not yet committed.
bool stageAudioFile(const std::string& path, const AudioData& data, StagedOutput& out, std::string& error);

// Files larger than `maxBytes` are refused with an error naming `what` they should hold.
bool readWholeFile(const std::string& path, std::size_t maxBytes, const char* what, std::vector<std::uint8_t>& bytes,
                   std::string& error);
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
bool stageWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, StagedOutput& out,
                    std::string& error);

// True when both paths name the same file (existing or not).
bool samePath(const std::string& a, const std::string& b);

}  // namespace vuru

// The frame count a WAV or AIFF header declares, read from the header itself:
// libsndfile trims its count to what the file holds, which hides a file cut
// short by an interrupted copy or download.
#pragma once

#include <cstdint>
#include <string>

namespace vuru {

// The frames the data chunk of a RIFF WAV, or the COMM chunk of an AIFF or
// AIFF-C file, declares; -1 for other files, or when the header marks the
// length as unknown (as a writer streaming to a pipe does).
std::int64_t declaredFrames(const std::string& path);

}  // namespace vuru

// A short, deterministic stereo demo: plucked-string phrases over a simple
// drum pattern (kick, snare, hi-hat), synthesized so no audio is downloaded.
#pragma once

#include "tools/vuru/audio_file.h"

namespace vuru {

AudioData makeDemoSignal(double sampleRate, double seconds);

// Noise with a decaying envelope every half second: a steady load for bench.
AudioData makeBenchSignal(double sampleRate, double seconds);

}  // namespace vuru

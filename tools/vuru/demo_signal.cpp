/*
 * Synthesizes two stereo signals in memory. The demo renders each voice as a mono vector, pans and
 * adds it into the output at its start time, then scales the finished mix to a fixed peak.
 * Randomness comes from one fixed-seed generator handed from voice to voice, so equal arguments
 * give the same signal, and changing the order of the calls changes the noise in each later voice.
 */
#include "tools/vuru/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vuru {

namespace {

// A linear congruential generator that relies on unsigned wraparound for its modulus of 2^32.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double next() {  // uniform in [-1, 1)
    state_ = state_ * 1664525u + 1013904223u;
    // Uses the upper 24 bits of the state: 0 maps to -1.0 and 16777215 to just under 1.0.
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Equal-power panning: pan -1 to 1 becomes an angle from 0 to a quarter turn, so the squares of
// both gains add up to 1. Pan 0 gives about 0.707 on each side. Whatever runs past the end of the
// output is cut off, and the output must already have two channels.
void addPanned(AudioData& out, std::size_t at, const std::vector<double>& voice, double pan) {
  const double left = std::cos((pan + 1.0) * std::numbers::pi / 4.0);
  const double right = std::sin((pan + 1.0) * std::numbers::pi / 4.0);
  const std::size_t frames = out.frames();
  for (std::size_t i = 0; i < voice.size() && at + i < frames; ++i) {
    out.channels[0][at + i] += voice[i] * left;
    out.channels[1][at + i] += voice[i] * right;
  }
}

// Karplus-Strong string: a noise burst through a damped delay loop.
std::vector<double> pluck(double rate, double hz, double seconds, Noise& noise) {
  // The loop length is cut to whole samples, so the pitch is approximate: 440 Hz at 48000 Hz gives
  // 109 samples.
  const std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / hz));
  std::vector<double> loop(period);
  for (double& s : loop) s = noise.next() * 0.5;
  std::vector<double> out(static_cast<std::size_t>(seconds * rate));
  std::size_t idx = 0;
  for (double& s : out) {
    const std::size_t nextIdx = (idx + 1) % period;
    s = loop[idx];
    // Averaging neighbours wears down high frequencies first. The weights add up to 0.994, so even
    // a steady level fades by 0.6% on each pass.
    loop[idx] = 0.497 * (loop[idx] + loop[nextIdx]);
    idx = nextIdx;
  }
  return out;
}

std::vector<double> kick(double rate) {
  std::vector<double> out(static_cast<std::size_t>(0.35 * rate));
  double phase = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double hz = 45.0 + 110.0 * std::exp(-t * 30.0);
    // The pitch glides from 155 Hz down towards 45 Hz, so the phase is summed sample by sample;
    // computing it from the current pitch times t would bend the sweep.
    phase += 2.0 * std::numbers::pi * hz / rate;
    out[i] = std::sin(phase) * std::exp(-t * 9.0) * 0.9;
  }
  return out;
}

std::vector<double> snare(double rate, Noise& noise) {
  std::vector<double> out(static_cast<std::size_t>(0.25 * rate));
  double lp = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // One-pole low-pass: each step covers 60% of the distance to the new noise value, which takes
    // the edge off the hiss.
    lp += 0.6 * (noise.next() - lp);
    const double tone = std::sin(2.0 * std::numbers::pi * 185.0 * t) * std::exp(-t * 25.0);
    out[i] = (lp * std::exp(-t * 16.0) * 0.7 + tone * 0.4);
  }
  return out;
}

std::vector<double> hat(double rate, Noise& noise) {
  std::vector<double> out(static_cast<std::size_t>(0.06 * rate));
  double previous = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double n = noise.next();
    out[i] = (n - previous) * 0.25 * std::exp(-t * 70.0);  // first difference: bright
    previous = n;
  }
  return out;
}

void normalizePeak(AudioData& data, double peak) {
  double maxAbs = 0.0;
  for (const auto& ch : data.channels) {
    for (double s : ch) maxAbs = std::max(maxAbs, std::abs(s));
  }
  // An empty or silent signal has no peak to scale by, and dividing by it would fill the samples
  // with NaN.
  if (maxAbs <= 0.0) return;
  for (auto& ch : data.channels) {
    for (double& s : ch) s *= peak / maxAbs;
  }
}

}  // namespace

AudioData makeDemoSignal(double sampleRate, double seconds) {
  AudioData out;
  out.sampleRate = sampleRate;
  const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
  out.channels.assign(2, std::vector<double>(frames, 0.0));
  Noise noise(0x5eed1234u);
  const double beat = 0.5;  // 120 BPM
  const std::vector<double> kickVoice = kick(sampleRate);
  // A minor pentatonic phrase, one note per eighth, with rests.
  const double notes[] = {220.0, 0.0, 261.63, 293.66, 0.0, 329.63, 392.0, 0.0,
                          440.0, 392.0, 0.0, 329.63, 293.66, 0.0, 261.63, 0.0};
  // The last quarter (at most a second) stays silent so the tail is heard.
  const double active = seconds - std::min(1.0, seconds * 0.25);
  // An eighth lasts 0.25 s. With 8 seconds, active is 7, so 28 eighths are started; the last
  // voices may ring on into the silent part.
  for (int eighth = 0; eighth * beat / 2.0 < active; ++eighth) {
    const double t = eighth * beat / 2.0;
    const auto at = static_cast<std::size_t>(t * sampleRate);
    const int inBar = eighth % 8;
    // Kick on beats one and three, snare on two and four, hat on each eighth.
    if (inBar == 0 || inBar == 4) addPanned(out, at, kickVoice, 0.0);
    if (inBar == 2 || inBar == 6) addPanned(out, at, snare(sampleRate, noise), 0.1);
    addPanned(out, at, hat(sampleRate, noise), -0.4);
    const double hz = notes[eighth % 16];
    // Notes step through left, centre and right: the pan is -0.5, 0, 0.5 and round again.
    if (hz > 0.0) addPanned(out, at, pluck(sampleRate, hz, 0.9, noise), (eighth % 3 - 1) * 0.5);
  }
  normalizePeak(out, 0.7);
  return out;
}

AudioData makeBenchSignal(double sampleRate, double seconds) {
  AudioData out;
  out.sampleRate = sampleRate;
  const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
  out.channels.assign(2, std::vector<double>(frames, 0.0));
  Noise noise(0xbe7c4u);
  const auto burst = static_cast<std::size_t>(sampleRate * 0.5);
  for (std::size_t i = 0; i < frames; ++i) {
    // Time restarts with each burst, so the envelope jumps back to 0.5 after decaying to about
    // 0.025.
    const double t = static_cast<double>(i % burst) / sampleRate;
    const double env = 0.5 * std::exp(-t * 6.0);
    out.channels[0][i] = noise.next() * env;
    out.channels[1][i] = noise.next() * env;
  }
  return out;
}

}  // namespace vuru

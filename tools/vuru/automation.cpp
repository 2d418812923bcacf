/*
 * Turns an automation argument into timed parameter changes for the blocks of a render.
 * parseAutomationText splits the argument into a name and pairs of strings, and parseTimeToSamples
 * converts one time string to a sample position. An AutomationLane holds the resulting points in
 * time order, interpolates between them and adds the changes for each block. The lane remembers
 * the last value it sent, so blocks should be passed in playing order.
 */
#include "tools/vuru/automation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vuru {

namespace {

std::string trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Length of a "TIME=" prefix at `pos` (digits, optional unit letters, '='), or 0.
std::size_t timeTokenLength(const std::string& s, std::size_t pos) {
  // The length counts leading spaces and the '=' itself: " 2 s =5" gives 6, so pos + length - 1 is
  // the index of the '='.
  std::size_t i = pos;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool digit = false;
  while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
    digit = digit || std::isdigit(static_cast<unsigned char>(s[i]));
    ++i;
  }
  // A lone "." is not a number.
  if (!digit) return 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i >= s.size() || s[i] != '=') return 0;
  return i + 1 - pos;
}

}  // namespace

bool parseAutomationText(const std::string& text, AutomationText& out, std::string& error) {
  out = AutomationText{};
  std::size_t colon = std::string::npos;
  // Parameter names may contain colons, so the separator is the first one followed by TIME=. In
  // "EQ: Low:0s=1" that is the second.
  for (std::size_t i = text.find(':'); i != std::string::npos; i = text.find(':', i + 1)) {
    if (timeTokenLength(text, i + 1) > 0) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos || trim(text.substr(0, colon)).empty()) {
    error = "--automate expects NAME:TIME=VALUE,TIME=VALUE (for example \"Dry / Wet Mix:0s=0%,4s=100%\"), got \"" +
            text + "\"";
    return false;
  }
  out.parameter = trim(text.substr(0, colon));
  std::size_t pos = colon + 1;
  while (pos < text.size()) {
    const std::size_t tokenLength = timeTokenLength(text, pos);
    // In "Mix:0s=0%" pos is 4, the token length 3 and eq 6. The length cannot be 0 here: the
    // chosen colon and every comma that ends a value are followed by a time token.
    const std::size_t eq = pos + tokenLength - 1;
    // The value runs to the next ',' that starts another TIME=.
    std::size_t end = text.size();
    // Values may contain commas: "0s=1,5,4s=2" gives "1,5" at 0s, because "5" is not followed by
    // '='.
    for (std::size_t c = text.find(',', eq); c != std::string::npos; c = text.find(',', c + 1)) {
      if (timeTokenLength(text, c + 1) > 0) {
        end = c;
        break;
      }
    }
    const std::string value = trim(text.substr(eq + 1, end - eq - 1));
    if (value.empty()) {
      error = "--automate point \"" + trim(text.substr(pos, end - pos)) + "\" has no value";
      return false;
    }
    out.points.emplace_back(trim(text.substr(pos, eq - pos)), value);
    pos = end == text.size() ? end : end + 1;
    if (pos < text.size() && timeTokenLength(text, pos) == 0) {
      error = "--automate point \"" + trim(text.substr(pos)) + "\" is not TIME=VALUE";
      return false;
    }
  }
  if (out.points.empty()) {
    error = "--automate for \"" + out.parameter + "\" has no points";
    return false;
  }
  return true;
}

bool parseTimeToSamples(const std::string& text, double sampleRate, std::int64_t lastSample, std::int64_t& samples,
                        std::string& error) {
  const std::string t = trim(text);
  char* end = nullptr;
  const double number = std::strtod(t.c_str(), &end);
  std::string unit = trim(std::string(end ? end : ""));
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // strtod also accepts "inf" and "nan", which isfinite rejects. An end pointer still at the start
  // means there was no number at all.
  if (end == t.c_str() || !std::isfinite(number) || number < 0.0) {
    error = "bad time \"" + text + "\" (use seconds such as 1.5s, milliseconds such as 250ms, or samples such as 4800smp)";
    return false;
  }
  // At 48 kHz "1.5" and "1.5s" both give 72000, "250ms" gives 12000 and "4800smp" stays 4800.
  double position = 0.0;
  if (unit.empty() || unit == "s") {
    position = number * sampleRate;
  } else if (unit == "ms") {
    position = number / 1000.0 * sampleRate;
  } else if (unit == "smp" || unit == "samples") {
    position = number;
  } else {
    error = "bad time unit in \"" + text + "\" (use s, ms or smp)";
    return false;
  }
  // Checked before rounding: a huge time has no 64-bit sample position.
  if (!(std::round(position) <= static_cast<double>(lastSample))) {
    char length[48];
    std::snprintf(length, sizeof length, "%.3f s", static_cast<double>(lastSample) / sampleRate);
    error = "time \"" + text + "\" is after the end of the render (" + length + ")";
    return false;
  }
  // The range check above guarantees that the rounded value fits.
  samples = static_cast<std::int64_t>(std::llround(position));
  return true;
}

AutomationLane::AutomationLane(Steinberg::Vst::ParamID id, std::vector<AutomationPoint> points)
    : id_(id), points_(std::move(points)) {
  // Stable, so points at the same sample keep the order they were given in. Two such points form a
  // step, and the later one sets the value from there on.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const AutomationPoint& a, const AutomationPoint& b) { return a.sample < b.sample; });
}

// Holds the first value before the first point and the last value after the last, with straight
// lines between. From 0 at sample 0 to 1 at sample 192000, sample 48000 gives 0.25.
double AutomationLane::valueAt(std::int64_t sample) const {
  if (points_.empty()) return 0.0;
  if (sample < points_.front().sample) return points_.front().value;
  // The last point at or before `sample`; for a step that is the later one.
  auto after = std::upper_bound(points_.begin(), points_.end(), sample,
                                [](std::int64_t s, const AutomationPoint& p) { return s < p.sample; });
  // `sample` is not before the first point here, so `after` is never begin() and a predecessor
  // exists.
  const AutomationPoint& a = *(after - 1);
  if (after == points_.end()) return a.value;
  const AutomationPoint& b = *after;
  // b lies strictly after `sample` and a does not, so the divisor is positive even next to a step.
  const double t = static_cast<double>(sample - a.sample) / static_cast<double>(b.sample - a.sample);
  return a.value + (b.value - a.value) * t;
}

void AutomationLane::addBlockPoints(std::int64_t start, int length, int rampStep,
                                    ParameterChanges& changes) {
  if (points_.empty() || length <= 0) return;
  // The block covers start up to but not including end; a point at end belongs to the next block.
  const std::int64_t end = start + length;
  auto emit = [&](std::int64_t sample) {
    const double v = valueAt(sample);
    // Repeated values are dropped, also across blocks, so a flat stretch adds no changes. sentAny_
    // makes sure the first value is sent.
    if (sentAny_ && v == lastSent_) return;
    changes.add(id_, static_cast<Steinberg::int32>(sample - start), v);
    sentAny_ = true;
    lastSent_ = v;
  };
  // Candidate offsets in order: ramp steps and exact breakpoints merged.
  auto bp = std::lower_bound(points_.begin(), points_.end(), start,
                             [](const AutomationPoint& p, std::int64_t s) { return p.sample < s; });
  // A step of 0 or less would keep the loop below from advancing.
  const int step = std::max(rampStep, 1);
  // With start 0, length 512, rampStep 128 and a breakpoint at 200, the candidates are 0, 128,
  // 200, 328 and 456: the ramp grid restarts at each breakpoint.
  for (std::int64_t s = start; s < end;) {
    emit(s);
    std::int64_t next = std::min(end, s + step);
    while (bp != points_.end() && bp->sample <= s) ++bp;
    // Points at or before s were skipped above, so next is always greater than s. Points sharing a
    // sample are therefore visited once, with the value of the last.
    if (bp != points_.end() && bp->sample < next) next = bp->sample;
    s = next;
  }
}

}  // namespace vuru

#include "tools/vuru/value_text_check.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <vector>

#include "tools/vuru/text_match.h"

namespace vuru {

namespace {

// Units a plug-in may read without ever showing them (a decay typed in ms, a
// cutoff in kHz); accepted only when the plug-in's parser is seen to use them.
const char* const kCommonUnits[] = {"s", "ms", "hz", "khz", "db", "%", "smp", "samples", "st", "ct"};

// Length of a plain decimal number at the start of `s` ("-1.5", "+3", ".25",
// "1e3"), 0 when there is none. No "inf", "nan" or hexadecimal.
std::size_t numberLength(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j > expStart) i = j;
  }
  return i;
}

struct NumberAndUnit {
  bool isNumber = false;
  double number = 0.0;
  std::string unit;     // folded, spaces trimmed
  std::string rawUnit;  // as typed, spaces trimmed
};

NumberAndUnit splitNumber(const std::string& text) {
  NumberAndUnit out;
  const std::string t = foldForMatch(text);
  const std::size_t n = numberLength(t);
  if (n == 0) return out;
  out.isNumber = true;
  out.number = std::strtod(t.substr(0, n).c_str(), nullptr);
  out.unit = foldForMatch(t.substr(n));
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  out.rawUnit = text.substr(std::min(text.size(), start + n));
  while (!out.rawUnit.empty() && std::isspace(static_cast<unsigned char>(out.rawUnit.front()))) out.rawUnit.erase(0, 1);
  while (!out.rawUnit.empty() && std::isspace(static_cast<unsigned char>(out.rawUnit.back()))) out.rawUnit.pop_back();
  return out;
}

std::string numberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

bool parses(const HostedPlugin& plugin, Steinberg::Vst::ParamID id, const std::string& text, double& n) {
  return plugin.parseValue(id, text, n);
}

// Units the plug-in declares or shows for this parameter.
std::set<std::string> shownUnits(const HostedPlugin& plugin, const ParameterDescription& p) {
  std::set<std::string> units;
  if (!p.units.empty()) units.insert(foldForMatch(p.units));
  for (double v : {0.0, 0.25, 0.5, 0.75, 1.0, p.defaultNormalized}) {
    const NumberAndUnit shown = splitNumber(plugin.valueText(p.id, v));
    if (shown.isNumber && !shown.unit.empty()) units.insert(shown.unit);
  }
  return units;
}

// True when the plug-in reads `unit` as changing the value ("1 ms" differs from "1").
bool pluginReadsUnit(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& unit) {
  for (double probe : {1.0, 10.0, 100.0, 0.1}) {
    double bare = 0.0;
    double withUnit = 0.0;
    const std::string number = numberText(probe);
    if (parses(plugin, p.id, number, bare) && parses(plugin, p.id, number + " " + unit, withUnit) &&
        bare != withUnit) {
      return true;
    }
  }
  return false;
}

bool unitAccepted(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& unit) {
  if (unit.empty() || shownUnits(plugin, p).count(unit) > 0) return true;
  for (const char* common : kCommonUnits) {
    if (unit == common) return pluginReadsUnit(plugin, p, unit);
  }
  return false;
}

}  // namespace

bool checkValueText(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& text,
                    double normalized, std::string& error, std::string& clampedTo) {
  clampedTo.clear();
  const std::string folded = foldForMatch(text);
  if (p.stepCount > 0) {
    // A list: one of its choices, on/off words for a switch, or an index.
    for (const std::string& choice : plugin.choiceTexts(p)) {
      if (foldForMatch(choice) == folded) return true;
    }
    if (p.stepCount == 1) {
      for (const char* word : {"on", "off", "true", "false"}) {
        if (folded == word) return true;
      }
    }
    const NumberAndUnit typed = splitNumber(text);
    if (!typed.isNumber || !typed.unit.empty()) {
      error = "not one of the choices";
      return false;
    }
    const double low = plugin.plainValue(p.id, 0.0);
    const double high = plugin.plainValue(p.id, 1.0);
    if (typed.number < std::min(low, high) || typed.number > std::max(low, high)) {
      clampedTo = plugin.valueText(p.id, normalized);
    }
    return true;
  }
  const NumberAndUnit typed = splitNumber(text);
  if (!typed.isNumber) {
    // Words the plug-in itself shows at the ends of the range ("Off", "-inf dB").
    for (double end : {0.0, 1.0}) {
      if (foldForMatch(plugin.valueText(p.id, end)) == folded) return true;
    }
    error = "not a number";
    return false;
  }
  if (!unitAccepted(plugin, p, typed.unit)) {
    error = "\"" + typed.rawUnit + "\" is not a unit of this parameter";
    return false;
  }
  // Clamped when the value sits at an end of the range and moving the typed
  // number a little either way keeps it there.
  if (normalized <= 0.0 || normalized >= 1.0) {
    const double step = std::max(std::fabs(typed.number) * 1e-6, 1e-9);
    const std::string unit = typed.unit.empty() ? "" : " " + typed.unit;
    double below = 0.0;
    double above = 0.0;
    if (parses(plugin, p.id, numberText(typed.number - step) + unit, below) &&
        parses(plugin, p.id, numberText(typed.number + step) + unit, above) && below == normalized &&
        above == normalized) {
      clampedTo = plugin.valueText(p.id, normalized);
    }
  }
  return true;
}

}  // namespace vuru

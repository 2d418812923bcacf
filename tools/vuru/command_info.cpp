// vuru info and vuru presets: what the plug-in tells a host about itself.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/plugin_settings.h"
#include "tools/vuru/terminal_text.h"

using namespace Steinberg;

namespace vuru {

namespace {

// Joins the names of the set bits with commas: kCanAutomate and kIsList together give
// "automate,list". Bits without a name here are skipped, and no match gives an empty string.
std::string flagText(Steinberg::int32 flags) {
  std::string out;
  auto add = [&](Steinberg::int32 bit, const char* name) {
    if ((flags & bit) == 0) return;
    if (!out.empty()) out += ',';
    out += name;
  };
  add(Vst::ParameterInfo::kCanAutomate, "automate");
  add(Vst::ParameterInfo::kIsReadOnly, "read-only");
  add(Vst::ParameterInfo::kIsWrapAround, "wrap");
  add(Vst::ParameterInfo::kIsList, "list");
  add(Vst::ParameterInfo::kIsHidden, "hidden");
  add(Vst::ParameterInfo::kIsProgramChange, "program");
  add(Vst::ParameterInfo::kIsBypass, "bypass");
  return out;
}

std::string durationText(Steinberg::uint32 samples, double rate) {
  // The SDK's marker for an endless tail is the largest 32-bit count, so it must be caught before
  // it is printed as a number of samples.
  if (samples == Vst::kInfiniteTail) return "infinite";
  char buf[64];
  // 4800 samples at 48000 Hz read "4800 samples (0.100 s)".
  std::snprintf(buf, sizeof buf, "%u samples (%.3f s)", samples, samples / rate);
  return buf;
}

// The member order matters: members are destroyed in reverse, so the plug-in goes before the
// module that holds its code.
struct Loaded {
  std::unique_ptr<PluginModule> module;
  std::unique_ptr<HostedPlugin> plugin;
};

// Returns 0 with both members set, or the exit code of fail() after printing the reason. The
// plug-in is created but not yet configured.
int load(const ParsedArgs& a, const CommandContext& ctx, Loaded& out) {
  std::string error;
  out.module = openPlugin(a.last("plugin").value_or(""), ctx.exeDir, error);
  if (!out.module) return fail(error);
  out.plugin = HostedPlugin::create(*out.module, error);
  if (!out.plugin) return fail(error);
  return 0;
}

}  // namespace

int runInfo(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin", "rate", "preset"}, {}, a, error)) return usageError(error);
  if (!a.positional.empty()) return usageError("info takes no file arguments");
  double rate = 48000.0;
  if (auto r = a.last("rate"); r && !parseDouble(*r, 8000.0, 384000.0, rate)) {
    return usageError("--rate must be from 8000 to 384000 Hz, got \"" + *r + "\"");
  }
  Loaded l;
  if (int rc = load(a, ctx, l); rc != 0) return rc;
  HostedPlugin& p = *l.plugin;
  // The latency and tail below are read from a plug-in configured at this rate, and the same rate
  // turns them into seconds.
  if (!p.configure(2, rate, 512, false, error)) return fail(error);
  if (auto preset = a.last("preset")) {
    int index = 0;
    if (!resolvePreset(p, *preset, index, error) || !p.selectProgram(index, error)) return fail(error);
  }
  // What the plug-in reports once it has taken the program.
  p.flushPendingChanges();
  const ClassDescription& c = p.classInfo();
  const FactoryDescription& f = p.factoryInfo();
  // A class without a vendor of its own is shown with the factory's vendor.
  std::printf("%s by %s, version %s\n", c.name.c_str(), c.vendor.empty() ? f.vendor.c_str() : c.vendor.c_str(),
              c.version.empty() ? "?" : c.version.c_str());
  std::printf("  module:        %s\n", l.module->libraryPath().c_str());
  std::printf("  class id:      %s\n", c.cidHex.c_str());
  std::printf("  category:      %s; sub-categories: %s\n", c.category.c_str(), c.subCategories.c_str());
  std::printf("  class flags:   %u; cardinality %d; sdk %s\n", c.classFlags, c.cardinality, c.sdkVersion.c_str());
  std::printf("  factory:       %s, %s, %s (flags %d, %d class%s)\n", f.vendor.c_str(), f.url.c_str(),
              f.email.c_str(), f.flags, f.classCount, f.classCount == 1 ? "" : "es");
  std::printf("  audio buses:   %d-channel input, %d-channel output; 64-bit %s\n", p.inputChannels(),
              p.outputChannels(), p.canProcess64() ? "yes" : "no");
  std::printf("  latency:       %s at %.0f Hz\n", durationText(p.latencySamples(), rate).c_str(), rate);
  std::printf("  tail:          %s\n", durationText(p.tailSamples(), rate).c_str());
  // The cells are collected as text first, because the column widths are known only after the last
  // parameter has been seen.
  struct Row {
    std::string id, title, units, range, def, flags;
  };
  // The header is an ordinary row, so its words count towards the widths and line up with the
  // values.
  std::vector<Row> rows{{"id", "title", "units", "range", "default", "flags"}};
  for (const ParameterDescription& d : p.parameters()) {
    // The range is the plug-in's own text for the normalized values 0 and 1, so it appears in the
    // units the plug-in displays rather than as 0 to 1.
    rows.push_back({std::to_string(d.id), d.title, d.units, p.valueText(d.id, 0.0) + " .. " + p.valueText(d.id, 1.0),
                    p.valueText(d.id, d.defaultNormalized), flagText(d.flags)});
  }
  // Five widths for six columns: the flags come last and need no padding.
  std::size_t w[5] = {};
  for (const Row& r : rows) {
    const std::string* cells[5] = {&r.id, &r.title, &r.units, &r.range, &r.def};
    // Sizes are in bytes, the unit in which printf pads a %s field.
    for (int k = 0; k < 5; ++k) w[k] = std::max(w[k], cells[k]->size());
  }
  std::printf("parameters (%zu):\n", p.parameters().size());
  for (const Row& r : rows) {
    // The ids are right-aligned and the other columns left-aligned. A '*' width must be passed as
    // int, hence the casts from size_t.
    std::printf("  %*s  %-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(w[0]), r.id.c_str(), static_cast<int>(w[1]),
                r.title.c_str(), static_cast<int>(w[2]), r.units.c_str(), static_cast<int>(w[3]), r.range.c_str(),
                static_cast<int>(w[4]), r.def.c_str(), r.flags.c_str());
  }
  p.stop();
  return 0;
}

int runPresets(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin"}, {}, a, error)) return usageError(error);
  if (!a.positional.empty()) return usageError("presets takes no file arguments");
  Loaded l;
  if (int rc = load(a, ctx, l); rc != 0) return rc;
  // The list is read from a plug-in that was never configured, so this command has no stop() to
  // match.
  const ProgramList list = l.plugin->programList();
  // Having no programs is a valid answer rather than an error, so the exit code stays 0.
  if (list.programs.empty()) {
    std::printf("%s has no program list\n", l.plugin->classInfo().name.c_str());
    return 0;
  }
  std::printf("%s: %s (%zu programs)\n", printableText(l.plugin->classInfo().name).c_str(),
              printableText(list.name).c_str(), list.programs.size());
  // Numbering starts at 0 and is the program's index in the list.
  for (std::size_t i = 0; i < list.programs.size(); ++i) {
    const ProgramEntry& e = list.programs[i];
    std::printf("  %3zu  %-52s %s\n", i, printableText(e.name).c_str(), printableText(e.category).c_str());
  }
  return 0;
}

}  // namespace vuru

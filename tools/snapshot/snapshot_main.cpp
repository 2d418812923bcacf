// vuru-snapshot [--preset P | --state F] [--lang CODE] [--play SECONDS] DIR
//
// Creates a plug-in instance, plays the built-in demo signal through it
// (1 s unless --play says otherwise, 0..60 s) and writes
// DIR/01_console_base.png: the editor picture at 2160 x 1440 with the canvas
// panel as that audio left it (tank, meters and scopes), then
// DIR/03_help_and_popover.png (language menu and a help card, in English) and
// DIR/04_preset_save_drawer.png (the save drawer) over that picture. The
// pictures depend only on the arguments and the user's presets. Exit code 0 on success, 2 on bad arguments, 1 when a
// file cannot be read or written.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/engine/metal_visual_telemetry.h"
#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_lang.h"
#include "plugin/varnholt_plugin_instance.h"
#include "tools/vuru/demo_signal.h"
#include "ui/editor/chassis_gather.h"
#include "ui/editor/gpu/offscreen_panel.h"
#include "ui/editor/offscreen_export.h"
#include "ui/editor/showcase_pictures.h"

namespace {

namespace ed = varnholt::ui::editor;

int usage() {
  std::fprintf(stderr, "usage: vuru-snapshot [--preset P | --state F] [--lang CODE] [--play SECONDS] DIR\n");
  return 2;
}

// The first `seconds` of the demo signal (plucked phrases over drums) through
// the instance in host-sized blocks. The demo is made a second longer so the
// picture catches the music playing, not its silent tail.
void playDemoSignal(varnholt::plugin::VarnholtPluginInstance& instance, double seconds) {
  constexpr std::size_t kBlock = 256;
  const vuru::AudioData demo = vuru::makeDemoSignal(instance.sampleRate, seconds + 1.0);
  const auto frames = std::min(demo.frames(), static_cast<std::size_t>(seconds * instance.sampleRate));
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  for (std::size_t start = 0; start < frames; start += kBlock) {
    const std::size_t n = std::min(kBlock, frames - start);
    for (std::size_t i = 0; i < n; ++i) {
      inL[i] = static_cast<float>(demo.channels[0][start + i]);
      inR[i] = static_cast<float>(demo.channels[1][start + i]);
    }
    instance.drainLockFreeUiGesturesOnAudioThread();
    instance.processAudio32(inL.data(), inR.data(), outL.data(), outR.data(), 2, 2, static_cast<int>(n));
  }
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int preset = -1;
  std::string statePath, langCode, dir;
  double playSeconds = 1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--preset" && hasValue) {
      char* end = nullptr;
      const long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end != '\0' || p < 0 || p > 71) return usage();
      preset = static_cast<int>(p);
    } else if (a == "--state" && hasValue) {
      statePath = argv[++i];
    } else if (a == "--play" && hasValue) {
      char* end = nullptr;
      playSeconds = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || !std::isfinite(playSeconds) || playSeconds < 0.0 || playSeconds > 60.0)
        return usage();
    } else if (a == "--lang" && hasValue) {
      langCode = argv[++i];
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = std::string(a);
    } else {
      return usage();
    }
  }
  if (dir.empty() || (preset >= 0 && !statePath.empty())) return usage();

  auto instance = std::make_unique<varnholt::plugin::VarnholtPluginInstance>();
  instance->prepare(48000.0);
  if (preset >= 0) instance->loadPreset(preset, false);
  if (!statePath.empty()) {
    std::vector<std::uint8_t> blob;
    if (!readFile(statePath, blob) || !instance->loadState(blob.data(), blob.size())) {
      std::fprintf(stderr, "vuru-snapshot: cannot load state from %s\n", statePath.c_str());
      return 1;
    }
  }
  varnholt::i18n::UiLang lang = varnholt::i18n::UiLang::English;
  if (!langCode.empty()) {
    bool recognized = false;
    lang = varnholt::i18n::parseLangCode(langCode, recognized);
    if (!recognized) {
      std::fprintf(stderr, "vuru-snapshot: unknown language %s\n", langCode.c_str());
      return 2;
    }
  }

  playDemoSignal(*instance, playSeconds);
  varnholt::dsp::MetalVisualTelemetry telemetry{};
  instance->engine.captureTelemetry(telemetry);

  ed::ChassisInputs in;
  const auto* inst = instance.get();
  in.getPlainParam = [inst](std::uint32_t id) { return inst->getPlainParam(id); };
  ed::gatherInstanceInputs(in, inst, inst->activeFactoryPreset.load());
  ed::gatherTelemetryInputs(in, telemetry);
  in.language = lang;
  in.uiScale = inst->getUiScale();
  in.guideText = varnholt::i18n::packText(lang, varnholt::i18n::slot::kReadyHint);
  // The panel as the audio left it; without a GPU the backdrop shows there.
  const varnholt::ui::gpu::PlainParamReader readParam = in.getPlainParam;
  in.canvasSnapshot = varnholt::ui::gpu::renderPanelImageOffscreen(
      varnholt::ui::gpu::freshOffscreenUniforms(telemetry, readParam, playSeconds));

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ed::ChassisPainter painter;
  const auto path = std::filesystem::path(dir) / "01_console_base.png";
  if (!ed::exportOffscreenRetinaPng(painter, in, path)) {
    std::fprintf(stderr, "vuru-snapshot: cannot write %s\n", path.c_str());
    return 1;
  }
  const auto help = std::filesystem::path(dir) / ed::kHelpPictureName;
  if (!ed::exportHelpAndPopoverPng(painter, in, help)) {
    std::fprintf(stderr, "vuru-snapshot: cannot write %s\n", help.c_str());
    return 1;
  }
  const auto drawer = std::filesystem::path(dir) / ed::kSaveDrawerPictureName;
  if (!ed::exportSaveDrawerPng(painter, in, *instance, drawer)) {
    std::fprintf(stderr, "vuru-snapshot: cannot write %s\n", drawer.c_str());
    return 1;
  }
  return 0;
}

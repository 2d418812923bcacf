// `vuru edit` as a user runs it: the editor opens in a window of its own,
// takes the scale asked for, and the state saved on close carries it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>

#include "pluginterfaces/gui/iplugview.h"
#include "tests/tools/vuru_runner.h"
#include "tools/vuru/hosted_plugin.h"
#include "tools/vuru/plugin_module.h"
#include "tools/vuru/plugin_settings.h"

using namespace Steinberg;
using vuru_test::runVuru;
using vuru_test::TempDir;

namespace {

// XOpenDisplay with a null name takes the display from the DISPLAY variable, the same one a child
// run inherits. The probe connection is closed at once.
bool haveDisplay() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

// The editor size and program a saved state brings back, read through the module.
struct Reopened {
  // These defaults remain when a step of reopen fails. No case expects a size of 0, so the
  // comparison then fails too.
  int width = 0, height = 0;
  // Normalized values run from 0 to 1, so -1 cannot be mistaken for a program read back.
  double program = -1;
};

// Loads the saved state into a new plug-in inside the test process, independent of the run that
// wrote it. Because it returns a value it cannot use the ASSERT macros, so each EXPECT on a
// pointer is followed by its own null check.
Reopened reopen(const std::string& stateFile) {
  Reopened r;
  std::string error;
  auto module = vuru::PluginModule::open(vuru_test::bundlePath(), error);
  EXPECT_NE(module, nullptr) << error;
  if (!module) return r;
  // Declared after `module` and so destroyed before it: the plug-in's code must still be loaded
  // while it is torn down.
  auto plugin = vuru::HostedPlugin::create(*module, error);
  EXPECT_NE(plugin, nullptr) << error;
  if (!plugin) return r;
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(vuru::readStateFile(stateFile, bytes, error)) << error;
  // The state goes in before the view is created, so the size read below is the restored one.
  EXPECT_TRUE(plugin->loadState(bytes, error)) << error;
  IPlugView* view = plugin->controller()->createView("editor");
  EXPECT_NE(view, nullptr);
  if (view) {
    ViewRect size;
    view->getSize(&size);
    r.width = size.getWidth();
    r.height = size.getHeight();
    // createView hands its caller a reference, which has to be given back here.
    view->release();
  }
  if (const auto* p = plugin->programChangeParameter()) r.program = plugin->controller()->getParamNormalized(p->id);
  return r;
}

void writeTone(const std::string& path) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> frames(2 * 4410);
  // i / 2 is an integer division, so both samples of a frame get the same value. A step of 0.05
  // radians at 44100 Hz is a tone of about 351 Hz.
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>(3000 * std::sin(0.05 * static_cast<double>(i / 2)));
  // The count is in frames, not samples: 4410 stereo frames, a tenth of a second, use all 8820
  // shorts.
  sf_writef_short(f, frames.data(), 4410);
  sf_close(f);
}

// `name` becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores. `extra` is added to the options shared by the cases.
struct EditCase {
  const char* name;
  std::vector<std::string> extra;
  bool withInput;
  int width, height;
  double program;  // -1: not checked
};

class VuruEdit : public ::testing::TestWithParam<EditCase> {};

// The run closes itself after 0.3 seconds and saves its state. The size is then checked from that
// file and not from the window, which is gone by then.
TEST_P(VuruEdit, OpensTakesTheScaleAndSavesItOnClose) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display";
  const EditCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args{"edit", "--plugin", vuru_test::bundlePath(), "--close-after", "0.3",
                                "--save-state", dir.path("state.bin")};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  if (c.withInput) {
    writeTone(dir.path("tone.wav"));
    args.push_back("--input");
    args.push_back(dir.path("tone.wav"));
  }
  const auto r = runVuru(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Reopened back = reopen(dir.path("state.bin"));
  EXPECT_EQ(back.width, c.width);
  EXPECT_EQ(back.height, c.height);
  if (c.program >= 0) {
    EXPECT_DOUBLE_EQ(back.program, c.program);
  }
}

// Scale 1 is 1080 x 720, so 2 gives 2160 x 1440. Asking for 0.5 ends at 810 x 540, which is 0.75,
// the smallest size. Preset 5 is expected as 5 / 71, its index over the number of steps between
// programs.
INSTANTIATE_TEST_SUITE_P(
    Cases, VuruEdit,
    ::testing::Values(EditCase{"doubleWithPreset", {"--scale", "2", "--preset", "5"}, false, 2160, 1440, 5.0 / 71.0},
                      EditCase{"smallestWithInput", {"--scale", "0.5"}, true, 810, 540, -1},
                      EditCase{"asOpened", {}, false, 1080, 720, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Exit code 2 stands for a mistake in the command line, 1 for a correct command that failed. None
// of these cases needs a display, so the test does not skip without one.
TEST(VuruEditErrors, UsageMistakesAndAMissingDisplayGiveOneLine) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"edit", "--scale", "9"}, 2, "--scale"},
      {{"edit", "--close-after", "-1"}, 2, "--close-after"},
      {{"edit", "extra.wav"}, 2, "--input"},
      {{"edit", "--preset", "1", "--preset-text", "x"}, 2, "at most one"},
      {{"edit", "--input", dir.path("missing.wav")}, 1, "missing.wav"},
  };
  for (const Case& c : cases) {
    const auto r = runVuru(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Copied into a string because the pointer from getenv may no longer hold after setenv.
  const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::setenv("DISPLAY", "", 1);
  // The child inherits the changed variable. It is put back right after the run and before the
  // checks, so a failing check cannot leave it changed for later tests.
  const auto r = runVuru({"edit", "--plugin", vuru_test::bundlePath(), "--save-state", dir.path("never.bin")});
  ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
  // A run whose editor did not open must not leave a state file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path("never.bin")));
}

}  // namespace

namespace {

// An editor from elsewhere, on the same frame and run loop.
TEST(VuruEditOtherPlugins, OpensAnyX11EditorAndSavesItsState) {
  const std::string bundle = "/usr/lib/vst3/ZamComp.vst3";
  // GTEST_SKIP returns from the test, so nothing below runs without the plug-in.
  if (!std::filesystem::exists(bundle)) GTEST_SKIP() << "zam-plugins not installed";
  if (!haveDisplay()) GTEST_SKIP() << "no X display";
  TempDir dir;
  const auto r = runVuru({"edit", "--plugin", bundle, "--close-after", "0.3", "--save-state", dir.path("s.bin")},
                         /*foreignLeaks=*/true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path("s.bin")));
}

}  // namespace

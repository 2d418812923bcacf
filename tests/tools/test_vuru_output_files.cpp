// How `vuru render` replaces its output files: all of them or none, through
// symbolic links, with their permission bits, clipped rather than wrapped,
// and with the leftovers of a killed run cleared away.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/tools/vuru_runner.h"

namespace fs = std::filesystem;
using vuru_test::readAudio;
using vuru_test::runVuru;
using vuru_test::TempDir;
using vuru_test::writeDemo;

namespace {

// A file that cannot be opened reads as an empty string, so an output that vanished fails the
// comparison with its old text just as a replaced one does.
std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it truncates the file, writes and closes it within the statement, so
// a run started on the next line sees the whole text.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Names are matched by the ".vuru-" part wherever it stands. TempDir::entries lists one level, so
// files inside subfolders are not looked at.
std::vector<std::string> temporaries(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.entries()) {
    if (name.find(".vuru-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Moves the last write time into the past. It has to follow the write that fills a file, because
// writing sets that time to now.
void setAge(const std::string& path, long seconds) {
  const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(seconds);
  fs::last_write_time(path, when);
}

}  // namespace

// Each case pairs one output that could be written with one that cannot, so a run that replaced
// its outputs one after the other would be caught with the first already changed.
TEST(VuruOutputFiles, AFailedOutputLeavesEveryExistingFileAsItWas) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  const std::string out = dir.path("out.wav");
  const std::string state = dir.path("state.bin");
  fs::create_directory(dir.path("folder"));
  fs::create_directory(dir.path("folder.wav"));
  // `audio` and `stateOut` are the two output paths of a run, and `message` is a piece of the
  // error text that must name the reason.
  struct Case {
    const char* what;
    std::string audio, stateOut;
    const char* message;
  } cases[] = {
      {"state into a missing folder", out, dir.path("missing/s.bin"), "missing/s.bin"},
      {"state onto a folder", out, dir.path("folder"), "it is a folder"},
      {"audio onto a folder", dir.path("folder.wav"), state, "it is a folder"},
      {"state onto a pipe", out, dir.path("state.fifo"), "it is not a regular file"},
  };
  // The table above holds just the path, so the pipe can be made here, before the first run needs
  // it.
  ASSERT_EQ(mkfifo(dir.path("state.fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files get their old text again before each run, so damage done in one case cannot show
    // up as a failure of the next.
    writeText(out, "old audio");
    writeText(state, "old state");
    const auto r = runVuru({"render", demo, c.audio, "--plugin", vuru_test::bundlePath(), "--tail", "0",
                            "--save-state", c.stateOut});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing a whole binary audio file, as
    // EXPECT_EQ would.
    EXPECT_TRUE(fileContents(out) == "old audio") << "the audio file was replaced";
    EXPECT_TRUE(fileContents(state) == "old state") << "the state file was replaced";
    EXPECT_TRUE(temporaries(dir).empty());
  }
  EXPECT_TRUE(fs::is_fifo(dir.path("state.fifo"))) << "a pipe is never replaced by a file";
}

// Two runs: the first replaces plain files with narrowed permissions, the second writes both
// outputs through links. Each run covers the audio and the state file together.
TEST(VuruOutputFiles, ReplacingKeepsPermissionsAndWritesThroughSymbolicLinks) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  const std::string plugin = vuru_test::bundlePath();
  fs::create_directory(dir.path("real"));

  // A file private to its owner stays private.
  const std::string privateOut = dir.path("private.wav");
  writeText(privateOut, "old");
  // This is mode 0640 and the state file below gets 0600. With two different modes in one run, a
  // single fixed mode for new files could not pass both checks.
  fs::permissions(privateOut, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string privateState = dir.path("private.bin");
  writeText(privateState, "old");
  fs::permissions(privateState, fs::perms::owner_read | fs::perms::owner_write);
  auto r = runVuru({"render", demo, privateOut, "--plugin", plugin, "--tail", "0", "--save-state", privateState});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The mask keeps the nine read, write and execute bits and drops the special ones such as
  // set-user-ID.
  EXPECT_EQ(fs::status(privateOut).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(privateState).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // 0.25 s at 48000 Hz is 12000 frames and the tail is 0, so this count also proves that the text
  // "old" was really replaced.
  EXPECT_EQ(readAudio(privateOut).frames(), 12000u);

  // Links stay links; their targets (existing or not yet) get the new contents.
  fs::create_symlink("real/target.wav", dir.path("link.wav"));
  // The link above holds a relative target, which the system resolves from the link's own folder
  // and not from the working directory of the run.
  writeText(dir.path("real/target.wav"), "old");
  // This target is absolute and does not exist yet, so the run has to create it at the far end of
  // the link.
  fs::create_symlink(dir.path("real/new.bin"), dir.path("dangling.bin"));
  r = runVuru({"render", demo, dir.path("link.wav"), "--plugin", plugin, "--tail", "0", "--save-state",
               dir.path("dangling.bin")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path("link.wav")));
  EXPECT_TRUE(fs::is_symlink(dir.path("dangling.bin")));
  EXPECT_EQ(readAudio(dir.path("real/target.wav")).frames(), 12000u);
  // file_size throws when the file is missing, so this line also fails if the dangling link was
  // not followed.
  EXPECT_EQ(fs::file_size(dir.path("real/new.bin")), 480u);
  EXPECT_TRUE(temporaries(dir).empty());
}

// The run writes out.wav into a folder prepared with leftovers. What decides their fate is the
// form of the name, the age and the file type.
TEST(VuruOutputFiles, StaleTemporariesOfAKilledRunAreRemovedOthersKept) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  // The kept rows each miss one condition: an age of 60 seconds instead of 7200, five characters
  // after ".vuru-" instead of six, no leading dot, or an ending that is not of our form.
  struct Leftover {
    std::string name;
    long ageSeconds;
    bool removed;
  } leftovers[] = {
      {".out.wav.vuru-Ab3dE9", 2 * 3600, true},    // a run killed two hours ago
      {".other.flac.vuru-zz9ZZ9", 2 * 3600, true}, // any output of ours in the folder
      {".out.wav.vuru-Qw5rT7", 60, false},         // may be a run still writing
      {".out.wav.vuru-Ab3dE", 2 * 3600, false},    // not a name we give
      {"out.wav.vuru-Ab3dE9", 2 * 3600, false},
      {".notes.vuru-old", 2 * 3600, false},
  };
  for (const Leftover& l : leftovers) {
    writeText(dir.path(l.name), "partial");
    setAge(dir.path(l.name), l.ageSeconds);
  }
  // Name and age would both qualify here, so being a folder is the one thing that keeps it.
  fs::create_directory(dir.path(".dir.wav.vuru-Xy7uI8"));
  setAge(dir.path(".dir.wav.vuru-Xy7uI8"), 2 * 3600);

  const auto r = runVuru({"render", demo, dir.path("out.wav"), "--plugin", vuru_test::bundlePath(), "--tail", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const Leftover& l : leftovers) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(fs::exists(dir.path(l.name)), !l.removed);
  }
  EXPECT_TRUE(fs::is_directory(dir.path(".dir.wav.vuru-Xy7uI8")));
}

TEST(VuruOutputFiles, SamplesAboveFullScaleAreClippedInEveryFormat) {
  // A stereo float file at +-1.5 (and a ramp through full scale) passed
  // straight through: the plug-in bypassed, nothing else changes the level.
  TempDir dir;
  const std::string hot = dir.path("hot.wav");
  {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(hot.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Interleaved stereo: the left channel flips its sign on every frame, which shows a wrapped
    // sample at once, and the right one rises slowly.
    std::vector<float> frames;
    for (int i = 0; i < 4800; ++i) {
      // Frame 0 gives -1.5 and frame 4799 gives -1.5 + 3.0 = 1.5, so the ramp passes full scale on
      // both sides.
      const float ramp = -1.5f + 3.0f * static_cast<float>(i) / 4799.0f;
      frames.push_back(i % 2 == 0 ? 1.5f : -1.5f);
      frames.push_back(ramp);
    }
    sf_writef_float(f, frames.data(), 4800);
    // Closing completes the header, so it must happen before the run reads the file.
    sf_close(f);
  }
  for (const char* name : {"out.wav", "out.flac", "out.aiff"}) {
    SCOPED_TRACE(name);
    const std::string out = dir.path(name);
    const auto r = runVuru({"render", hot, out, "--plugin", vuru_test::bundlePath(), "--tail", "0", "--set",
                            "Master Bypass=On", "--set", "Zero-Latency Live=Zero-Latency Live (0 smp)"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const vuru::AudioData data = readAudio(out);
    ASSERT_EQ(data.frames(), 4800u);
    // The WAV output is expected to hold floats and so keeps 1.5, while the FLAC and AIFF outputs
    // must stop at 1.0.
    const bool floatFile = std::string(name) == "out.wav";
    const double limit = floatFile ? 1.5 : 1.0;
    double peak = 0.0;
    // At frame 4000 the ramp is at -1.5 + 12000 / 4799, about 1.0005. The window therefore starts
    // just above full scale: the ramp stays flat at 1.0 in the clipped formats and climbs on to
    // 1.5 in the WAV.
    for (std::size_t i = 4000; i < 4800; ++i) {
      // Past the bypass fade the signal's sign is kept, at most at full scale.
      const double expected = i % 2 == 0 ? limit : -limit;
      EXPECT_NEAR(data.channels[0][i], expected, 1e-3) << "frame " << i;
      // A wrapped sample would jump from near 1 to near -1. The 1e-6 leaves room for rounding
      // between equal neighbours.
      EXPECT_GE(data.channels[1][i], data.channels[1][i - 1] - 1e-6) << "the ramp never folds back, frame " << i;
      peak = std::max(peak, std::fabs(data.channels[1][i]));
    }
    EXPECT_NEAR(peak, limit, 1e-3);
  }
}

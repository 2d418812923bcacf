// Files `vuru` reads that are damaged, cut short or crafted: a clear error or
// warning, never a crash, and never an allocation taken from a header's word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/vuru_runner.h"
#include "tools/vuru/plugin_settings.h"

namespace fs = std::filesystem;
using vuru_test::readAudio;
using vuru_test::runVuru;
using vuru_test::TempDir;
using vuru_test::writeDemo;

namespace {

// Far below what trusting any of the crafted lengths below would take.
constexpr std::size_t kMemoryLimitMb = 1024;

// Reads in binary so the bytes stay exact. A file that cannot be opened gives an empty vector, not
// an error, so callers that depend on the content check it themselves.
std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Writes the first `count` bytes and replaces any earlier file, which makes it the cutting tool of
// these tests. A count beyond the end writes the whole vector.
void writeBytes(const std::string& path, const std::vector<char>& bytes, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(std::min(count, bytes.size())));
}

// Counts newlines, so a message without a final newline counts as zero lines. Expecting 1
// therefore demands one complete line.
int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

std::string bundleLibrary() {
  return std::string(vuru_test::bundlePath()) + "/Contents/x86_64-linux/OrrinwakeVuru.so";
}

// The 36-bit total-samples field of a FLAC file's STREAMINFO block set to `total`.
void setFlacTotalSamples(std::vector<char>& flac, std::uint64_t total) {
  // Guards the fixed offset used below. A failure leaves only this helper, but the test is still
  // marked as failed.
  ASSERT_EQ(std::string(flac.data(), 4), "fLaC");
  std::uint64_t word = 0;
  // The eight big-endian bytes at offset 18 follow the 4-byte marker, the 4-byte block header and
  // 10 bytes of block and frame sizes. They pack sample rate, channels and bit depth into the
  // upper 28 bits and the total into the lower 36.
  for (int i = 0; i < 8; ++i) word = (word << 8) | static_cast<unsigned char>(flac[18 + static_cast<std::size_t>(i)]);
  // Replaces just the lower 36 bits, so the audio format stays valid and only the length is false.
  word = (word & ~((std::uint64_t{1} << 36) - 1)) | (total & ((std::uint64_t{1} << 36) - 1));
  for (int i = 7; i >= 0; --i) {
    flac[18 + static_cast<std::size_t>(i)] = static_cast<char>(word & 0xFF);
    word >>= 8;
  }
}

}  // namespace

// Covers each way a state or preset can be given: a device that never ends, a file one byte over
// the cap, an empty file and an empty option value. Each must fail with one line that names the
// reason.
TEST(VuruBadInputFiles, StateFilesHaveASizeCapAndMustHoldSomething) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  const std::string plugin = vuru_test::bundlePath();
  const std::string empty = dir.path("empty.bin");
  writeBytes(empty, {}, 0);
  const std::string huge = dir.path("huge.bin");
  writeBytes(huge, {'V'}, 1);
  fs::resize_file(huge, vuru::kMaxStateBytes + 1);  // sparse: cheap to make, slow to slurp
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"render", demo, dir.path("out.wav"), "--state", "/dev/zero"}, "too large for a plug-in state"},
      {{"render", demo, dir.path("out.wav"), "--state", huge}, "too large for a plug-in state"},
      {{"save-preset", "Endless", "--state", "/dev/zero"}, "too large for a plug-in state"},
      {{"preset-text", "--state", "/dev/zero"}, "too large for a plug-in state"},
      {{"render", demo, dir.path("out.wav"), "--state", empty}, "is empty"},
      {{"preset-text", "--state", empty}, "is empty"},
      {{"render", demo, dir.path("out.wav"), "--state", ""}, "--state needs a value"},
      {{"render", demo, dir.path("out.wav"), "--preset-file", huge}, "too large for a preset file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Added after the case's own arguments, so their last one now sits three from the end; the
    // trace below uses that to show the offending value.
    args.insert(args.end(), {"--plugin", plugin});
    SCOPED_TRACE(args[0] + " " + args[args.size() - 3]);
    const auto r = runVuru(args, false, kMemoryLimitMb);
    EXPECT_NE(r.exitCode, 0);
    // By shell convention, 128 plus the signal number stands for a process ended by a signal, so a
    // crash cannot pass as an ordinary refusal.
    EXPECT_LT(r.exitCode, 128) << "killed by a signal";
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Every render case above names this output, so its absence shows that no refused run left a
  // file behind.
  EXPECT_FALSE(fs::exists(dir.path("out.wav")));
}

TEST(VuruBadInputFiles, ATruncatedPluginLibraryIsNamedNotLoaded) {
  // An interrupted copy of the bundle: the library cut anywhere, from its
  // headers to its very last byte, is refused before it is mapped.
  TempDir dir;
  const std::vector<char> library = fileBytes(bundleLibrary());
  // Keeps the cuts distinct and rising: an eighth of 100000 bytes is 12500, well above the fixed
  // first cut of 1024.
  ASSERT_GT(library.size(), 100000u);
  fs::create_directories(dir.path("Cut.vst3/Contents/x86_64-linux"));
  for (std::size_t cut : {std::size_t{1024}, library.size() / 8, library.size() / 2, library.size() * 5 / 6,
                          library.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::string lone = dir.path("cut.so");
    writeBytes(lone, library, cut);
    const std::string inBundle = dir.path("Cut.vst3/Contents/x86_64-linux/Cut.so");
    writeBytes(inBundle, library, cut);
    // Each cut is tried as a lone file and inside a bundle. For the bundle the option names the
    // folder, but the message must name the library within it.
    for (const auto& [option, named] : {std::pair{lone, lone}, std::pair{dir.path("Cut.vst3"), inBundle}}) {
      const auto r = runVuru({"info", "--plugin", option});
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_EQ(lineCount(r.err), 1) << r.err;
      EXPECT_NE(r.err.find("damaged plug-in library " + named), std::string::npos) << r.err;
    }
  }
  // The whole file still loads, also named without a folder: then it is the
  // one in the current folder, not one on the system's library path.
  writeBytes(dir.path("whole.so"), library, library.size());
  const auto whole = runVuru({"info", "--plugin", dir.path("whole.so")});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  const fs::path previous = fs::current_path();
  // The working folder belongs to the whole test process, so it is restored right after the run,
  // before any check and before the temporary folder is removed.
  fs::current_path(dir.path(""));
  const auto bare = runVuru({"info", "--plugin", "whole.so"});
  fs::current_path(previous);
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  // The output must hold the resolved path, which proves which file was loaded. canonical() is
  // needed in case the temporary folder is reached through a symbolic link.
  EXPECT_NE(bare.out.find(fs::canonical(dir.path("whole.so")).string()), std::string::npos) << bare.out;
}

TEST(VuruBadInputFiles, AHeaderClaimingHugeLengthsIsNotTrustedForMemory) {
  TempDir dir;
  const std::string source = writeDemo(dir, "source.flac", 48000, 0.1);
  const std::vector<char> flac = fileBytes(source);
  // The first claim still fits a signed 32-bit count, and the second, 68719476735, is the largest
  // the field can hold. Even at one byte per frame, two billion frames would exceed the 1024 MB
  // limit.
  for (std::uint64_t claimed : {std::uint64_t{2000000000}, (std::uint64_t{1} << 36) - 1}) {
    SCOPED_TRACE(claimed);
    std::vector<char> crafted = flac;
    setFlacTotalSamples(crafted, claimed);
    const std::string path = dir.path("crafted.flac");
    writeBytes(path, crafted, crafted.size());
    const auto r = runVuru({"render", path, dir.path("out.wav"), "--plugin", vuru_test::bundlePath(), "--tail", "0"},
                           false, kMemoryLimitMb);
    // A false length is a warning, not an error: the 0.1 s at 48000 Hz that is really there, 4800
    // frames, must still be rendered.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("crafted.flac is truncated: read 4800 of " + std::to_string(claimed) + " frames"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readAudio(dir.path("out.wav")).frames(), 4800u);
  }
}

TEST(VuruBadInputFiles, AnInputShorterThanItsHeaderSaysIsReportedTruncated) {
  TempDir dir;
  struct Case {
    const char* name;
    std::size_t keepPercent;
    bool truncated;
  } cases[] = {{"in.wav", 50, true}, {"in.aiff", 50, true}, {"in.wav", 100, false}, {"in.aiff", 100, false},
               {"in.flac", 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " kept " << c.keepPercent << "%");
    const std::string whole = writeDemo(dir, std::string("whole-") + c.name, 48000, 1.0);
    const std::vector<char> bytes = fileBytes(whole);
    const std::string path = dir.path(c.name);
    // The percentage applies to the whole file, header included, so half a file holds slightly
    // less than half of the 48000 frames. That is why the checks below use a range.
    writeBytes(path, bytes, bytes.size() * c.keepPercent / 100);
    const auto r = runVuru({"render", path, dir.path("out.wav"), "--plugin", vuru_test::bundlePath(), "--tail", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::size_t frames = readAudio(dir.path("out.wav")).frames();
    if (c.truncated) {
      EXPECT_LT(frames, 48000u);
      EXPECT_GT(frames, 20000u);
      EXPECT_EQ(lineCount(r.err), 1) << r.err;
      // rfind() with position 0 tests for a prefix: the warning must begin the output, and its
      // frame count must equal what was written.
      EXPECT_EQ(r.err.rfind("vuru: warning: " + path + " is truncated: read " + std::to_string(frames) +
                                " of 48000 frames",
                            0),
                0u)
          << r.err;
    } else {
      EXPECT_EQ(frames, 48000u);
      // An intact file must give no warning at all; otherwise the truncation check would be
      // reporting good input.
      EXPECT_EQ(r.err, "");
    }
  }
  // A header that marks its length unknown, as one streamed to a pipe does, is no truncation.
  std::vector<char> streamed = fileBytes(writeDemo(dir, "streamed-source.wav", 48000, 0.5));
  // Built from the byte range, so zero bytes in the header do not end the string before the chunk
  // is found.
  const std::string data(streamed.begin(), streamed.end());
  const std::size_t chunk = data.find("data");
  ASSERT_NE(chunk, std::string::npos);
  // The four bytes after the chunk name hold its size; all ones is the unknown-length mark. The
  // audio itself is untouched, so all 24000 frames of the half second must come through without a
  // warning.
  for (std::size_t i = 4; i < 8; ++i) streamed[chunk + i] = static_cast<char>(0xFF);
  writeBytes(dir.path("streamed.wav"), streamed, streamed.size());
  const auto r = runVuru({"render", dir.path("streamed.wav"), dir.path("out.wav"), "--plugin",
                          vuru_test::bundlePath(), "--tail", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readAudio(dir.path("out.wav")).frames(), 24000u);
}

// `vuru presets --user` lists preset files anyone may have made: whatever
// their names hold, the terminal gets one plain line per entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "presets/user_preset_file_format.h"
#include "tests/tools/vuru_runner.h"
#include "tools/vuru/terminal_text.h"

namespace fs = std::filesystem;
namespace vp = varnholt::plugin;
using vuru_test::runVuru;
using vuru_test::TempDir;

namespace {

// A preset file whose name and category fields hold these raw bytes (the
// listing reads damaged files too, so the checksum is left wrong).
void writeRawPreset(const fs::path& file, const std::string& name, const std::string& category) {
  vp::UserPresetFileImage image = vp::encodeUserPresetFile("x", "y", vp::ParamRecordBytes{});
  std::fill_n(image.begin() + vp::kUserPresetNameOffset, 2 * vp::kUserPresetTextFieldSize, 0);
  std::copy(name.begin(), name.end(), image.begin() + vp::kUserPresetNameOffset);
  std::copy(category.begin(), category.end(), image.begin() + vp::kUserPresetCategoryOffset);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
}

// Restores the variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  const char* name_;
  std::string old_;
};

}  // namespace

TEST(VuruListings, TerminalTextEscapesControlsAndBrokenUtf8Only) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Warm Plate \xE2\x80\xA2 Vocals \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB8", "Warm Plate \xE2\x80\xA2 Vocals \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB8"},
      {"Red\x1B[31mAlert", "Red\\x1B[31mAlert"},
      {"two\nlines\r\tand\x07", "two\\x0Alines\\x0D\\x09and\\x07"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B" "2J", "c1 \\xC2\\x9B2J"},                // CSI as a C1 control
      {"bad \xFF\xFE \xC3 \xE2\x80", "bad \\xFF\\xFE \\xC3 \\xE2\\x80"},  // not UTF-8
      {"overlong \xC0\xAF \xED\xA0\x80", "overlong \\xC0\\xAF \\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(vuru::printableText(c.in), c.out);
}

TEST(VuruListings, UserPresetNamesReachTheTerminalEscapedOneEntryPerLine) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.path("data"));
  const fs::path folder = fs::path(dir.path("data")) / "Orrinwake" / "Presets";
  fs::create_directories(folder);
  writeRawPreset(folder / "a.owkpreset", "Red\x1B[31mAlert", "Vocals | \x1B]0;owned\x07");
  writeRawPreset(folder / "b.owkpreset", "Two\nLines", "Drums");
  writeRawPreset(folder / "c.owkpreset", "\xFF\xFE\x01\x02 binary", "\x9B\xC2\x9B");
  writeRawPreset(folder / "line\nbreak.owkpreset", "Fine Name", "Keys");

  const auto r = runVuru({"presets", "--user", "--plugin", vuru_test::bundlePath()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (unsigned char c : r.out) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "raw byte " << static_cast<int>(c);
  }
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
  // Two headers, four user presets and 72 factory programs.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 4 + 72) << r.out;
  for (const char* shown : {"Red\\x1B[31mAlert", "\\x1B]0;owned\\x07", "Two\\x0ALines", "\\xFF\\xFE\\x01\\x02 binary",
                            "\\x9B\\xC2\\x9B", "line\\x0Abreak.owkpreset"}) {
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  }
}

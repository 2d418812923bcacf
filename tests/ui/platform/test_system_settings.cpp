/*
 * Checks two parsers against literal input: one turns locale variables into an ordered list of
 * language tags, the other turns X resource text into a display scale. The tests pass the
 * variables and the text as arguments, so they need neither a changed environment nor an X server.
 */
#include <gtest/gtest.h>

#include "ui/platform/linux/xft_dpi.h"
#include "ui/platform/preferred_languages.h"

using namespace varnholt::ui::platform;

namespace {

struct LangCase {
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  std::vector<std::string> expected;
};

TEST(PreferredLanguages, FollowsTheLocaleVariablesInPriorityOrder) {
  // The colon-separated language list comes before the locale's own tag, and a tag already listed
  // is not repeated: zh_CN:de_DE with de_DE gives two entries, not three.
  const std::vector<LangCase> cases = {
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de-de"}},
      {nullptr, nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", {"ja-jp"}},
      {nullptr, "ko_KR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", {"ko-kr"}},
      {"fr_CA:fr:en", nullptr, nullptr, "de_DE.UTF-8", {"fr-ca", "fr", "en", "de-de"}},
      {"zh_CN:de_DE", nullptr, nullptr, "de_DE.UTF-8", {"zh-cn", "de-de"}},
      {"fr", nullptr, nullptr, "C.UTF-8", {}},  // the C locale switches LANGUAGE off
      {nullptr, nullptr, nullptr, "POSIX", {}},
      {nullptr, "", "", "es_ES@euro", {"es-es"}},
      {"::", nullptr, nullptr, "en_US", {"en-us"}},
      {"x1y", nullptr, nullptr, "en_US", {"en-us"}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferredLanguagesFrom(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.language ? c.language : "-") << " / " << (c.lang ? c.lang : "-");
  }
}

TEST(XftDpi, ScaleComesFromTheDpiResource) {
  using linux_backend::scaleFromResources;
  // The scale is the value divided by 96, so 192 gives 2.
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpi:\t192\n"), 2.0);
  EXPECT_DOUBLE_EQ(scaleFromResources("Xcursor.size: 24\nXft.dpi: 144\nXft.hinting: 1\n"), 1.5);
  // The last line may lack its newline, and a scale below 1 is kept.
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpi:\t72"), 0.75);
  EXPECT_DOUBLE_EQ(scaleFromResources(""), 1.0);
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpix: 192\n"), 1.0);  // another key
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpi: lots\n"), 1.0);
  // Zero and 1e9 are numbers but no usable density, so both fall back to 1.
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpi: 0\n"), 1.0);
  EXPECT_DOUBLE_EQ(scaleFromResources("Xft.dpi: 1e9\n"), 1.0);
}

}  // namespace

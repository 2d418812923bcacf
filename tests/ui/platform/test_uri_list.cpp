/*
 * Checks the conversion between file URIs and local paths, and the decoding of whole URI lists. A
 * table of single URIs runs through fileUriToPath, where a null expectation means that no path may
 * come back. The list tests pass complete bodies to decodeUriList and compare the surviving paths
 * in order. The last test sends paths through pathToFileUri and back, which holds encoder and
 * decoder to the same escaping rules.
 */
#include <gtest/gtest.h>

#include "ui/platform/uri_list.h"

using namespace varnholt::ui::platform;

namespace {

struct UriCase {
  const char* uri;
  const char* expected;  // nullptr: rejected
};

class FileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUri, DecodesToLocalPath) {
  const auto& c = GetParam();
  const auto path = fileUriToPath(c.uri, "studio");
  if (c.expected) {
    ASSERT_TRUE(path.has_value()) << c.uri;
    EXPECT_EQ(*path, c.expected);
  } else {
    EXPECT_FALSE(path.has_value()) << c.uri << " -> " << path.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileUri,
    ::testing::Values(UriCase{"file:///tmp/a.owkpreset", "/tmp/a.owkpreset"},
                      UriCase{"file:///tmp/a%20b%3Bc.txt", "/tmp/a b;c.txt"},
                      UriCase{"file:///home/u/%E6%97%A5%E6%9C%AC.owkpreset", "/home/u/日本.owkpreset"},
                      UriCase{"FILE://localhost/x", "/x"},
                      UriCase{"file://studio/x/y", "/x/y"},
                      UriCase{"file:/single/slash", "/single/slash"},
                      UriCase{"file:///q?x=1#frag", "/q"},
                      UriCase{"file://otherhost/x", nullptr},
                      UriCase{"http://example.com/x", nullptr},
                      UriCase{"file://", nullptr},
                      UriCase{"file:relative", nullptr},
                      UriCase{"file:///bad%2", nullptr},
                      UriCase{"file:///bad%zz", nullptr},
                      UriCase{"file:///nul%00byte", nullptr},
                      UriCase{"file:///tab\there", nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(UriList, KeepsLocalFilesInOrderAndSkipsCommentsAndOthers) {
  // Mixes CRLF, a bare LF and an unterminated last line, and pads one entry with spaces that must
  // be trimmed.
  const std::string body =
      "# dragged from a file manager\r\n"
      "file:///tmp/one.owkpreset\r\n"
      "\r\n"
      "https://example.com/not-a-file\r\n"
      "  file:///tmp/two%20words  \r\n"
      "file://elsewhere/three\n"
      "file:///tmp/last";  // no final line break
  EXPECT_EQ(decodeUriList(body), (std::vector<std::string>{"/tmp/one.owkpreset", "/tmp/two words", "/tmp/last"}));
  EXPECT_TRUE(decodeUriList("").empty());
  EXPECT_TRUE(decodeUriList("#only a comment\r\n").empty());
}

TEST(UriList, EncodingRoundTripsAwkwardPaths) {
  // In /100%/a#b?c the characters %, # and ? must all be escaped, because the decoder cuts a URI
  // at ? or # and rejects a malformed escape.
  for (const std::string path : {"/plain/path", "/with space/and;semi$(x)`y`", "/ünïcode/日本語/😀", "/100%/a#b?c"}) {
    const std::string uri = pathToFileUri(path);
    EXPECT_EQ(uri.find(' '), std::string::npos);
    EXPECT_EQ(fileUriToPath(uri).value_or("<rejected>"), path) << uri;
  }
}

}  // namespace

/*
 * Exercises the window's clipboard against a second X client, the xclip program, in both
 * directions. For outgoing text the window owns the selection and xclip reads it, so the test has
 * to keep pumping events while xclip runs. For incoming text a child xclip owns the selection and
 * the test polls getText until the child has taken over. Other cases cover a requestor that
 * disappears, conversion to Latin-1, loss of ownership and the size cap on reads.
 */
#include <gtest/gtest.h>

#include "child_process.h"
#include "x11_test_support.h"

using namespace vuru_test;

namespace {

bool haveXclip() { return ::system("command -v xclip > /dev/null 2>&1") == 0; }

class ClipboardTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so this one has
    // to notice the absent display itself.
    if (!display_) return;
    if (!haveXclip()) GTEST_SKIP() << "xclip not installed";
    window_ = openWindow(makeParent(10, 10, 100, 100), {100, 100}, 1.0);
    ASSERT_NE(window_, nullptr);
  }

  // Runs xclip to completion while the window keeps answering the server.
  std::string xclipOutput(std::vector<std::string> args) {
    // The fixed part goes in front, so callers pass just the extra options, such as {"-t",
    // "TARGETS"}.
    args.insert(args.begin(), {"xclip", "-selection", "clipboard", "-o"});
    Child c = Child::start(args, "");
    EXPECT_GT(c.pid, 0);
    // The window that answers xclip lives in this process. A plain blocking wait would leave the
    // request unanswered and xclip would never finish.
    EXPECT_TRUE(pump([&] { return c.poll(); }, 5s)) << "xclip did not finish";
    c.poll();
    c.stop();
    return c.output;
  }
};

TEST_F(ClipboardTest, TextSetHereIsReadByAnotherProgram) {
  const std::string text = "<OrrinwakePreset name=\"Plate ✓ 日本語\" data=\"00ff\"/>";
  ASSERT_TRUE(window_->clipboard().setText(text));
  EXPECT_EQ(xclipOutput({}), text);
  EXPECT_EQ(window_->clipboard().getText().value_or("<none>"), text);  // answered locally
  const std::string targets = xclipOutput({"-t", "TARGETS"});
  for (const char* t : {"TARGETS", "UTF8_STRING", "STRING"}) EXPECT_NE(targets.find(t), std::string::npos) << t;
}

TEST_F(ClipboardTest, LargeTextGoesOutInChunks) {
  std::string text;
  // Grows line by line to at least 716,800 bytes. The multibyte characters fall at shifting
  // offsets, so a chunk border inside one must still join up byte for byte.
  for (int i = 0; text.size() < 700 * 1024; ++i) text += "line " + std::to_string(i) + " ✓ 日本語\n";
  ASSERT_TRUE(window_->clipboard().setText(text));
  const std::string got = xclipOutput({});
  EXPECT_EQ(got.size(), text.size());
  // Compared as a bool so that a mismatch does not print two strings of 700 KiB each.
  EXPECT_TRUE(got == text);
}

TEST_F(ClipboardTest, RequestorVanishingMidAnswerDoesNotHurt) {
  ASSERT_TRUE(window_->clipboard().setText("still here"));
  // A requestor that asks and disappears before the answer arrives.
  const ::Window ghost = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
  // The server handles the conversion request before the destroy request, so the window is asked
  // to answer a requestor that no longer exists. XSync makes sure both have been processed before
  // the window gets to run in settle.
  XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False), XInternAtom(display_, "UTF8_STRING", False),
                    XInternAtom(display_, "GHOST", False), ghost, CurrentTime);
  XDestroyWindow(display_, ghost);
  XSync(display_, False);
  settle(200ms);
  EXPECT_EQ(xclipOutput({}), "still here");  // the window carries on serving
}

TEST_F(ClipboardTest, LatinOneRequestorsGetLatinOne) {
  ASSERT_TRUE(window_->clipboard().setText("Caf\xC3\xA9 \xE2\x9C\x93"));  // é and a check mark
  // The two UTF-8 bytes of é become the single byte E9. The check mark has no Latin-1 code, so its
  // three bytes become one question mark.
  EXPECT_EQ(xclipOutput({"-t", "STRING"}), "Caf\xE9 ?");
}

TEST_F(ClipboardTest, TextSetByAnotherProgramIsReadHere) {
  const std::string text = "from xclip: Frühling ❄ 春";
  // With -quiet xclip stays in the foreground, so the child process itself holds the selection and
  // stopping it gives the selection up.
  Child owner = Child::start({"xclip", "-selection", "clipboard", "-i", "-quiet"}, text);
  ASSERT_GT(owner.pid, 0);
  std::optional<std::string> got;
  // xclip needs a moment to take ownership, and reads before that return nothing or older text.
  // Each try waits up to 300 ms, and the pump retries for up to 5 s.
  pump([&] {
    got = window_->clipboard().getText(std::chrono::milliseconds(300));
    return got && *got == text;
  }, 5s);
  owner.stop();
  EXPECT_EQ(got.value_or("<none>"), text);
}

TEST_F(ClipboardTest, LosingOwnershipForgetsTheText) {
  ASSERT_TRUE(window_->clipboard().setText("mine"));
  Child owner = Child::start({"xclip", "-selection", "clipboard", "-i", "-quiet"}, "theirs");
  std::optional<std::string> got;
  pump([&] {
    // If the window kept answering from its own copy after losing ownership, this would go on
    // returning "mine".
    got = window_->clipboard().getText(std::chrono::milliseconds(300));
    return got && *got == "theirs";
  }, 5s);
  owner.stop();
  EXPECT_EQ(got.value_or("<none>"), "theirs");
  // With the other owner gone nobody owns the clipboard: an empty answer, quickly.
  settle(100ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(window_->clipboard().getText(std::chrono::milliseconds(300)).has_value());
  // The bound is well above the 300 ms timeout, which leaves room for a slow machine but still
  // catches a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// One read: an xclip owner offers a text of the given size, and accepted says whether getText must
// return it or come back empty.
struct CapCase {
  const char* name;
  std::size_t bytes;
  bool accepted;
};

TEST_F(ClipboardTest, ReadsAreCappedWhateverTheTransfer) {
  // The last size, 4u << 20, is 4,194,304 bytes. It has to stay above kMaxClipboardTextBytes for
  // its expected refusal to hold.
  const CapCase cases[] = {
      {"a preset line", 500, true},
      {"exactly the cap", up::kMaxClipboardTextBytes, true},
      {"one byte over", up::kMaxClipboardTextBytes + 1, false},
      {"chunked transfer", 4u << 20, false},
  };
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  for (const auto& c : cases) {
    const std::string text(c.bytes, 'x');
    // Whoever owns the clipboard now (a program an earlier test left behind)
    // is not the one this case reads from.
    const ::Window before = XGetSelectionOwner(display_, clipboard);
    Child owner = Child::start({"xclip", "-selection", "clipboard", "-i", "-quiet"}, text);
    ASSERT_GT(owner.pid, 0) << c.name;
    // Reading before the new xclip owns the selection would test the previous owner's text, so the
    // owner must be a real window other than the earlier one.
    EXPECT_TRUE(pump([&] {
      const ::Window now = XGetSelectionOwner(display_, clipboard);
      return now != None && now != before;
    }, 5s)) << c.name;
    const std::optional<std::string> got = window_->clipboard().getText(std::chrono::milliseconds(3000));
    EXPECT_EQ(got.has_value(), c.accepted) << c.name << " " << (got ? got->size() : 0);
    if (c.accepted && got) {
      EXPECT_EQ(got->size(), c.bytes) << c.name;
    }
    owner.stop();
    // Waiting for no owner makes the next case start with before equal to None. A new xclip window
    // that happens to reuse the old window id then still counts as a change.
    pump([&] { return XGetSelectionOwner(display_, clipboard) == None; }, 5s);
  }
}

}  // namespace

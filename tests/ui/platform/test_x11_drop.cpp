/*
 * Tests file drops by playing the source side of the XDND protocol against a real window. The
 * fixture owns a source window and the XdndSelection, sends enter, position, leave and drop
 * messages by hand, and records the client messages that come back in replies_. When the window
 * asks for the dropped data, handleSourceEvent serves it from uriList_, which a test must fill
 * before it sends the drop. Parameterized cases cover who accepts or refuses at which stage; the
 * remaining tests cover an abandoned drag, a source that vanishes, the advertised version and a
 * window destroyed by its own drop callback.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include "ui/platform/uri_list.h"
#include "x11_test_support.h"

using namespace vuru_test;

namespace {

constexpr int kParentX = 300, kParentY = 200;
constexpr double kScale = 2.0;

// One drag from start to finish. enterAnswer is returned by both onDragEnter and onDragMove and
// dropAnswer by onDrop; the remaining flags are what the source must see and which callbacks must
// have run.
struct DropCase {
  const char* name;
  std::vector<const char*> types;  // offered by the source, in order
  bool enterAnswer;
  bool dropAnswer;
  bool statusAccepts;
  bool finishedAccepts;
  bool dropCalled;
  bool enterCalled;
};

// The test plays a drag source (a file manager) sending XDND messages by hand.
class XdndDrop : public X11Test, public ::testing::WithParamInterface<DropCase> {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    // At scale 2 the logical size 200 x 150 fills the parent's 400 x 300 pixels.
    window_ = openWindow(makeParent(kParentX, kParentY, 400, 300), {200, 150}, kScale);
    ASSERT_NE(window_, nullptr);
    target_ = static_cast<::Window>(window_->nativeHandle());
    source_ = makeParent(0, 0, 10, 10);
    for (const char* n : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
                          "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list"})
      atom_[n] = XInternAtom(display_, n, False);
    // Owning the selection is what makes the server route the window's request for the dropped
    // data to source_.
    XSetSelectionOwner(display_, atom_["XdndSelection"], source_, CurrentTime);
    onTestEvent_ = [this](XEvent& e) { handleSourceEvent(e); };
  }

  // Plays the source's half of the exchange: it stores messages addressed to source_ and answers
  // selection requests. It compares against the current source_, so a test that replaces the
  // source needs no new handler.
  void handleSourceEvent(XEvent& e) {
    if (e.type == ClientMessage && e.xclient.window == source_) {
      replies_.push_back(e.xclient);
    } else if (e.type == SelectionRequest && e.xselectionrequest.owner == source_) {
      const auto& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // A property of None tells the requestor that the conversion was refused. It stays that way
      // for targets other than text/uri-list.
      reply.xselection.property = None;
      // Counted before the target is checked, so a request for a type that is not served shows up
      // as well.
      ++dataRequests_;
      if (r.target == atom_["text/uri-list"]) {
        // The data must be in the property before the notify event goes out, because the requestor
        // reads it on receiving that event.
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList_.data()), static_cast<int>(uriList_.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }

  // The first data slot of each message carries the source window, which is where the target sends
  // its replies. The other four slots depend on the message type.
  void send(const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target_;
    e.xclient.message_type = atom_[type];
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display_, target_, False, NoEventMask, &e);
    XFlush(display_);
  }

  // Announces the drag with its types. XdndEnter has room for three atoms; a longer list goes into
  // the XdndTypeList property on the source, and the inline slots stay zero.
  void enter(const std::vector<const char*>& types) {
    std::vector<Atom> atoms;
    for (const char* t : types) atoms.push_back(XInternAtom(display_, t, False));
    long inline3[3] = {0, 0, 0};
    const bool list = atoms.size() > 3;
    if (list) {
      // Xlib takes format 32 data as an array of C longs, not of 32-bit integers. Atom is an
      // unsigned long, so the vector can be passed as it is.
      XChangeProperty(display_, source_, atom_["XdndTypeList"], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    } else {
      for (std::size_t i = 0; i < atoms.size(); ++i) inline3[i] = static_cast<long>(atoms[i]);
    }
    // The top byte holds protocol version 5, and bit 0 tells the target to read the type list
    // property.
    send("XdndEnter", (5L << 24) | (list ? 1 : 0), inline3[0], inline3[1], inline3[2]);
  }

  // Takes pixels inside the window and sends root coordinates, x in the upper 16 bits and y in the
  // lower. position(100, 60) packs 400 and 260 into 400 << 16 | 260. Both sums must stay between 0
  // and 65535 or they would run into each other.
  void position(int windowX, int windowY) {
    send("XdndPosition", 0, ((kParentX + windowX) << 16) | (kParentY + windowY), CurrentTime,
         static_cast<long>(atom_["XdndActionCopy"]));
  }

  // Pumps until the nth reply of this type has arrived, counting from 1 since the start of the
  // test, and returns null if it never does. The pointer refers into replies_, so it must not be
  // used after further events have been pumped: a new reply can move the vector's storage.
  const XClientMessageEvent* waitReply(const char* type, std::size_t nth = 1) {
    pump([&] {
      std::size_t n = 0;
      for (const auto& r : replies_) n += r.message_type == atom_[type] ? 1 : 0;
      return n >= nth;
    });
    std::size_t n = 0;
    for (const auto& r : replies_)
      if (r.message_type == atom_[type] && ++n == nth) return &r;
    return nullptr;
  }

  ::Window target_ = None, source_ = None;
  // Filled in SetUp. operator[] yields None for a name that was not interned there, so a new
  // message type has to be added to that list first.
  std::map<std::string, Atom> atom_;
  std::vector<XClientMessageEvent> replies_;
  std::string uriList_;
  int dataRequests_ = 0;
};

TEST_P(XdndDrop, AnswersAndDeliversDecodedPaths) {
  const auto& c = GetParam();
  std::vector<up::Point> enters, moves;
  std::vector<std::vector<std::string>> drops;
  int leaves = 0;
  up::FileDropCallbacks cb;
  cb.onDragEnter = [&](up::Point p) {
    enters.push_back(p);
    return c.enterAnswer;
  };
  cb.onDragMove = [&](up::Point p) {
    moves.push_back(p);
    return c.enterAnswer;
  };
  cb.onDragLeave = [&] { ++leaves; };
  cb.onDrop = [&](const std::vector<std::string>& paths, up::Point) {
    drops.push_back(paths);
    return c.dropAnswer;
  };
  window_->setFileDropCallbacks(cb);
  // Besides the two files the list holds a comment and a web address, which must not reach onDrop.
  // The names contain a space, a semicolon, a dollar sign and Japanese text to exercise the
  // decoding.
  uriList_ = "# two presets\r\n" + up::pathToFileUri("/tmp/vuru drop/a b;$x.owkpreset") + "\r\n" +
             up::pathToFileUri("/tmp/日本/プリセット.owkpreset") + "\r\nhttps://example.com/skipped\r\n";

  enter(c.types);
  position(100, 60);
  const auto* status = waitReply("XdndStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(static_cast<::Window>(status->data.l[0]), target_);
  // Bit 0 of the second slot is the target's acceptance, and the last slot names the action, which
  // must be None on refusal.
  EXPECT_EQ((status->data.l[1] & 1) != 0, c.statusAccepts);
  EXPECT_EQ(static_cast<Atom>(status->data.l[4]), c.statusAccepts ? atom_["XdndActionCopy"] : None);
  // The first position triggers onDragEnter and this second one onDragMove. Waiting for the second
  // status keeps the drop from being sent before the move has been answered.
  position(140, 80);
  ASSERT_NE(waitReply("XdndStatus", 2), nullptr);

  send("XdndDrop", 0, CurrentTime, 0, 0);
  const auto* finished = waitReply("XdndFinished");
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ((finished->data.l[1] & 1) != 0, c.finishedAccepts);
  EXPECT_EQ(static_cast<Atom>(finished->data.l[2]), c.finishedAccepts ? atom_["XdndActionCopy"] : None);

  if (c.enterCalled) {
    ASSERT_EQ(enters.size(), 1u);
    // 100 and 60 pixels at scale 2 give 50 and 30 logical units; the move to 140 gives 70.
    EXPECT_NEAR(enters[0].x, 100 / kScale, 1e-9);  // logical units
    EXPECT_NEAR(enters[0].y, 60 / kScale, 1e-9);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].x, 140 / kScale, 1e-9);
  } else {
    EXPECT_TRUE(enters.empty());  // nothing a drop could use
  }
  if (c.dropCalled) {
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"/tmp/vuru drop/a b;$x.owkpreset", "/tmp/日本/プリセット.owkpreset"}));
    EXPECT_EQ(dataRequests_, 1);
  } else {
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(dataRequests_, 0);  // a refused drop never asks for the data
  }
}

// refusedAtEnter would accept the drop itself, so a missing onDrop can come only from the earlier
// refusal. longTypeList puts text/uri-list fifth, beyond the three inline slots, so it is found
// only through the property.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdndDrop,
    ::testing::Values(
        DropCase{"accepted", {"text/uri-list", "text/plain"}, true, true, true, true, true, true},
        DropCase{"refusedAtDrop", {"text/uri-list"}, true, false, true, false, true, true},
        DropCase{"refusedAtEnter", {"text/uri-list"}, false, true, false, false, false, true},
        DropCase{"noFiles", {"text/plain", "UTF8_STRING"}, true, true, false, false, false, false},
        DropCase{"longTypeList",
                 {"text/plain", "UTF8_STRING", "text/x-moz-url", "application/x-kde-cutselection", "text/uri-list"},
                 true, true, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// TEST_F gives this fixture no parameter, so neither SetUp nor the helpers may call GetParam.
TEST_F(XdndDrop, LeavingEndsTheDragWithoutADrop) {
  int leaves = 0, dropsSeen = 0;
  up::FileDropCallbacks cb;
  cb.onDragLeave = [&] { ++leaves; };
  cb.onDrop = [&](const std::vector<std::string>&, up::Point) { return ++dropsSeen > 0; };
  window_->setFileDropCallbacks(cb);
  enter({"text/uri-list"});
  position(10, 10);
  ASSERT_NE(waitReply("XdndStatus"), nullptr);
  EXPECT_NE(waitReply("XdndStatus")->data.l[1] & 1, 0);  // empty onDragEnter accepts
  send("XdndLeave", 0, 0, 0, 0);
  ASSERT_TRUE(pump([&] { return leaves == 1; }));
  // A drop after the leave belongs to no drag and is ignored.
  send("XdndDrop", 0, CurrentTime, 0, 0);
  // A reply that must not come cannot be waited for, so the test lets a fixed time pass and then
  // checks that nothing happened.
  settle(100ms);
  EXPECT_EQ(dropsSeen, 0);
  for (const auto& r : replies_) EXPECT_NE(r.message_type, atom_["XdndFinished"]);
}

TEST_F(XdndDrop, SourceVanishingMidDragDoesNotHurt) {
  int drops = 0;
  up::FileDropCallbacks cb;
  cb.onDrop = [&](const std::vector<std::string>&, up::Point) { return ++drops > 0; };
  window_->setFileDropCallbacks(cb);
  enter({"text/uri-list"});
  position(10, 10);
  XDestroyWindow(display_, source_);  // before the window answers
  // The id is no longer valid, so it is taken out of the fixture's created_ list.
  std::erase(created_, source_);
  XSync(display_, False);
  settle(200ms);
  // A new drag from a new source works as usual.
  source_ = makeParent(0, 0, 10, 10);
  // Ownership of the selection ended when the old source window was destroyed, so the new one has
  // to claim it again.
  XSetSelectionOwner(display_, atom_["XdndSelection"], source_, CurrentTime);
  uriList_ = up::pathToFileUri("/tmp/after.owkpreset") + "\r\n";
  enter({"text/uri-list"});
  position(12, 12);
  ASSERT_NE(waitReply("XdndStatus"), nullptr);
  send("XdndDrop", 0, CurrentTime, 0, 0);
  ASSERT_NE(waitReply("XdndFinished"), nullptr);
  EXPECT_EQ(drops, 1);
}

TEST_F(XdndDrop, WindowAdvertisesVersionFive) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display_, target_, XInternAtom(display_, "XdndAware", False), 0, 1, False, XA_ATOM,
                               &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(count, 1u);
  // Xlib returns format 32 data as C longs, hence the cast to long even where a long has 64 bits.
  EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
  XFree(data);
}

}  // namespace

namespace {

TEST_F(XdndDrop, DropCallbackMayDestroyTheWindow) {
  bool dropped = false;
  up::FileDropCallbacks cb;
  // The callback goes on using paths and its captures after the window is gone. Whoever calls it
  // must keep the callback and the list alive until it returns, and must not touch the window
  // afterwards.
  cb.onDrop = [&](const std::vector<std::string>& paths, up::Point) {
    window_.reset();  // e.g. the editor closes after loading a dropped preset
    dropped = !paths.empty();
    return true;
  };
  window_->setFileDropCallbacks(cb);
  uriList_ = up::pathToFileUri("/tmp/x.owkpreset") + "\r\n";
  enter({"text/uri-list"});
  position(20, 20);
  ASSERT_NE(waitReply("XdndStatus"), nullptr);
  send("XdndDrop", 0, CurrentTime, 0, 0);
  // Waits for the callback itself rather than for XdndFinished, since the window that would send
  // the reply is destroyed on the way.
  ASSERT_TRUE(pump([&] { return dropped; }));
  settle();
  EXPECT_EQ(window_, nullptr);
}

}  // namespace

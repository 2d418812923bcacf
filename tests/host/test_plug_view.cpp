// The editor view as any host sees it: names, platform types, the size rule
// and the refusals, through IPlugView only.
#include <gtest/gtest.h>

#include "plug_view_test_host.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/host/vst3_test_host.h"

using namespace Steinberg;

// Only asked for here: the module never offers it.
namespace Steinberg {
// Asks a running instance's controller for editor views and checks them purely through IPlugView:
// creation by name, interface queries, platform types, size fitting and attaching. The fixture
// hands each test a fresh view. Every attach attempt here is one that must be refused, so no real
// window is needed. The definition below gives the content-scale interface id its storage, which
// the query test needs to link.
DEF_CLASS_IID(IPlugViewContentScaleSupport)
}

namespace {

class PlugView : public ::testing::Test {
 protected:
  // The instance must be started before a view is requested. A failed ASSERT here skips the test
  // body but still runs TearDown, hence the null check there.
  void SetUp() override {
    instance_.start();
    view_ = instance_.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view_, nullptr);
  }
  // The view goes first; instance_ is a member and is destroyed after this returns.
  void TearDown() override {
    if (view_) view_->release();
  }
  vst3_test::Instance instance_;
  IPlugView* view_ = nullptr;
};

TEST_F(PlugView, OnlyTheEditorNameOrNoNameGivesAView) {
  // The cast gives both list elements one type, as nullptr and a string literal would not deduce
  // together.
  for (FIDString name : {static_cast<FIDString>(nullptr), "editor"}) {
    IPlugView* v = instance_.controller->createView(name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->release(), 0u);  // handed over with one reference
  }
  // The name must match exactly: case and a trailing space count, and an empty name is not the
  // same as none.
  for (FIDString name : {"Editor", "", "editor ", "generic"}) EXPECT_EQ(instance_.controller->createView(name), nullptr);
}

TEST_F(PlugView, OffersOnlyTheViewInterface) {
  void* out = nullptr;
  EXPECT_EQ(view_->queryInterface(IPlugView::iid, &out), kResultOk);
  // A successful query adds a reference, which is given back here while view_ keeps its own.
  static_cast<IPlugView*>(out)->release();
  EXPECT_EQ(view_->queryInterface(IPlugViewContentScaleSupport::iid, &out), kNoInterface);
  // out still held the pointer from the first query, so null shows that a refusal clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(view_->queryInterface(IPlugView::iid, nullptr), kInvalidArgument);
}

TEST_F(PlugView, SupportsTheX11EmbeddingOnly) {
  EXPECT_EQ(view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (FIDString type : {kPlatformTypeNSView, kPlatformTypeHWND, kPlatformTypeUIView, "XcbWindow", ""}) {
    EXPECT_EQ(view_->isPlatformTypeSupported(type), kResultFalse) << type;
  }
  EXPECT_EQ(view_->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(view_->canResize(), kResultTrue);
}

struct ConstraintCase {
  // Also becomes the test's name suffix, so it may hold only letters, digits and underscores.
  const char* name;
  ViewRect given, want;
};

class SizeConstraint : public PlugView, public ::testing::WithParamInterface<ConstraintCase> {};

// The expected sizes follow the mean of width / 1080 and height / 720, held between 0.75 and 2.
// For 1000 x 1000 that is (0.926 + 1.389) / 2 = 1.157, giving 1250 x 833.
TEST_P(SizeConstraint, FitsOneScaleAndKeepsTheOrigin) {
  ViewRect r = GetParam().given;
  ASSERT_EQ(view_->checkSizeConstraint(&r), kResultOk);
  const ViewRect& w = GetParam().want;
  EXPECT_EQ(r.left, w.left);
  EXPECT_EQ(r.top, w.top);
  EXPECT_EQ(r.right, w.right);
  EXPECT_EQ(r.bottom, w.bottom);
  // Rounding must not make the size creep: 1250 x 833 has a mean scale of 1.1572, which gives
  // 1249.75 x 833.17 and rounds to the same pair.
  ViewRect again = r;  // a host re-checking the answer gets the same answer
  view_->checkSizeConstraint(&again);
  EXPECT_EQ(again.getWidth(), r.getWidth());
  EXPECT_EQ(again.getHeight(), r.getHeight());
}

// The inverted rectangle has negative extents, so it gets the smallest size, 810 x 540, added to
// its own origin: 500 + 810 = 1310 and 500 + 540 = 1040.
INSTANTIATE_TEST_SUITE_P(Cases, SizeConstraint,
                         ::testing::Values(ConstraintCase{"square", {0, 0, 1000, 1000}, {0, 0, 1250, 833}},
                                           ConstraintCase{"offsetOrigin", {40, 30, 1120, 750}, {40, 30, 1120, 750}},
                                           ConstraintCase{"tiny", {0, 0, 100, 100}, {0, 0, 810, 540}},
                                           ConstraintCase{"huge", {0, 0, 5000, 5000}, {0, 0, 2160, 1440}},
                                           ConstraintCase{"inverted", {500, 500, 0, 0}, {500, 500, 1310, 1040}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A size that does not fit is accepted and corrected, not refused: 1400 x 700 has scales 1.296 and
// 0.972, whose mean of 1.134 gives 1225 x 817.
TEST_F(PlugView, OnSizeStoresTheFittedSize) {
  for (auto [w, h, fw, fh] : {std::tuple{100, 100, 810, 540}, std::tuple{5000, 5000, 2160, 1440},
                              std::tuple{1350, 900, 1350, 900}, std::tuple{1400, 700, 1225, 817}}) {
    ViewRect r(0, 0, w, h);
    ASSERT_EQ(view_->onSize(&r), kResultOk);
    ViewRect got;
    ASSERT_EQ(view_->getSize(&got), kResultOk);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.getWidth(), fw) << w << "x" << h;
    EXPECT_EQ(got.getHeight(), fh) << w << "x" << h;
  }
}

TEST_F(PlugView, NullArgumentsAreRefused) {
  EXPECT_EQ(view_->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view_->onSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view_->checkSizeConstraint(nullptr), kInvalidArgument);
  EXPECT_EQ(view_->onWheel(1.0f), kResultFalse);
  // kResultFalse tells the host that the key was not used, so the host may handle it itself.
  EXPECT_EQ(view_->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view_->onKeyUp(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view_->onFocus(true), kResultOk);
  EXPECT_EQ(view_->removed(), kResultOk);  // never attached: nothing to remove
}

TEST_F(PlugView, AttachRefusesOtherPlatformsAndMissingArguments) {
  int parent = 0;  // any non-null pointer: the type is checked first
  EXPECT_EQ(view_->attached(&parent, kPlatformTypeNSView), kInvalidArgument);
  EXPECT_EQ(view_->attached(&parent, kPlatformTypeHWND), kInvalidArgument);
  EXPECT_EQ(view_->attached(&parent, nullptr), kInvalidArgument);
  EXPECT_EQ(view_->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
}

TEST_F(PlugView, WithoutTheHostsRunLoopThereIsNoEditor) {
  // An X11 window id travels as the pointer's value, so an invented number can serve as the
  // parent.
  void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234));
  EXPECT_EQ(view_->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);  // no frame at all
  varnholt::ui::platform::EventLoop loop;
  vst3_test::FakePlugFrame frame(loop);
  frame.offerRunLoop = false;
  ASSERT_EQ(view_->setFrame(&frame), kResultOk);
  // The arguments are valid this time, so the answer is kResultFalse and not kInvalidArgument.
  EXPECT_EQ(view_->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(frame.handlerCount(), 0u);
  EXPECT_EQ(frame.refCount(), 1u);  // no reference kept
  // The frame is a local and is gone before TearDown releases the view, so the view must let go of
  // it here.
  view_->setFrame(nullptr);
}

}  // namespace

// The plug view's own callbacks and size negotiation, on a component built
// in this program (linked, not loaded) so the editor's callback record can be
// driven directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"
#include "host/varnholt_vst3_plug_view.h"
#include "plugin/parameter_table.h"
#include "presets/user_presets.h"
#include "ui/editor/layout.h"
#include "ui/editor/root_view.h"
#include "plug_view_test_host.h"
#include "tools/vuru/vst3_host_objects.h"

using namespace Steinberg;
using varnholt::host::VarnholtVst3Component;
using varnholt::host::VarnholtVst3PlugView;

namespace {

// Drives the callbacks that the plug view gives its editor and watches what reaches the host.
// Edits, preset loads and syncs change the component's values, and a recording handler collects
// the resulting edit calls and restart requests. A restart is expected only when the reported
// latency has changed, which depends on both the zero-latency switch and the sample rate, so tests
// about latency set the rate first. The later tests negotiate the view's size with a fake frame
// that can accept, refuse or call back during a resize.
constexpr unsigned kZeroLatency = 13;

class PlugViewCallbacks : public ::testing::Test {
 protected:
  // The component starts with the one reference that TearDown gives up. The handler is connected
  // after initialize, so the recordings start from there.
  void SetUp() override {
    component_ = new VarnholtVst3Component();
    ASSERT_EQ(component_->initialize(nullptr), kResultOk);
    component_->setComponentHandler(&handler_);
  }
  // The view goes before the component that made it, and the handler is disconnected before the
  // component shuts down.
  void TearDown() override {
    if (view_) view_->release();
    component_->setComponentHandler(nullptr);
    component_->terminate();
    component_->release();
  }
  // The ASSERT leaves only this helper, not the calling test.
  void setRate(double rate) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, rate};
    ASSERT_EQ(component_->setupProcessing(setup), kResultOk);
  }
  // Call it once per test: view_ holds the single reference that TearDown releases, and a second
  // call would overwrite it. The downcast to the concrete class gives access to
  // makeEditorCallbacks().
  VarnholtVst3PlugView* makeView() {
    view_ = static_cast<VarnholtVst3PlugView*>(component_->createView("editor"));
    EXPECT_NE(view_, nullptr);
    return view_;
  }
  // Counts value changes ('p') for one id and leaves out the begin ('b') and end ('e') marks of a
  // gesture.
  std::size_t performsOf(Vst::ParamID id) const {
    std::size_t n = 0;
    for (const auto& e : handler_.edits) n += e.kind == 'p' && e.id == id ? 1 : 0;
    return n;
  }

  vuru::ComponentHandler handler_;
  VarnholtVst3Component* component_ = nullptr;
  VarnholtVst3PlugView* view_ = nullptr;
};

TEST_F(PlugViewCallbacks, ZeroLatencyFromTheEditorRestartsOnceWhenTheLatencyChanges) {
  setRate(48000);
  ASSERT_GT(component_->getLatencySamples(), 0u);
  auto cb = makeView()->makeEditorCallbacks();
  cb.beginEdit(kZeroLatency);
  cb.setPlainParam(kZeroLatency, 1.0);
  cb.endEdit(kZeroLatency);
  EXPECT_EQ(component_->getLatencySamples(), 0u);
  // Comparing the whole list checks both the reason and that the complete gesture caused just one
  // restart.
  EXPECT_EQ(handler_.restarts, std::vector<int32>{Vst::kLatencyChanged});
  cb.setPlainParam(kZeroLatency, 1.0);  // no change: no restart
  EXPECT_EQ(handler_.restarts.size(), 1u);
}

// At 192000 the latency is 0 with the switch off, so turning it on and off again gives the host
// nothing new.
TEST_F(PlugViewCallbacks, AboveTheOversampledRatesZeroLatencyChangesNothingToRestart) {
  setRate(192000);
  ASSERT_EQ(component_->getLatencySamples(), 0u);
  auto cb = makeView()->makeEditorCallbacks();
  cb.setPlainParam(kZeroLatency, 1.0);
  cb.setPlainParam(kZeroLatency, 0.0);
  EXPECT_TRUE(handler_.restarts.empty());
}

// Whole-record loads change Zero-Latency Live behind the host's back; each
// ends with the sync, which must tell the host of the new latency once.
struct RecordLoadCase {
  const char* name;
  // A plain function pointer; the lambdas in the case list capture nothing and therefore convert
  // to it.
  void (*load)(varnholt::plugin::VarnholtPluginInstance&);
};

class WholeRecordLoad : public PlugViewCallbacks, public ::testing::WithParamInterface<RecordLoadCase> {};

TEST_P(WholeRecordLoad, RestartsExactlyOnceAfterAZeroLatencyToggle) {
  setRate(48000);
  auto cb = makeView()->makeEditorCallbacks();
  auto& instance = component_->instance();
  // A/B: slot B keeps Zero-Latency Live off while A gets it.
  instance.toggleABSlot();
  // The second toggle returns to slot A, so the edit below lands there and B keeps the switch off.
  instance.toggleABSlot();
  cb.beginEdit(kZeroLatency);
  cb.setPlainParam(kZeroLatency, 1.0);
  cb.endEdit(kZeroLatency);
  ASSERT_EQ(handler_.restarts.size(), 1u);
  const uint32 before = component_->getLatencySamples();
  GetParam().load(instance);
  // The restart counts below mean something only if the load really moved the latency.
  ASSERT_NE(component_->getLatencySamples(), before) << "the load did not change the latency";
  cb.syncAllParamsToHost();
  // One restart came from the edit and one from the sync, which found a latency other than the one
  // last reported.
  EXPECT_EQ(handler_.restarts, (std::vector<int32>{Vst::kLatencyChanged, Vst::kLatencyChanged}));
  EXPECT_EQ(performsOf(kZeroLatency), 2u);  // the edit and the sync
  // The latency has been reported by now, so a repeated sync must not restart the host again.
  cb.syncAllParamsToHost();
  EXPECT_EQ(handler_.restarts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, WholeRecordLoad,
    ::testing::Values(RecordLoadCase{"undo", [](auto& i) { ASSERT_TRUE(i.undo()); }},
                      RecordLoadCase{"abSwitch", [](auto& i) { i.toggleABSlot(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugViewCallbacks, UndoAndRedoOfAZeroLatencyToggleEachRestartOnce) {
  setRate(48000);
  auto cb = makeView()->makeEditorCallbacks();
  auto& instance = component_->instance();
  cb.beginEdit(kZeroLatency);
  cb.setPlainParam(kZeroLatency, 1.0);
  cb.endEdit(kZeroLatency);
  ASSERT_TRUE(instance.undo());
  cb.syncAllParamsToHost();
  ASSERT_TRUE(instance.redo());
  cb.syncAllParamsToHost();
  EXPECT_EQ(component_->getLatencySamples(), 0u);
  // One restart each for the edit, the undo and the redo. The parentheses matter: they make three
  // copies of the value, while braces would make a list of two numbers.
  EXPECT_EQ(handler_.restarts, std::vector<int32>(3, Vst::kLatencyChanged));
}

// The preset browser loads whole records too: a user preset saved with
// Zero-Latency Live on, and Revert back to the sound from before browsing.
TEST_F(PlugViewCallbacks, BrowserLoadsAndRevertEachRestartOnce) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array. The data and
  // home directories are pointed below it before a preset is saved, which keeps the user's own
  // presets out of the test.
  char pattern[] = "/tmp/vuru_plug_view_home_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path home = pattern;
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("HOME", (home / "home").c_str(), 1);
  setRate(48000);
  auto& instance = component_->instance();
  // The switch is on only while the preset is saved and is turned off again afterwards, so loading
  // the preset has to change the latency.
  instance.storePlainValue(kZeroLatency, 1.0);
  ASSERT_TRUE(varnholt::plugin::saveUserPreset(instance, "Live"));
  instance.storePlainValue(kZeroLatency, 0.0);
  auto cb = makeView()->makeEditorCallbacks();
  cb.setPlainParam(kZeroLatency, 0.0);  // the host hears of the current latency
  ASSERT_GT(component_->getLatencySamples(), 0u);
  // Baseline for the exact lists below: setting the switch to the value it already had caused no
  // restart.
  ASSERT_TRUE(handler_.restarts.empty());

  {
    varnholt::ui::RootView root(cb, 1.0f);
    root.showBrowser(false);
    auto& browser = root.presetBrowserView();
    ASSERT_EQ(browser.model().entries().at(0).displayName, "Live");  // user files come first
    const auto cell = browser.model().cellRect(0);
    varnholt::ui::platform::PointerEvent press;
    press.kind = varnholt::ui::platform::PointerEventKind::Down;
    press.button = varnholt::ui::platform::MouseButton::Left;
    press.clickCount = 1;
    // The cell's rectangle is relative to the browser, so the browser's origin is added. The extra
    // 120 and 17 move the press from the cell's corner to its inside.
    press.position = {varnholt::ui::layout::kBrowser.x + cell.x + 120, varnholt::ui::layout::kBrowser.y + cell.y + 17};
    root.handlePointer(press);
    EXPECT_EQ(component_->getLatencySamples(), 0u);
    // The click alone must bring about the restart; the test makes no sync call of its own.
    EXPECT_EQ(handler_.restarts, std::vector<int32>{Vst::kLatencyChanged});
    // Loading it again changes nothing the host must hear of.
    root.handlePointer(press);
    EXPECT_EQ(handler_.restarts.size(), 1u);

    press.position = {varnholt::ui::layout::kBrowser.x + 440, varnholt::ui::layout::kBrowser.y + 28};  // Revert
    root.handlePointer(press);
    EXPECT_GT(component_->getLatencySamples(), 0u);
    EXPECT_EQ(handler_.restarts, (std::vector<int32>{Vst::kLatencyChanged, Vst::kLatencyChanged}));
  }
  std::error_code ec;
  // The error_code form does not throw, so trouble during the clean-up cannot fail the test.
  std::filesystem::remove_all(home, ec);
}

TEST_F(PlugViewCallbacks, FactoryPresetLoadSetsTheProgramAndRestartsOnlyOnChange) {
  setRate(48000);
  auto cb = makeView()->makeEditorCallbacks();
  cb.loadPreset(5);
  EXPECT_EQ(component_->instance().activeFactoryPreset.load(), 5);
  // The program parameter follows the load, with program 5 of 0..71 at 5 / 71.
  EXPECT_DOUBLE_EQ(component_->getParamNormalized(varnholt::host::kProgramChangeId), 5.0 / 71.0);
  EXPECT_EQ(performsOf(0), 1u);  // the whole sound reached the host
  // Whether preset 5 changes the latency is left open, so later counts are taken relative to this
  // one.
  const std::size_t restartsWithoutChange = handler_.restarts.size();
  cb.setPlainParam(kZeroLatency, 1.0);
  ASSERT_EQ(handler_.restarts.size(), restartsWithoutChange + 1);
  const uint32 before = component_->getLatencySamples();
  cb.loadPreset(99);  // clamped to the last program
  EXPECT_EQ(component_->instance().activeFactoryPreset.load(), 71);
  // Works with either outcome: one more restart is due only if the last program's load moved the
  // latency.
  const std::size_t want = restartsWithoutChange + 1 + (component_->getLatencySamples() != before ? 1 : 0);
  EXPECT_EQ(handler_.restarts.size(), want);
}

TEST_F(PlugViewCallbacks, IdsBeyondTheTableNeverReachTheHostOrThePrograms) {
  component_->instance().loadPreset(7, false);
  component_->applyProgramChange(7.0 / 71.0);
  auto cb = makeView()->makeEditorCallbacks();
  // 30 is the first id past the parameter table, 1000 is the program parameter and the last is the
  // largest 32-bit value. Had the value 0.0 reached the program parameter, it would have selected
  // program 0, so the 7 set beforehand reveals it.
  for (unsigned id : {30u, 999u, 1000u, 0xFFFFFFFFu}) cb.setPlainParam(id, 0.0);
  EXPECT_EQ(component_->instance().activeFactoryPreset.load(), 7);
  EXPECT_DOUBLE_EQ(component_->getParamNormalized(varnholt::host::kProgramChangeId), 7.0 / 71.0);
  EXPECT_TRUE(handler_.edits.empty());
}

TEST_F(PlugViewCallbacks, EditGesturesReachTheHostWithNormalizedValues) {
  auto cb = makeView()->makeEditorCallbacks();
  cb.beginEdit(2);
  cb.setPlainParam(2, 9.0);
  cb.endEdit(2);
  ASSERT_EQ(handler_.edits.size(), 3u);
  EXPECT_EQ(handler_.edits[0].kind, 'b');
  EXPECT_EQ(handler_.edits[1].kind, 'p');
  EXPECT_DOUBLE_EQ(handler_.edits[1].value, varnholt::plugin::plainToNormalized(2, 9.0));
  EXPECT_EQ(handler_.edits[2].kind, 'e');
  // The stored value is the one converted back from what the host was sent, so plug-in and host
  // hold the same setting even if the round trip moves 9.0 slightly.
  EXPECT_DOUBLE_EQ(component_->instance().getPlainParam(2), varnholt::plugin::normalizedToPlain(2, handler_.edits[1].value));
  EXPECT_TRUE(component_->instance().canUndo());  // the gesture's undo step
}

// ---- size negotiation

TEST_F(PlugViewCallbacks, FirstSizeFollowsTheStoredScale) {
  // The base size is 1080 x 720, so 1.25 gives 1350 x 900. A stored scale that is not a number
  // counts as 1, and 0.5 is raised to the lower limit of 0.75.
  for (auto [stored, w, h] : {std::tuple{1.25f, 1350, 900}, std::tuple{NAN, 1080, 720}, std::tuple{0.5f, 810, 540},
                              std::tuple{2.0f, 2160, 1440}}) {
    // Must be set before the view is created, since the stored scale decides its first size.
    component_->instance().uiScale = stored;
    IPlugView* view = component_->createView(nullptr);
    ASSERT_NE(view, nullptr);
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), w) << stored;
    EXPECT_EQ(r.getHeight(), h) << stored;
    view->release();
  }
}

// The new size counts only once the host agrees: after a refusal the view still reports 1080 x
// 720, and the same request succeeds when the frame says yes.
TEST_F(PlugViewCallbacks, RefusedResizeKeepsTheOldSize) {
  varnholt::ui::platform::EventLoop loop;
  vst3_test::FakePlugFrame frame(loop);
  frame.answer = kResultFalse;
  makeView()->setFrame(&frame);
  auto cb = view_->makeEditorCallbacks();
  cb.requestHostResize(1350, 900, 1.25f);
  ASSERT_EQ(frame.requests.size(), 1u);
  EXPECT_EQ(frame.requests[0].getWidth(), 1350);
  ViewRect r;
  view_->getSize(&r);
  EXPECT_EQ(r.getWidth(), 1080);
  EXPECT_EQ(r.getHeight(), 720);
  frame.answer = kResultTrue;
  cb.requestHostResize(1350, 900, 1.25f);
  view_->getSize(&r);
  EXPECT_EQ(r.getWidth(), 1350);
  EXPECT_EQ(r.getHeight(), 900);
  // Detaches the local frame before it is destroyed; the view lives on until TearDown.
  view_->setFrame(nullptr);
}

TEST_F(PlugViewCallbacks, ResizeRequestsFromInsideTheHostsResizeAreDropped) {
  varnholt::ui::platform::EventLoop loop;
  vst3_test::FakePlugFrame frame(loop);
  makeView()->setFrame(&frame);
  auto cb = view_->makeEditorCallbacks();
  // Runs while the frame is still handling the outer request. The inner one must not reach the
  // frame, so one request is recorded and the width stays at 1080 * 1.5 = 1620.
  frame.duringResize = [&](IPlugView*, ViewRect*) { cb.requestHostResize(2160, 1440, 2.0f); };
  cb.requestHostResize(1620, 1080, 1.5f);
  EXPECT_EQ(frame.requests.size(), 1u);
  ViewRect r;
  view_->getSize(&r);
  EXPECT_EQ(r.getWidth(), 1620);
  // Without this the next request would trigger a nested one again.
  frame.duringResize = nullptr;
  cb.requestHostResize(810, 540, 0.75f);  // the guard is cleared afterwards
  EXPECT_EQ(frame.requests.size(), 2u);
  view_->setFrame(nullptr);
}

}  // namespace

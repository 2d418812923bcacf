// The active preset's name, modified mark and favourite star after what a host
// does: program changes after a user preset, and reopened projects.
#include <gtest/gtest.h>

#include <memory>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"
#include "presets/active_preset_name.h"
#include "presets/factory_presets.h"
#include "presets/user_presets.h"
#include "tests/presets/user_preset_home.h"
#include "tools/vuru/vst3_host_objects.h"

using namespace Steinberg;
using varnholt::host::kProgramChangeId;
using varnholt::host::VarnholtVst3Component;
using varnholt::plugin::activePresetDisplayName;
using varnholt::plugin::getFactoryPresets;
using varnholt::plugin::testing::UserPresetHome;

namespace {

constexpr Vst::ParamID kReverbDecay = 5;
constexpr Vst::ParamID kMix = 11;
constexpr Vst::ParamID kZeroLatency = 13;

// Ends a component in the order VST3 asks for: terminate answers the initialize in makeComponent,
// and release then drops the reference held since construction.
struct ComponentDeleter {
  void operator()(VarnholtVst3Component* c) const {
    c->terminate();
    c->release();
  }
};
using Component = std::unique_ptr<VarnholtVst3Component, ComponentDeleter>;

Component makeComponent() {
  Component c(new VarnholtVst3Component());
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(c->initialize(nullptr), kResultOk);
  return c;
}

std::string factoryName(int index) { return getFactoryPresets()[static_cast<std::size_t>(index)].name; }

double normalizedOf(VarnholtVst3Component& c, Vst::ParamID id, double plain) {
  return c.plainParamToNormalized(id, plain);
}

std::vector<std::uint8_t> stateOf(VarnholtVst3Component& c) {
  vuru::MemoryStream stream;
  EXPECT_EQ(c.getState(&stream), kResultOk);
  return stream.bytes();
}

// A failing ASSERT here leaves only this helper; the calling test records the failure and goes on.
void setStateOf(VarnholtVst3Component& c, const std::vector<std::uint8_t>& blob) {
  vuru::MemoryStream stream(blob);
  ASSERT_EQ(c.setState(&stream), kResultOk);
}

// A program change as the host's audio thread delivers it: a point in process.
void programChangeInProcess(VarnholtVst3Component& c, int index) {
  vuru::ParameterChanges changes;
  // The 72 programs are spread evenly over 0..1, so program i is i / 71: 9 becomes 0.1268 and the
  // last one, 71, becomes 1.0.
  changes.add(kProgramChangeId, 3, index / 71.0);
  float l[16] = {}, r[16] = {};
  float* channels[2] = {l, r};
  Vst::AudioBusBuffers in{}, out{};
  in.numChannels = out.numChannels = 2;
  // Input and output share the same two buffers, so the block is processed in place, starting from
  // silence.
  in.channelBuffers32 = channels;
  out.channelBuffers32 = channels;
  Vst::ProcessData data;
  data.symbolicSampleSize = Vst::kSample32;
  data.numSamples = 16;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  data.inputParameterChanges = &changes;
  ASSERT_EQ(c.process(data), kResultOk);
}

class PresetIdentity : public UserPresetHome {};

}  // namespace

TEST_F(PresetIdentity, HostProgramChangeAfterAUserPresetNamesTheFactoryProgram) {
  // Both ways a host can change the program run through the same checks. The lambda captures
  // nothing, so it converts to the plain function pointer.
  struct Case {
    const char* what;
    void (*change)(VarnholtVst3Component&, int);
  } cases[] = {
      {"setParamNormalized", [](VarnholtVst3Component& c, int i) { c.setParamNormalized(kProgramChangeId, i / 71.0); }},
      {"a point in process", programChangeInProcess},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh component for each way, so the second starts without the first one's active preset.
    Component c = makeComponent();
    auto& instance = c->instance();
    ASSERT_TRUE(saveUserPreset(instance, "Starred Lead"));
    // Toggling only when the star is missing matters on the second pass: the preset is starred by
    // then, and a blind toggle would take the star away.
    if (!instance.isActivePresetFavorited()) instance.toggleActivePresetFavorite();  // the star outlives the instance
    ASSERT_TRUE(instance.isActivePresetFavorited());
    ASSERT_EQ(activePresetDisplayName(instance), "Starred Lead");

    k.change(*c, 9);
    EXPECT_EQ(activePresetDisplayName(instance), factoryName(9));
    EXPECT_FALSE(instance.isActivePresetFavorited()) << "the factory program has no star";
    // The user preset must be gone from the file stem and the revert snapshot too, not just from
    // the displayed name.
    EXPECT_EQ(varnholt::plugin::activeUserPresetStem(instance), "");
    EXPECT_EQ(instance.captureRevertSnapshot().customName, "");

    // Loading the user preset again brings its name and star back.
    ASSERT_TRUE(loadUserPresetFile(instance, presets_ / "Starred_Lead.owkpreset"));
    // The file loaded above carries the preset's name with an underscore for the space, but the
    // display shows the name as it was typed.
    EXPECT_EQ(activePresetDisplayName(instance), "Starred Lead");
    EXPECT_TRUE(instance.isActivePresetFavorited());
  }
}

// A project saved and reopened in a fresh instance shows the preset it names
// unmarked unless its values left that preset.
TEST_F(PresetIdentity, ReopenedProjectIsModifiedOnlyWhenItsValuesLeftThePreset) {
  struct Case {
    const char* what;
    int program;
    Vst::ParamID editedId;  // kNoParamId: no edit after the program change
    double editedPlain;
    bool mixLock;
    bool modified;
  } cases[] = {
      {"the drum room program as loaded", 5, Vst::kNoParamId, 0, false, false},
      {"a program whose decay was changed", 5, kReverbDecay, 9.5, false, true},
      {"Zero-Latency Live switched on, as a program change keeps it", 12, kZeroLatency, 1.0, false, false},
      {"a changed mix under the mix lock", 30, kMix, 3.0, true, false},
      {"a changed mix without the mix lock", 30, kMix, 3.0, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Component saved = makeComponent();
    // The lock is set before the program change and on the saving component only; the test never
    // sets it on the reopened one.
    saved->instance().setMixLock(k.mixLock);
    ASSERT_EQ(saved->setParamNormalized(kProgramChangeId, k.program / 71.0), kResultOk);
    if (k.editedId != Vst::kNoParamId) {
      // The edit comes after the program change, which would otherwise overwrite it with the
      // program's own value.
      ASSERT_EQ(saved->setParamNormalized(k.editedId, normalizedOf(*saved, k.editedId, k.editedPlain)), kResultOk);
    }
    const std::vector<std::uint8_t> blob = stateOf(*saved);

    Component reopened = makeComponent();
    setStateOf(*reopened, blob);
    // The mark is a space and a star after the name. Program 5 with its decay moved to 9.5 must
    // show its factory name followed by that mark.
    const std::string expected = factoryName(k.program) + (k.modified ? " *" : "");
    EXPECT_EQ(activePresetDisplayName(reopened->instance()), expected);
    // Loading the same state twice, as hosts do for both sides, changes nothing.
    ASSERT_EQ(reopened->setComponentState(nullptr), kInvalidArgument);
    // The null call above must be refused and must leave the name alone. This stream is a new one
    // over the same bytes, so reading starts at the beginning.
    vuru::MemoryStream again(blob);
    ASSERT_EQ(reopened->setComponentState(&again), kResultOk);
    EXPECT_EQ(activePresetDisplayName(reopened->instance()), expected);
  }
  // Every factory program saved as loaded reopens unmarked.
  for (int program = 0; program < 72; ++program) {
    // New components for each program, so no values or marks carry over from the one before.
    Component saved = makeComponent();
    ASSERT_EQ(saved->setParamNormalized(kProgramChangeId, program / 71.0), kResultOk);
    Component reopened = makeComponent();
    setStateOf(*reopened, stateOf(*saved));
    EXPECT_EQ(activePresetDisplayName(reopened->instance()), factoryName(program));
  }
}

// With a user preset active, a state the host hands back is compared with that
// preset's file, while the file exists and reads.
TEST_F(PresetIdentity, StateLoadedOverAUserPresetIsComparedWithItsFile) {
  Component c = makeComponent();
  auto& instance = c->instance();
  ASSERT_EQ(c->setParamNormalized(kProgramChangeId, 20 / 71.0), kResultOk);
  // The preset is saved with a decay of 7.0, which differs from the 2.0 set later; the two blobs
  // below therefore stand for values that match the file and values that left it.
  ASSERT_EQ(c->setParamNormalized(kReverbDecay, normalizedOf(*c, kReverbDecay, 7.0)), kResultOk);
  ASSERT_TRUE(saveUserPreset(instance, "Long Tail"));
  // Taken right after saving and before the next edit, so it holds the same values as the file.
  const std::vector<std::uint8_t> asSaved = stateOf(*c);
  ASSERT_EQ(c->setParamNormalized(kReverbDecay, normalizedOf(*c, kReverbDecay, 2.0)), kResultOk);
  const std::vector<std::uint8_t> edited = stateOf(*c);

  struct Case {
    const char* what;
    // Refers to the vectors above without copying them; they live until the end of the test.
    const std::vector<std::uint8_t>& blob;
    bool removeFile;
    const char* shown;
  } cases[] = {
      {"the values of the file", asSaved, false, "Long Tail"},
      {"values that left the file", edited, false, "Long Tail *"},
      {"the values of a file that is gone", asSaved, true, "Long Tail *"},
  };
  // The cases share one component and depend on their order. The first loads a decay of 7.0 over
  // the live 2.0, so the mark has to clear. The last deletes the file, which is not put back, so
  // no case that needs it may follow.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.removeFile) std::filesystem::remove(presets_ / "Long_Tail.owkpreset");
    setStateOf(*c, k.blob);
    // Once the file is gone there is nothing to compare with, and even the values it held are
    // shown as modified.
    EXPECT_EQ(activePresetDisplayName(instance), k.shown);
  }
}

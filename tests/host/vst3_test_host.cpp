/*
 * Loads the plug-in bundle on first use and wraps its interfaces so that tests can create, run and
 * inspect instances. An Instance is built from the first class of the factory and has to be
 * started before audio is processed; its destructor stops it and gives back its references.
 * Buffers keeps input and output samples for both precisions and hands a chosen range of frames to
 * the processor. The remaining helpers read the state as bytes, compute its checksum and compare
 * channels.
 */
#include "tests/host/vst3_test_host.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace Steinberg;

namespace vst3_test {

namespace {

// The static local runs the loader once, on the first call, and keeps the module until the program
// exits. A failed load aborts the whole program, since no instance could be made without it.
vuru::PluginModule& loadedModule() {
  static std::unique_ptr<vuru::PluginModule> module = [] {
    std::string error;
    auto m = vuru::PluginModule::open(VURU_TEST_BUNDLE, error);
    if (!m) {
      std::fprintf(stderr, "cannot load the bundle under test: %s\n", error.c_str());
      std::abort();
    }
    return m;
  }();
  return *module;
}

template <class T>
T* query(FUnknown* object) {
  void* out = nullptr;
  if (object == nullptr || object->queryInterface(T::iid, &out) != kResultOk) return nullptr;
  return static_cast<T*>(out);
}

}  // namespace

IPluginFactory* factory() { return loadedModule().factory(); }

// Looks up class 0 of the factory once and returns the same array afterwards. If the lookup fails,
// the id stays all zero.
TUID& classId() {
  static TUID cid = {};
  static bool found = [] {
    PClassInfo info{};
    if (factory()->getClassInfo(0, &info) != kResultOk) return false;
    std::memcpy(cid, info.cid, sizeof(TUID));
    return true;
  }();
  (void)found;
  return cid;
}

// createInstance and each successful query add one reference, and the destructor releases each of
// them. If creation fails, all four pointers stay null and the test is marked as failed.
Instance::Instance() {
  void* obj = nullptr;
  if (factory()->createInstance(classId(), Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr) {
    ADD_FAILURE() << "createInstance failed";
    return;
  }
  component = static_cast<Vst::IComponent*>(obj);
  processor = query<Vst::IAudioProcessor>(component);
  controller = query<Vst::IEditController>(component);
  units = query<Vst::IUnitInfo>(component);
}

// Stops in the reverse order of start(): processing, activation, then terminate(), and only then
// the references. It also runs for instances that were never started, so the results aren't
// checked.
Instance::~Instance() {
  if (processor) processor->setProcessing(false);
  if (component) component->setActive(false);
  if (component) component->terminate();
  if (units) units->release();
  if (controller) controller->release();
  if (processor) processor->release();
  if (component) component->release();
}

void Instance::start(double sampleRate, int32 sampleSize, int32 maxBlock) {
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  // The fields are filled by position: mode, sample size, largest block, sample rate.
  Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxBlock, sampleRate};
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);
  ASSERT_EQ(processor->setProcessing(true), kResultOk);
}

double Instance::plain(Vst::ParamID id) {
  return controller->normalizedParamToPlain(id, controller->getParamNormalized(id));
}

void Instance::setPlain(Vst::ParamID id, double plain) {
  // Goes through the controller directly, with the plain value converted to the 0 to 1 range
  // first.
  ASSERT_EQ(controller->setParamNormalized(id, controller->plainParamToNormalized(id, plain)), kResultOk);
}

std::string Instance::valueText(Vst::ParamID id) {
  Vst::String128 text{};
  controller->getParamStringByValue(id, controller->getParamNormalized(id), text);
  std::string out;
  // Narrows each UTF-16 unit to one char, which keeps ASCII text intact, and stops at the
  // terminator or after 128 units.
  for (int i = 0; i < 128 && text[i] != 0; ++i) out += static_cast<char>(text[i]);
  return out;
}

Buffers::Buffers(int inChannels, int outChannels, int frameCount, bool isWide)
    : frames(frameCount), wide(isWide) {
  const auto n = static_cast<std::size_t>(frameCount);
  // Both precisions are allocated whatever isWide says, so the fill methods needn't tell them
  // apart.
  in32.assign(static_cast<std::size_t>(inChannels), std::vector<float>(n, 0.f));
  outF.assign(static_cast<std::size_t>(outChannels), std::vector<float>(n, 0.f));
  in64.assign(static_cast<std::size_t>(inChannels), std::vector<double>(n, 0.0));
  outD.assign(static_cast<std::size_t>(outChannels), std::vector<double>(n, 0.0));
  inPtr32.resize(in32.size());
  outPtr32.resize(outF.size());
  inPtr64.resize(in64.size());
  outPtr64.resize(outD.size());
}

void Buffers::fillNoise(std::uint32_t seed, double amplitude) {
  std::uint32_t state = seed;
  for (std::size_t c = 0; c < in32.size(); ++c) {
    for (int i = 0; i < frames; ++i) {
      // A linear congruential generator that wraps at 32 bits. The state runs on from channel to
      // channel, so one seed gives repeatable but different channels.
      state = state * 1664525u + 1013904223u;
      // The upper 24 bits divided by 2^23 give 0 up to just under 2, then -1 up to just under 1.
      // For 12582912 that is 1.5 - 1 = 0.5, or 0.125 at amplitude 0.25.
      const double v = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * amplitude;
      in64[c][static_cast<std::size_t>(i)] = v;
      in32[c][static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
  }
}

void Buffers::fillOutputs(double value) {
  for (auto& ch : outF) std::fill(ch.begin(), ch.end(), static_cast<float>(value));
  for (auto& ch : outD) std::fill(ch.begin(), ch.end(), value);
}

// Sets the pointers anew on each call, so a long run can be processed in pieces. Nothing is
// checked: start + n must not exceed frames.
tresult Buffers::process(Vst::IAudioProcessor* p, int start, int n, Vst::IParameterChanges* changes,
                         Vst::ProcessContext* context) {
  const auto s = static_cast<std::size_t>(start);
  for (std::size_t c = 0; c < in32.size(); ++c) {
    inPtr32[c] = in32[c].data() + s;
    inPtr64[c] = in64[c].data() + s;
  }
  for (std::size_t c = 0; c < outF.size(); ++c) {
    outPtr32[c] = outF[c].data() + s;
    outPtr64[c] = outD[c].data() + s;
  }
  Vst::AudioBusBuffers inBus{};
  Vst::AudioBusBuffers outBus{};
  inBus.numChannels = static_cast<int32>(in32.size());
  outBus.numChannels = static_cast<int32>(outF.size());
  // The two pointer fields share a union, so only the one that matches symbolicSampleSize may be
  // set.
  if (wide) {
    inBus.channelBuffers64 = inPtr64.data();
    outBus.channelBuffers64 = outPtr64.data();
  } else {
    inBus.channelBuffers32 = inPtr32.data();
    outBus.channelBuffers32 = outPtr32.data();
  }
  Vst::ProcessData data;
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = wide ? Vst::kSample64 : Vst::kSample32;
  data.numSamples = n;
  // Without input channels the call offers no input bus at all, rather than a bus of zero
  // channels.
  data.numInputs = in32.empty() ? 0 : 1;
  data.numOutputs = 1;
  data.inputs = in32.empty() ? nullptr : &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes;
  data.processContext = context;
  return p->process(data);
}

float Buffers::out32(int channel, int frame) const {
  return outF[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
}

double Buffers::out64(int channel, int frame) const {
  return outD[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
}

int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int>(i);
  }
  // If one channel is the start of the other, the first frame missing from the shorter one counts
  // as the difference: lengths 4 and 6 give 4.
  return a.size() == b.size() ? -1 : static_cast<int>(n);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones if the lowest bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<std::uint8_t> stateOf(Vst::IComponent* component) {
  vuru::MemoryStream stream;
  // Not an assertion, because the function returns a value; after a failure the bytes written so
  // far are returned.
  EXPECT_EQ(component->getState(&stream), kResultOk);
  return stream.bytes();
}

}  // namespace vst3_test

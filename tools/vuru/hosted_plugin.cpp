/*
 * Hosts one VST 3 audio effect from creating its component and controller to processing blocks and
 * shutting it down. Creation picks the class and joins the two halves; configure then settles the
 * buses, allocates buffers and activates, after which process can run block after block and
 * advance the play position. A parameter change takes two paths: the controller gets it at once,
 * while the processor gets it from pending_ with a later block. stop undoes the activation, and
 * both configure and the destructor begin with it.
 */
#include "tools/vuru/hosted_plugin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/vuru/text_match.h"
#include "tools/vuru/vst3_strings.h"

using namespace Steinberg;

namespace vuru {

namespace {

// The factory's text fields have a fixed size, so the scan stops at max even when no terminator is
// found.
std::string fixedString(const char* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return std::string(s, n);
}

// Gives the 16 id bytes in memory order as 32 upper-case digits. Without the cast to unsigned
// char, a negative char would be widened to eight digits and cut to the wrong two.
std::string hexId(const TUID cid) {
  std::string out;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(cid[i]));
    out += buf;
  }
  return out;
}

// The pointer returned carries a reference that the caller must release. A null object or an
// unsupported interface gives null.
template <class T>
T* queryAs(FUnknown* object) {
  if (object == nullptr) return nullptr;
  void* out = nullptr;
  if (object->queryInterface(T::iid, &out) != kResultOk) return nullptr;
  return static_cast<T*>(out);
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
template <class T>
void releaseAndClear(T*& p) {
  if (p != nullptr) {
    p->release();
    p = nullptr;
  }
}

int channelCount(Vst::SpeakerArrangement arr) {
  int n = 0;
  // Each set bit stands for one speaker, and bits & (bits - 1) clears the lowest one. A stereo
  // arrangement has two bits set, so the loop runs twice and gives 2.
  for (std::uint64_t bits = static_cast<std::uint64_t>(arr); bits != 0; bits &= bits - 1) ++n;
  return n;
}

}  // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::create(PluginModule& module, std::string& error) {
  std::unique_ptr<HostedPlugin> plugin(new HostedPlugin);
  // On failure the half-built object is destroyed here; its destructor checks each interface
  // pointer before using it.
  if (!plugin->instantiate(module, error)) return nullptr;
  return plugin;
}

bool HostedPlugin::instantiate(PluginModule& module, std::string& error) {
  IPluginFactory* factory = module.factory();
  PFactoryInfo finfo{};
  if (factory->getFactoryInfo(&finfo) == kResultOk) {
    factoryInfo_.vendor = fixedString(finfo.vendor, PFactoryInfo::kNameSize);
    factoryInfo_.url = fixedString(finfo.url, PFactoryInfo::kURLSize);
    factoryInfo_.email = fixedString(finfo.email, PFactoryInfo::kEmailSize);
    factoryInfo_.flags = finfo.flags;
  }
  const int32 count = factory->countClasses();
  factoryInfo_.classCount = count;
  IPluginFactory2* factory2 = queryAs<IPluginFactory2>(factory);
  int32 chosen = -1;
  // Stops at the first class in the audio effect category; others, such as controller classes, are
  // passed over.
  for (int32 i = 0; i < count && chosen < 0; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk) continue;
    if (std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) != 0) continue;
    chosen = i;
    classInfo_.name = fixedString(info.name, PClassInfo::kNameSize);
    classInfo_.category = fixedString(info.category, PClassInfo::kCategorySize);
    classInfo_.cardinality = info.cardinality;
    std::memcpy(classInfo_.cid, info.cid, sizeof(TUID));
    classInfo_.cidHex = hexId(info.cid);
    PClassInfo2 info2{};
    // The extended class data is optional: a factory without the second interface still yields a
    // usable class, just without these details.
    if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk) {
      classInfo_.subCategories = fixedString(info2.subCategories, PClassInfo2::kSubCategoriesSize);
      classInfo_.vendor = fixedString(info2.vendor, PClassInfo2::kVendorSize);
      classInfo_.version = fixedString(info2.version, PClassInfo2::kVersionSize);
      classInfo_.sdkVersion = fixedString(info2.sdkVersion, PClassInfo2::kVersionSize);
      classInfo_.classFlags = info2.classFlags;
    }
  }
  // Released before the check below, so the error return drops the reference too.
  releaseAndClear(factory2);
  if (chosen < 0) {
    error = "the module offers no audio effect class: " + module.bundlePath();
    return false;
  }

  void* obj = nullptr;
  if (factory->createInstance(classInfo_.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj) {
    error = "the plug-in refused to create its component: " + classInfo_.name;
    return false;
  }
  // Kept in the member straight away, so that the destructor releases it if a later step fails.
  component_ = static_cast<Vst::IComponent*>(obj);
  if (component_->initialize(&hostApp_) != kResultOk) {
    error = "the plug-in's component failed to initialize: " + classInfo_.name;
    return false;
  }
  processor_ = queryAs<Vst::IAudioProcessor>(component_);
  if (processor_ == nullptr) {
    error = "the plug-in's component is not an audio processor: " + classInfo_.name;
    return false;
  }
  // An effect may implement both halves in one object, so the component is asked first. Otherwise
  // it names the class of its controller, which is created on its own. separateController_
  // remembers which case applies, because state copying and shutdown differ.
  controller_ = queryAs<Vst::IEditController>(component_);
  if (controller_ == nullptr) {
    TUID controllerCid{};
    // obj still points to the component; clearing it keeps a failed creation from being taken for
    // a controller.
    obj = nullptr;
    if (component_->getControllerClassId(controllerCid) == kResultOk &&
        factory->createInstance(controllerCid, Vst::IEditController::iid, &obj) == kResultOk && obj) {
      controller_ = static_cast<Vst::IEditController*>(obj);
      separateController_ = true;
      if (controller_->initialize(&hostApp_) != kResultOk) {
        error = "the plug-in's controller failed to initialize: " + classInfo_.name;
        return false;
      }
      componentConnection_ = queryAs<Vst::IConnectionPoint>(component_);
      controllerConnection_ = queryAs<Vst::IConnectionPoint>(controller_);
      // The halves are joined only when both offer a connection point, and each is then given the
      // other.
      if (componentConnection_ && controllerConnection_) {
        componentConnection_->connect(controllerConnection_);
        controllerConnection_->connect(componentConnection_);
      }
    }
  }
  if (controller_ == nullptr) {
    error = "the plug-in has no edit controller: " + classInfo_.name;
    return false;
  }
  controller_->setComponentHandler(&handler_);
  // Runs before the parameters are read, so that their descriptions come from a controller that
  // already knows the component's state.
  syncControllerFromComponent();
  readParameters();
  return true;
}

// Takes things down in roughly the reverse order of creation: processing ends, the halves are
// disconnected, then the controller goes and the component last. The connection points must be
// released after disconnecting, as each call still needs both.
HostedPlugin::~HostedPlugin() {
  stop();
  if (componentConnection_ && controllerConnection_) {
    componentConnection_->disconnect(controllerConnection_);
    controllerConnection_->disconnect(componentConnection_);
  }
  releaseAndClear(componentConnection_);
  releaseAndClear(controllerConnection_);
  if (controller_ != nullptr) {
    // The handler is a member of this object, so the controller must let go of it before it
    // disappears.
    controller_->setComponentHandler(nullptr);
    // A combined controller is the component itself, which is terminated further down; doing it
    // here as well would terminate it twice.
    if (separateController_) controller_->terminate();
    releaseAndClear(controller_);
  }
  releaseAndClear(processor_);
  if (component_ != nullptr) {
    component_->terminate();
    releaseAndClear(component_);
  }
}

void HostedPlugin::syncControllerFromComponent() {
  // A combined object has only one state, so there is nothing to copy across.
  if (!separateController_) return;
  MemoryStream stream;
  if (component_->getState(&stream) == kResultOk) {
    // Writing leaves the position at the end of the stream; the controller has to read from the
    // first byte.
    stream.rewind();
    controller_->setComponentState(&stream);
  }
}

void HostedPlugin::readParameters() {
  parameters_.clear();
  const int32 n = controller_->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    Vst::ParameterInfo info{};
    // Skipped entries make the list shorter than the plug-in's count, so a position in parameters_
    // need not equal the plug-in's index. Use the id to address a parameter.
    if (controller_->getParameterInfo(i, info) != kResultOk) continue;
    ParameterDescription p;
    p.id = info.id;
    p.title = utf16ToUtf8(info.title);
    p.shortTitle = utf16ToUtf8(info.shortTitle);
    p.units = utf16ToUtf8(info.units);
    p.stepCount = info.stepCount;
    p.defaultNormalized = info.defaultNormalizedValue;
    p.unitId = info.unitId;
    p.flags = info.flags;
    parameters_.push_back(std::move(p));
  }
}

// Tries full titles, then short titles, then the id, so a parameter titled "12" wins over the one
// with id 12. Within a pass the first in plug-in order wins. The pointer refers into parameters_
// and is invalid once readParameters runs again.
const ParameterDescription* HostedPlugin::findParameter(const std::string& name) const {
  const std::string wanted = foldForMatch(name);
  for (const auto& p : parameters_) {
    if (foldForMatch(p.title) == wanted) return &p;
  }
  for (const auto& p : parameters_) {
    if (!p.shortTitle.empty() && foldForMatch(p.shortTitle) == wanted) return &p;
  }
  // A bare number names a parameter id.
  char* end = nullptr;
  const unsigned long id = std::strtoul(name.c_str(), &end, 10);
  // strtoul accepts leading spaces and signs, and would turn "-1" into a huge number, hence the
  // check for a digit. The end check turns away text such as "12a".
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) && end && *end == 0) {
    for (const auto& p : parameters_) {
      if (p.id == id) return &p;
    }
  }
  return nullptr;
}

std::vector<std::string> HostedPlugin::closestParameterTitles(const std::string& name,
                                                              std::size_t count) const {
  std::vector<std::string> titles;
  for (const auto& p : parameters_) {
    // Hidden parameters are not suggested, though findParameter still finds them.
    if ((p.flags & Vst::ParameterInfo::kIsHidden) == 0) titles.push_back(p.title);
  }
  return closestMatches(name, titles, count);
}

std::string HostedPlugin::valueText(Vst::ParamID id, double normalized) const {
  Vst::String128 text{};
  // When the plug-in gives no text, the normalized number stands in: 0.5 becomes "0.5000".
  if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", normalized);
    return buf;
  }
  return utf16ToUtf8(text);
}

bool HostedPlugin::parseValue(Vst::ParamID id, const std::string& text, double& normalized) const {
  Vst::String128 wide{};
  copyToString128(text, wide);
  double value = 0.0;
  if (controller_->getParamValueByString(id, wide, value) != kResultOk) return false;
  // std::clamp would let NaN through, since each of its comparisons is false. On both failures
  // normalized is left untouched.
  if (!std::isfinite(value)) return false;
  normalized = std::clamp(value, 0.0, 1.0);
  return true;
}

std::vector<std::string> HostedPlugin::choiceTexts(const ParameterDescription& p) const {
  std::vector<std::string> out;
  // A step count of 0 means a continuous parameter, which has no choices; one with more than 256
  // steps is not listed either.
  if (p.stepCount <= 0 || p.stepCount > 256) return out;
  // Steps are the gaps between values, so there is one more value than steps: a count of 2 gives
  // 0, 0.5 and 1.
  for (int32 k = 0; k <= p.stepCount; ++k) {
    out.push_back(valueText(p.id, static_cast<double>(k) / p.stepCount));
  }
  return out;
}

double HostedPlugin::plainValue(Vst::ParamID id, double normalized) const {
  return controller_->normalizedParamToPlain(id, normalized);
}

void HostedPlugin::setParameter(Vst::ParamID id, double normalized) {
  controller_->setParamNormalized(id, normalized);
  // Keeps one entry per id: setting 0.2 and then 0.7 before the next block sends only 0.7, in the
  // place of the first.
  for (auto& entry : pending_) {
    if (entry.first == id) {
      entry.second = normalized;
      return;
    }
  }
  pending_.emplace_back(id, normalized);
}

void HostedPlugin::takePendingChanges(ParameterChanges& changes) {
  // Offset 0 applies the values from the first sample of the block they travel with.
  for (const auto& [id, value] : pending_) changes.add(id, 0, value);
  pending_.clear();
}

void HostedPlugin::flushPendingChanges() {
  ParameterChanges changes(64, 4);
  takePendingChanges(changes);
  // A block of zero samples carries the changes to the processor without consuming audio or moving
  // the play position.
  if (processing_ && changes.getParameterCount() > 0) process(0, &changes);
  honourRestartRequests();
}

void HostedPlugin::honourRestartRequests() {
  bool latencyChanged = false;
  // Gathers all waiting requests into one answer, so several latency changes cost a single
  // restart.
  for (int32 flags : handler_.restarts) latencyChanged = latencyChanged || (flags & Vst::kLatencyChanged) != 0;
  handler_.restarts.clear();
  // An inactive plug-in needs no restart, since configure activates it later anyway. The requests
  // are already cleared by then and do not come back.
  if (!latencyChanged || !active_) return;
  // The latency a plug-in reports may only take effect on activation.
  processor_->setProcessing(false);
  // Processing is switched off before deactivation and on again only after activation, the same
  // order that stop and configure keep.
  component_->setActive(false);
  component_->setActive(true);
  processor_->setProcessing(true);
  processing_ = true;
}

ProgramList HostedPlugin::programList() const {
  ProgramList list;
  Vst::IUnitInfo* units = queryAs<Vst::IUnitInfo>(controller_);
  if (units == nullptr) return list;
  // Only the first program list is read; with none, the result stays empty.
  if (units->getProgramListCount() > 0) {
    Vst::ProgramListInfo info{};
    if (units->getProgramListInfo(0, info) == kResultOk) {
      list.id = info.id;
      list.name = utf16ToUtf8(info.name);
      for (int32 i = 0; i < info.programCount; ++i) {
        ProgramEntry entry;
        Vst::String128 name{};
        // A program without a readable name is still added, because selectProgram uses the
        // position in this list as the program index.
        if (units->getProgramName(info.id, i, name) == kResultOk) entry.name = utf16ToUtf8(name);
        Vst::String128 category{};
        // The musical category is preferred, with the plug-in type as second choice; when both
        // fail the category stays empty.
        if (units->getProgramInfo(info.id, i, "MusicalCategory", category) == kResultOk ||
            units->getProgramInfo(info.id, i, "PlugType", category) == kResultOk) {
          entry.category = utf16ToUtf8(category);
        }
        list.programs.push_back(std::move(entry));
      }
    }
  }
  // Gives back the reference taken by queryAs.
  units->release();
  return list;
}

const ParameterDescription* HostedPlugin::programChangeParameter() const {
  for (const auto& p : parameters_) {
    if (p.flags & Vst::ParameterInfo::kIsProgramChange) return &p;
  }
  return nullptr;
}

bool HostedPlugin::selectProgram(int index, std::string& error) {
  const ParameterDescription* p = programChangeParameter();
  const ProgramList list = programList();
  // Both parts are needed: the list bounds the index, and the parameter is what carries the choice
  // to the plug-in.
  if (p == nullptr || list.programs.empty()) {
    error = classInfo_.name + " has no program list to choose a preset from";
    return false;
  }
  const int count = static_cast<int>(list.programs.size());
  if (index < 0 || index >= count) {
    error = "preset index " + std::to_string(index) + " out of range (0 to " +
            std::to_string(count - 1) + ")";
    return false;
  }
  // Without a step count the list length decides: 5 programs make 4 steps, so index 2 becomes 0.5.
  // A single program makes 0 steps and is sent as 0.0, avoiding a division by zero.
  const int steps = p->stepCount > 0 ? p->stepCount : count - 1;
  const double normalized = steps > 0 ? static_cast<double>(index) / steps : 0.0;
  // This only queues the choice for the processor, which receives it with the next block or flush.
  setParameter(p->id, normalized);
  return true;
}

bool HostedPlugin::loadState(const std::vector<std::uint8_t>& bytes, std::string& error) {
  MemoryStream stream(bytes);
  if (component_->setState(&stream) != kResultOk) {
    error = classInfo_.name + " refused the state (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  // A separate controller has to be shown the same bytes, from the start, or it would go on
  // displaying the old values.
  if (separateController_) {
    stream.rewind();
    controller_->setComponentState(&stream);
  }
  return true;
}

bool HostedPlugin::saveState(std::vector<std::uint8_t>& bytes, std::string& error) {
  MemoryStream stream;
  if (component_->getState(&stream) != kResultOk) {
    error = classInfo_.name + " could not write its state";
    return false;
  }
  // Assigned only on success, so a failure leaves the caller's bytes as they were.
  bytes = stream.bytes();
  return true;
}

bool HostedPlugin::canProcess64() const {
  return processor_->canProcessSampleSize(Vst::kSample64) == kResultTrue;
}

bool HostedPlugin::configure(int fileChannels, double sampleRate, int maxBlock,
                             bool doublePrecision, std::string& error) {
  // Bus layout and processing setup may only change while the plug-in is inactive.
  stop();
  const int32 inCount = component_->getBusCount(Vst::kAudio, Vst::kInput);
  const int32 outCount = component_->getBusCount(Vst::kAudio, Vst::kOutput);
  if (inCount < 1 || outCount < 1) {
    error = classInfo_.name + " is not an effect with audio input and output";
    return false;
  }
  std::vector<Vst::SpeakerArrangement> ins(static_cast<std::size_t>(inCount), 0);
  std::vector<Vst::SpeakerArrangement> outs(static_cast<std::size_t>(outCount), 0);
  // Starts from the current layouts because setBusArrangements takes all buses at once; only the
  // main bus is changed below.
  for (int32 i = 0; i < inCount; ++i) processor_->getBusArrangement(Vst::kInput, i, ins[i]);
  for (int32 i = 0; i < outCount; ++i) processor_->getBusArrangement(Vst::kOutput, i, outs[i]);

  // Ask for the file's layout first, mono files preferring a stereo output;
  // otherwise keep what the plug-in offers and adapt the channels.
  const Vst::SpeakerArrangement fileArr =
      fileChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
  std::vector<Vst::SpeakerArrangement> outChoices =
      fileChannels == 1
          ? std::vector<Vst::SpeakerArrangement>{Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono}
          : std::vector<Vst::SpeakerArrangement>{Vst::SpeakerArr::kStereo};
  // The first accepted layout wins: a mono file tries mono to stereo, then mono to mono. When none
  // is accepted the loop simply ends. Each attempt works on fresh copies of the current layouts.
  for (Vst::SpeakerArrangement outArr : outChoices) {
    auto tryIns = ins;
    auto tryOuts = outs;
    tryIns[0] = fileArr;
    tryOuts[0] = outArr;
    if (processor_->setBusArrangements(tryIns.data(), inCount, tryOuts.data(), outCount) == kResultTrue) break;
  }
  // Asks again, because the plug-in may have settled on something other than the request; the
  // buffers must match what it really uses.
  for (int32 i = 0; i < inCount; ++i) processor_->getBusArrangement(Vst::kInput, i, ins[i]);
  for (int32 i = 0; i < outCount; ++i) processor_->getBusArrangement(Vst::kOutput, i, outs[i]);
  mainIn_ = channelCount(ins[0]);
  mainOut_ = channelCount(outs[0]);
  if (mainIn_ < 1 || mainIn_ > 2 || mainOut_ < 1 || mainOut_ > 2) {
    error = classInfo_.name + " has a " + std::to_string(mainIn_) + "-in " +
            std::to_string(mainOut_) + "-out main bus; only mono and stereo effects are hosted";
    return false;
  }
  // Only the first bus in each direction is switched on. The others stay inactive but still get
  // buffers, as process passes all of them.
  for (int32 i = 0; i < inCount; ++i) component_->activateBus(Vst::kAudio, Vst::kInput, i, i == 0);
  for (int32 i = 0; i < outCount; ++i) component_->activateBus(Vst::kAudio, Vst::kOutput, i, i == 0);

  double_ = doublePrecision;
  if (double_ && !canProcess64()) {
    error = classInfo_.name + " cannot process 64-bit samples";
    return false;
  }
  maxBlock_ = maxBlock;
  sampleRate_ = sampleRate;
  auto makeBuses = [&](std::vector<BusBuffers>& buses, std::vector<Vst::AudioBusBuffers>& data,
                       const std::vector<Vst::SpeakerArrangement>& arrs) {
    buses.assign(arrs.size(), BusBuffers{});
    data.assign(arrs.size(), Vst::AudioBusBuffers{});
    for (std::size_t b = 0; b < arrs.size(); ++b) {
      const int ch = channelCount(arrs[b]);
      BusBuffers& bus = buses[b];
      // Storage is made for both sample sizes, but only the one in use is handed to the plug-in.
      bus.ch32.assign(static_cast<std::size_t>(ch), std::vector<float>(static_cast<std::size_t>(maxBlock), 0.f));
      bus.ch64.assign(static_cast<std::size_t>(ch), std::vector<double>(static_cast<std::size_t>(maxBlock), 0.0));
      for (int c = 0; c < ch; ++c) {
        bus.ptr32.push_back(bus.ch32[static_cast<std::size_t>(c)].data());
        bus.ptr64.push_back(bus.ch64[static_cast<std::size_t>(c)].data());
      }
      data[b].numChannels = ch;
      data[b].silenceFlags = 0;
      if (double_) {
        // data points into the bus's own pointer array, which points into the channel vectors.
        // Resizing either afterwards would leave the plug-in with stale pointers.
        data[b].channelBuffers64 = bus.ptr64.data();
      } else {
        data[b].channelBuffers32 = bus.ptr32.data();
      }
    }
  };
  makeBuses(inBuses_, inBusData_, ins);
  makeBuses(outBuses_, outBusData_, outs);

  Vst::ProcessSetup setup{};
  setup.processMode = Vst::kOffline;
  setup.symbolicSampleSize = double_ ? Vst::kSample64 : Vst::kSample32;
  setup.maxSamplesPerBlock = maxBlock;
  setup.sampleRate = sampleRate;
  // Has to come before activation, since the plug-in sizes itself for this rate and block length
  // when it is activated.
  if (processor_->setupProcessing(setup) != kResultOk) {
    error = classInfo_.name + " refused to process at " + std::to_string(static_cast<long>(sampleRate)) +
            " Hz with blocks of " + std::to_string(maxBlock);
    return false;
  }
  if (component_->setActive(true) != kResultOk) {
    error = classInfo_.name + " failed to activate";
    return false;
  }
  // Set only after activation succeeded, so stop undoes no more than was done.
  active_ = true;
  processor_->setProcessing(true);
  processing_ = true;
  position_ = 0;
  return true;
}

// Runs one block on the samples already placed in the input buffers. numSamples must not exceed
// the block size given to configure, which is the length of each buffer.
void HostedPlugin::process(int numSamples, Vst::IParameterChanges* changes) {
  // At a tempo of 120 and 48000 Hz this is 1/24000, so position 48000 lies at beat 2.
  const double beatsPerSample = tempo_ / 60.0 / sampleRate_;
  context_ = Vst::ProcessContext{};
  context_.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                   Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid |
                   Vst::ProcessContext::kContTimeValid;
  context_.sampleRate = sampleRate_;
  context_.projectTimeSamples = position_;
  // The transport never loops or jumps between blocks, so continuous time and project time are the
  // same.
  context_.continousTimeSamples = position_;
  context_.projectTimeMusic = static_cast<double>(position_) * beatsPerSample;
  context_.tempo = tempo_;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;

  Vst::ProcessData data;
  data.processMode = Vst::kOffline;
  data.symbolicSampleSize = double_ ? Vst::kSample64 : Vst::kSample32;
  data.numSamples = numSamples;
  data.numInputs = static_cast<int32>(inBusData_.size());
  data.numOutputs = static_cast<int32>(outBusData_.size());
  data.inputs = inBusData_.data();
  data.outputs = outBusData_.data();
  data.inputParameterChanges = changes;
  outputChanges_.clear();
  data.outputParameterChanges = &outputChanges_;
  data.processContext = &context_;
  // The plug-in may have marked outputs silent in the last block; a mark left standing would
  // wrongly describe this one.
  for (auto& bus : outBusData_) bus.silenceFlags = 0;
  processor_->process(data);
  // Moved on only after the call, so the context describes the first sample of the block.
  position_ += numSamples;
}

// The two flags make a repeated call do nothing, so it can run before configure or again from the
// destructor.
void HostedPlugin::stop() {
  if (processing_) {
    processor_->setProcessing(false);
    processing_ = false;
  }
  if (active_) {
    component_->setActive(false);
    active_ = false;
  }
}

}  // namespace vuru

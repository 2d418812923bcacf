// The audio side of `vuru edit`: a thread that plays a looped signal through
// the plug-in in real time, and the component handler that passes the
// editor's edits to it without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "tools/vuru/audio_file.h"
#include "tools/vuru/edit_queue.h"
#include "tools/vuru/hosted_plugin.h"
#include "tools/vuru/vst3_host_objects.h"

namespace vuru {

// The host's end of the editor's gestures: performed values go to the audio
// thread; latency restarts are counted for the report at the end.
class EditHandler final : public HostOwned<Steinberg::Vst::IComponentHandler> {
 public:
  explicit EditHandler(EditQueue& queue) : queue_(queue) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  int latencyRestarts() const { return latencyRestarts_; }

 private:
  EditQueue& queue_;
  int latencyRestarts_ = 0;
};

// Plays `signal` (looped, times `gain`) through the plug-in in blocks, paced
// to the sample rate. Everything is allocated before the thread starts.
class LoopedAudioThread {
 public:
  LoopedAudioThread(HostedPlugin& plugin, AudioData signal, double gain, int blockSize, EditQueue& edits);
  ~LoopedAudioThread();
  void start();
  void stop();

 private:
  void run();

  HostedPlugin& plugin_;
  AudioData signal_;
  double gain_;
  int block_;
  EditQueue& edits_;
  ParameterChanges changes_{64, 256};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vuru

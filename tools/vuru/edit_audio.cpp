/*
 * Plays a looped signal through the plug-in on a thread of its own while the editor's edits arrive
 * through a queue. The handler pushes each performed value; the thread drains the queue before
 * each block and passes the values on as parameter changes. Stopping joins the thread, so the
 * plug-in is no longer being processed from here once stop returns.
 */
#include "tools/vuru/edit_audio.h"

#include <algorithm>
#include <chrono>

using namespace Steinberg;

namespace vuru {

tresult PLUGIN_API EditHandler::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, Vst::IComponentHandler::iid)) {
    addRef();
    *obj = static_cast<Vst::IComponentHandler*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API EditHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  queue_.push({id, value});
  return kResultOk;
}

tresult PLUGIN_API EditHandler::restartComponent(int32 flags) {
  if ((flags & Vst::kLatencyChanged) != 0) ++latencyRestarts_;
  return kResultOk;
}

LoopedAudioThread::LoopedAudioThread(HostedPlugin& plugin, AudioData signal, double gain, int blockSize,
                                     EditQueue& edits)
    : plugin_(plugin), signal_(std::move(signal)), gain_(gain), block_(blockSize), edits_(edits) {}

LoopedAudioThread::~LoopedAudioThread() { stop(); }

void LoopedAudioThread::start() {
  // A second start while the thread exists does nothing. An empty signal is refused because the
  // loop takes positions modulo its length.
  if (thread_.joinable() || signal_.frames() == 0) return;
  stop_.store(false);
  thread_ = std::thread([this] { run(); });
}

void LoopedAudioThread::stop() {
  stop_.store(true);
  // Joining only a joinable thread lets stop be called repeatedly, also before start. The
  // destructor needs it, since destroying a joinable std::thread ends the program.
  if (thread_.joinable()) thread_.join();
}

void LoopedAudioThread::run() {
  using Clock = std::chrono::steady_clock;
  const std::size_t frames = signal_.frames();
  const std::size_t sourceChannels = signal_.channels.size();
  const int channels = plugin_.inputChannels();
  const auto blockTime = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(block_) / signal_.sampleRate));
  std::size_t position = 0;
  auto due = Clock::now();
  while (!stop_.load(std::memory_order_relaxed)) {
    for (int c = 0; c < channels; ++c) {
      // Plug-in inputs beyond the signal's channels repeat its last one, so a mono signal feeds
      // both sides of a stereo input.
      const auto& source = signal_.channels[std::min<std::size_t>(static_cast<std::size_t>(c), sourceChannels - 1)];
      float* in = plugin_.input32(c);
      // The index wraps for each sample, so a signal shorter than a block still loops correctly
      // inside it.
      for (int i = 0; i < block_; ++i) in[i] = static_cast<float>(source[(position + static_cast<std::size_t>(i)) % frames] * gain_);
    }
    // Waiting edits all go in at offset 0, so they take effect from the start of this block.
    changes_.clear();
    EditQueue::Edit e{};
    while (edits_.pop(e)) changes_.add(e.id, 0, e.value);
    plugin_.process(block_, &changes_);
    position = (position + static_cast<std::size_t>(block_)) % frames;
    // The deadline moves on from the previous deadline, not from now, so late wake-ups do not add
    // up to drift. 480 samples at 48000 Hz make steps of 10 ms.
    due += blockTime;
    const auto now = Clock::now();
    if (due < now - std::chrono::seconds(1)) due = now;  // fell far behind: no burst to catch up
    std::this_thread::sleep_until(due);
  }
}

}  // namespace vuru

// The host-side objects a VST 3 host hands to a plug-in: a memory stream for
// state, parameter change queues, a component handler, the host application
// context and its messages. Used by the `vuru` host and by the module tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace vuru {

// Objects owned by the host and lent to the plug-in: the count is tracked so
// tests can see leaks, but the owner's scope frees the object.
template <class Interface>
class HostOwned : public Interface {
 public:
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override { return --refs_; }
  Steinberg::uint32 refCount() const { return refs_.load(); }

 protected:
  std::atomic<Steinberg::uint32> refs_{1};
};

class MemoryStream final : public HostOwned<Steinberg::IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                     Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                     Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

  const std::vector<std::uint8_t>& bytes() const { return data_; }
  void rewind() { pos_ = 0; }
  // Makes every later read or write fail, to exercise a plug-in's error paths.
  void setFailing(bool failing) { failing_ = failing; }
  // Caps how many bytes one read delivers (0: no cap).
  void setReadChunk(std::size_t chunk) { readChunk_ = chunk; }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t readChunk_ = 0;
  bool failing_ = false;
};

class ParamValueQueue final : public HostOwned<Steinberg::Vst::IParamValueQueue> {
 public:
  explicit ParamValueQueue(std::size_t capacity) { points_.reserve(capacity); }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
  Steinberg::int32 PLUGIN_API getPointCount() override {
    return static_cast<Steinberg::int32>(points_.size());
  }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset,
                                         Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  void reset(Steinberg::Vst::ParamID id) {
    id_ = id;
    points_.clear();
  }
  // Appends without the ordering rule of addPoint, for tests of odd hosts.
  bool appendRaw(Steinberg::int32 sampleOffset, double value);

 private:
  struct Point {
    Steinberg::int32 offset;
    double value;
  };
  Steinberg::Vst::ParamID id_ = 0;
  std::vector<Point> points_;
};

// A fixed pool of queues: clear() and refilling never allocate as long as the
// capacities given to the constructor are respected.
class ParameterChanges final : public HostOwned<Steinberg::Vst::IParameterChanges> {
 public:
  ParameterChanges(std::size_t maxQueues = 64, std::size_t maxPointsPerQueue = 1024);
  ~ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override {
    return static_cast<Steinberg::int32>(used_);
  }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

  void clear() { used_ = 0; }
  // Adds one point to the queue of `id`, creating the queue if needed.
  bool add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
  // Always opens a new queue, even for an id that already has one.
  ParamValueQueue* addQueue(Steinberg::Vst::ParamID id);

 private:
  std::vector<ParamValueQueue*> queues_;
  std::size_t used_ = 0;
};

// Records what the plug-in tells its host.
class ComponentHandler final : public HostOwned<Steinberg::Vst::IComponentHandler> {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    Steinberg::Vst::ParamID id;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<Steinberg::int32> restarts;
};

class HostAttributeList final : public Steinberg::Vst::IAttributeList {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override;
  Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
  Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
  Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
  Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
  Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                          Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data,
                                          Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data,
                                          Steinberg::uint32& sizeInBytes) override;

 private:
  std::atomic<Steinberg::uint32> refs_{1};
  std::map<std::string, Steinberg::int64> ints_;
  std::map<std::string, double> floats_;
  std::map<std::string, std::u16string> strings_;
  std::map<std::string, std::vector<std::uint8_t>> binaries_;
};

class HostMessage final : public Steinberg::Vst::IMessage {
 public:
  HostMessage();
  ~HostMessage();
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override;
  Steinberg::FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
  void PLUGIN_API setMessageID(Steinberg::FIDString id) override { id_ = id ? id : ""; }
  Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes_; }

 private:
  std::atomic<Steinberg::uint32> refs_{1};
  std::string id_;
  HostAttributeList* attributes_;
};

class HostApplication final : public HostOwned<Steinberg::Vst::IHostApplication> {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                               void** obj) override;
};

// True when the 16 bytes of two interface identifiers agree.
bool sameIid(const Steinberg::TUID a, const Steinberg::TUID b);

}  // namespace vuru

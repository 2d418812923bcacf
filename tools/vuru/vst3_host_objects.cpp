/*
 * Implements the COM-style objects through which a plug-in reads state, exchanges parameter
 * changes, reports edits and passes messages. Interface queries go through one template, which
 * adds a reference for each pointer it hands out. Objects built on HostOwned merely count
 * references and die with their owner, while messages and attribute lists delete themselves when
 * their count reaches zero. Parameter changes come from queues allocated up front and reused, and
 * HostApplication creates messages and attribute lists on request.
 */
#include "tools/vuru/vst3_host_objects.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tools/vuru/vst3_strings.h"

using namespace Steinberg;

namespace vuru {

bool sameIid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

namespace {
// queryInterface for objects that offer FUnknown and one interface.
template <class Interface, class Self>
tresult answerQuery(Self* self, const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, Interface::iid)) {
    // The caller receives its own reference and has to release it. For an unsupported identifier
    // the output is set to null and the count stays as it was.
    self->addRef();
    *obj = static_cast<Interface*>(self);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
}  // namespace

// ---- MemoryStream

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IBStream>(this, iid, obj);
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  // Zeroed before the checks, so a failed call also reports that nothing was transferred.
  if (numBytesRead) *numBytesRead = 0;
  if (failing_) return kInternalError;
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
  // A seek may have left pos_ beyond the data; the test keeps the unsigned subtraction from
  // wrapping. With 10 bytes, position 8 and a request for 5, n is 2, and a read chunk of 1 lowers
  // it to 1.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(numBytes),
                                        pos_ < data_.size() ? data_.size() - pos_ : 0);
  if (readChunk_ != 0) n = std::min(n, readChunk_);
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  // Reading at the end is still a success; the caller notices it from a count smaller than
  // requested.
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (failing_) return kInternalError;
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
  const auto n = static_cast<std::size_t>(numBytes);
  // Overwrites in place and grows only when needed. Writing 2 bytes at position 6 of a 4-byte
  // stream makes it 8 long, with bytes 4 and 5 filled with zeros.
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  if (n > 0) std::memcpy(data_.data() + pos_, buffer, n);
  pos_ += n;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  if (mode == kIBSeekCur) {
    base = static_cast<int64>(pos_);
  } else if (mode == kIBSeekEnd) {
    base = static_cast<int64>(data_.size());
  } else if (mode != kIBSeekSet) {
    return kInvalidArgument;
  }
  // Targets past the end are allowed, negative ones leave the position unchanged. An offset of -4
  // from the end of 10 bytes gives 6.
  const int64 target = base + pos;
  if (target < 0) return kInvalidArgument;
  pos_ = static_cast<std::size_t>(target);
  if (result) *result = target;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64>(pos_);
  return kResultOk;
}

// ---- ParamValueQueue

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IParamValueQueue>(this, iid, obj);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset,
                                             Vst::ParamValue& value) {
  // On failure both outputs keep their previous values.
  if (index < 0 || static_cast<std::size_t>(index) >= points_.size()) return kResultFalse;
  sampleOffset = points_[static_cast<std::size_t>(index)].offset;
  value = points_[static_cast<std::size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value,
                                             int32& index) {
  // Points are kept in offset order; a point at an existing offset replaces it.
  auto it = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                             [](const Point& p, int32 off) { return p.offset < off; });
  // Replacing comes before the capacity test, so it works even in a full queue.
  if (it != points_.end() && it->offset == sampleOffset) {
    it->value = value;
  } else {
    // The capacity reserved in the constructor is the limit: inserting beyond it would reallocate.
    // reset() clears the points but keeps that capacity.
    if (points_.size() == points_.capacity()) return kResultFalse;
    it = points_.insert(it, Point{sampleOffset, value});
  }
  // The index is the place after sorting: adding offset 32 between 0 and 64 gives 1 and moves 64
  // to index 2.
  index = static_cast<int32>(it - points_.begin());
  return kResultOk;
}

// The binary search in addPoint relies on sorted offsets, so don't call addPoint on a queue that
// was filled out of order here.
bool ParamValueQueue::appendRaw(int32 sampleOffset, double value) {
  if (points_.size() == points_.capacity()) return false;
  points_.push_back(Point{sampleOffset, value});
  return true;
}

// ---- ParameterChanges

ParameterChanges::ParameterChanges(std::size_t maxQueues, std::size_t maxPointsPerQueue) {
  queues_.reserve(maxQueues);
  // All queues are created now, so opening one later only takes the next from the pool.
  for (std::size_t i = 0; i < maxQueues; ++i) queues_.push_back(new ParamValueQueue(maxPointsPerQueue));
}

ParameterChanges::~ParameterChanges() {
  // Deletes the queues whatever their reference counts, so no pointer to one may outlive this
  // object.
  for (ParamValueQueue* q : queues_) delete q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IParameterChanges>(this, iid, obj);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  // Queues from used_ onwards may still hold points from before the last clear(), so they are not
  // handed out.
  if (index < 0 || static_cast<std::size_t>(index) >= used_) return nullptr;
  return queues_[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id,
                                                                     int32& index) {
  // If addQueue opened several queues for one id, the first is found. When the pool is exhausted
  // the result is null and index is not written.
  for (std::size_t i = 0; i < used_; ++i) {
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues_[i];
    }
  }
  ParamValueQueue* q = addQueue(id);
  if (q != nullptr) index = static_cast<int32>(used_ - 1);
  return q;
}

ParamValueQueue* ParameterChanges::addQueue(Vst::ParamID id) {
  if (used_ == queues_.size()) return nullptr;
  ParamValueQueue* q = queues_[used_++];
  // clear() only resets the counter; old points are dropped here, when the queue is taken again.
  q->reset(id);
  return q;
}

// Returns false when no queue is left or when the queue has no room for a new offset.
bool ParameterChanges::add(Vst::ParamID id, int32 offset, double value) {
  int32 index = 0;
  Vst::IParamValueQueue* q = addParameterData(id, index);
  if (q == nullptr) return false;
  int32 pointIndex = 0;
  return q->addPoint(offset, value, pointIndex) == kResultOk;
}

// ---- ComponentHandler

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IComponentHandler>(this, iid, obj);
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
  // Begin, perform and end share one list, so their relative order can be examined afterwards. The
  // value 0.0 is a filler for begin and end.
  edits.push_back(Edit{'b', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  edits.push_back(Edit{'p', id, value});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
  edits.push_back(Edit{'e', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  // The flags are only recorded; no restart is carried out here.
  restarts.push_back(flags);
  return kResultOk;
}

// ---- HostAttributeList

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IAttributeList>(this, iid, obj);
}

uint32 PLUGIN_API HostAttributeList::release() {
  // The result is kept in a local because refs_ no longer exists after the delete. The atomic
  // decrement lets just one caller see zero.
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value) {
  if (id == nullptr) return kInvalidArgument;
  // The id becomes a std::string key, so ids match by content and null has to be refused first.
  // Each value type has its own map, so one id can hold an integer and a float at once.
  ints_[id] = value;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value) {
  // A null id is treated like an unknown one, and value stays untouched.
  auto it = id ? ints_.find(id) : ints_.end();
  if (it == ints_.end()) return kResultFalse;
  value = it->second;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value) {
  if (id == nullptr) return kInvalidArgument;
  floats_[id] = value;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value) {
  auto it = id ? floats_.find(id) : floats_.end();
  if (it == floats_.end()) return kResultFalse;
  value = it->second;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const Vst::TChar* string) {
  if (id == nullptr || string == nullptr) return kInvalidArgument;
  std::u16string s;
  // Copies up to the terminating zero, so the caller's buffer isn't needed afterwards.
  for (const Vst::TChar* p = string; *p != 0; ++p) s += static_cast<char16_t>(*p);
  strings_[id] = s;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) {
  auto it = id ? strings_.find(id) : strings_.end();
  if (it == strings_.end() || string == nullptr) return kResultFalse;
  // The size is in bytes, not characters. With 8 bytes there are 4 units, so "Cutoff" is returned
  // as "Cut" plus the terminator, still with kResultOk.
  const std::size_t units = sizeInBytes / sizeof(Vst::TChar);
  if (units == 0) return kResultFalse;
  const std::size_t n = std::min(units - 1, it->second.size());
  for (std::size_t i = 0; i < n; ++i) string[i] = static_cast<Vst::TChar>(it->second[i]);
  string[n] = 0;
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  if (id == nullptr || (data == nullptr && sizeInBytes > 0)) return kInvalidArgument;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Stores a copy; null data with size 0 gives an empty entry.
  binaries_[id] = std::vector<std::uint8_t>(bytes, bytes + sizeInBytes);
  return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  auto it = id ? binaries_.find(id) : binaries_.end();
  if (it == binaries_.end()) return kResultFalse;
  // Lends a pointer into the stored vector. It stays valid until the same id is set again or the
  // list is destroyed.
  data = it->second.data();
  sizeInBytes = static_cast<uint32>(it->second.size());
  return kResultOk;
}

// ---- HostMessage

HostMessage::HostMessage() : attributes_(new HostAttributeList) {}
// Gives up the message's own reference instead of deleting, so a list on which someone else holds
// a reference survives the message.
HostMessage::~HostMessage() { attributes_->release(); }

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IMessage>(this, iid, obj);
}

uint32 PLUGIN_API HostMessage::release() {
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---- HostApplication

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  return answerQuery<Vst::IHostApplication>(this, iid, obj);
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
  if (name == nullptr) return kInvalidArgument;
  copyToString128("vuru", name);
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  // Class and interface identifier must both name the same interface. The new object starts with a
  // count of 1, which belongs to the caller, so no addRef is needed.
  if (sameIid(cid, Vst::IMessage::iid) && sameIid(iid, Vst::IMessage::iid)) {
    *obj = static_cast<Vst::IMessage*>(new HostMessage);
    return kResultOk;
  }
  if (sameIid(cid, Vst::IAttributeList::iid) && sameIid(iid, Vst::IAttributeList::iid)) {
    *obj = static_cast<Vst::IAttributeList*>(new HostAttributeList);
    return kResultOk;
  }
  return kNoInterface;
}

}  // namespace vuru

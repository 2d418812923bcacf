/*
 * Describes the module's single plug-in class to the host and creates its instances. The host gets
 * the static factory, reads the class descriptions through whichever interface generation it
 * knows, then passes the class id back to createInstance. The three description methods fill their
 * structures from the same constants and accept index 0 only. The factory's count never leads to
 * destruction, while a created component belongs to the caller through the reference that
 * queryInterface gave it.
 */
#include "host/varnholt_vst3_factory.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"

using namespace Steinberg;

namespace varnholt::host {

namespace {

// Ids are 16 raw bytes, not text, even when they arrive as FIDString. The class id contains zero
// bytes, so a string comparison would stop early.
bool sameId(const char* a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// Copies into a fixed field, always NUL-terminated.
template <std::size_t N>
void copyField(char8 (&field)[N], const char* text) {
  // With a text of N - 1 characters or more strncpy writes no terminator, which is why the last
  // element is set separately.
  std::strncpy(field, text, N - 1);
  field[N - 1] = 0;
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII texts. The cast through unsigned
// char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. Long texts are cut, so "abcd"
// in a field of 4 is stored as "abc".
template <std::size_t N>
void widenField(char16 (&field)[N], const char* text) {
  std::size_t i = 0;
  for (; i + 1 < N && text[i] != 0; ++i) field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  field[i] = 0;
}

VarnholtVst3Factory gFactory;

}  // namespace

// Counts no reference; code that hands the factory on as an owned interface has to call addRef
// itself.
VarnholtVst3Factory& moduleFactory() noexcept { return gFactory; }

tresult PLUGIN_API VarnholtVst3Factory::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginFactory::iid) || sameId(iid, IPluginFactory2::iid) ||
      sameId(iid, IPluginFactory3::iid)) {
    // IPluginFactory3 extends the older factory interfaces, so one pointer serves all four ids.
    // The reference taken here is the caller's to release.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API VarnholtVst3Factory::addRef() { return refCount_.fetch_add(1) + 1; }

uint32 PLUGIN_API VarnholtVst3Factory::release() {
  // The factory is static: a host releasing once too often must not leave it
  // at zero, so the last reference is kept.
  uint32 old = refCount_.load();
  uint32 next = 0;
  do {
    // From 3 it stores 2 and returns 2; from 1 it stores 1 again but returns 0, so the host still
    // sees the usual final result. A failed exchange reloads old, and next is worked out anew.
    next = old <= 1 ? 1 : old - 1;
  } while (!refCount_.compare_exchange_weak(old, next));
  return old == 0 ? 0 : old - 1;
}

tresult PLUGIN_API VarnholtVst3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = std::remove_reference_t<decltype(*info)>{};
  copyField(info->vendor, kVendorName);
  copyField(info->url, kVendorUrl);
  copyField(info->email, kVendorEmail);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Factory::getClassInfo(int32 index, PClassInfo* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  *info = std::remove_reference_t<decltype(*info)>{};
  std::memcpy(info->cid, kVarnholtVst3Cid, sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copyField(info->category, kClassCategory);
  copyField(info->name, kClassName);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  *info = std::remove_reference_t<decltype(*info)>{};
  std::memcpy(info->cid, kVarnholtVst3Cid, sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copyField(info->category, kClassCategory);
  copyField(info->name, kClassName);
  // kDistributable is left out because component and edit controller are one object and cannot run
  // apart.
  info->classFlags = Vst::kSimpleModeSupported;
  copyField(info->subCategories, kClassSubCategories);
  copyField(info->vendor, kVendorName);
  copyField(info->version, kClassVersion);
  copyField(info->sdkVersion, kSdkVersion);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  *info = std::remove_reference_t<decltype(*info)>{};
  std::memcpy(info->cid, kVarnholtVst3Cid, sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  // Category and subcategories remain 8-bit in PClassInfoW; only name, vendor and the version
  // texts are wide.
  copyField(info->category, kClassCategory);
  widenField(info->name, kClassName);
  info->classFlags = Vst::kSimpleModeSupported;
  copyField(info->subCategories, kClassSubCategories);
  widenField(info->vendor, kVendorName);
  widenField(info->version, kClassVersion);
  widenField(info->sdkVersion, kSdkVersion);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!sameId(cid, kVarnholtVst3Cid)) return kNoInterface;
  VarnholtVst3Component* component = nullptr;
  // Exceptions must not cross the module boundary into the host, so they are turned into result
  // codes here.
  try {
    component = new VarnholtVst3Component;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
  void* answer = nullptr;
  TUID wanted;
  std::memcpy(wanted, iid, sizeof(TUID));
  const tresult found = component->queryInterface(wanted, &answer);
  // Done before the result is checked, so both outcomes drop the creation reference: on success
  // the one from queryInterface keeps the component alive, on failure nothing is left holding it.
  component->release();  // the initial reference; the caller's (if any) remains
  if (found != kResultOk) return kNoInterface;
  *obj = answer;
  return kResultOk;
}

}  // namespace varnholt::host

// The module's class factory: one static object that is never destroyed and
// creates VarnholtVst3Component instances.
#pragma once

#include <atomic>

#include "pluginterfaces/base/ipluginbase.h"

namespace varnholt::host {

// Deriving from IPluginFactory3 alone is enough, since it extends the two older factory
// interfaces.
class VarnholtVst3Factory final : public Steinberg::IPluginFactory3 {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  // Must agree with the index checks in the three class info methods, which accept 0 only.
  Steinberg::int32 PLUGIN_API countClasses() override { return 1; }
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  // The context is accepted but not kept, so created components receive nothing from it.
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown*) override { return Steinberg::kResultOk; }

 private:
  // Starts at 0 because a static object has no creator holding a reference. Once release has run,
  // the stored count stays at 1 or more.
  std::atomic<Steinberg::uint32> refCount_{0};
};

// The one factory of the module.
VarnholtVst3Factory& moduleFactory() noexcept;

}  // namespace varnholt::host

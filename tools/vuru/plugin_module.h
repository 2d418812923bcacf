// Loads a VST 3 bundle the way a host does: dlopen of the bundle's shared
// object, ModuleEntry, GetPluginFactory; ModuleExit and dlclose on the way out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace vuru {

class PluginModule {
 public:
  // Opens a `.vst3` bundle folder, or a shared object directly. Returns null
  // and fills `error` on failure.
  static std::unique_ptr<PluginModule> open(const std::string& path, std::string& error);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  Steinberg::IPluginFactory* factory() const { return factory_; }
  const std::string& bundlePath() const { return bundlePath_; }
  const std::string& libraryPath() const { return libraryPath_; }

 private:
  PluginModule() = default;
  void* handle_ = nullptr;
  Steinberg::IPluginFactory* factory_ = nullptr;
  std::string bundlePath_;
  std::string libraryPath_;
};

// The shared object inside a bundle for this machine, or empty.
std::string bundleLibraryPath(const std::string& bundle);

// Where `vuru` looks for its own plug-in when no --plugin is given: beside the
// executable (the build tree), then ~/.vst3, then the system folders.
std::vector<std::string> defaultBundleCandidates(const std::string& exeDir);
std::string findDefaultBundle(const std::string& exeDir);

inline constexpr const char* kDefaultBundleName = "OrrinwakeVuru.vst3";

}  // namespace vuru

/*
 * Finds a plug-in's shared library, loads it and holds it for as long as its PluginModule lives. A
 * path given to open may be a bundle folder, which bundleLibraryPath resolves to the .so inside,
 * or the library itself. Loading then goes in a fixed order: file check, dlopen, ModuleEntry,
 * factory; the destructor undoes it in reverse. When no path is given, findDefaultBundle tries a
 * list of usual places and takes the first that holds a library.
 */
#include "tools/vuru/plugin_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/vuru/elf_check.h"

namespace fs = std::filesystem;

namespace vuru {

namespace {
constexpr const char* kArchFolder = "x86_64-linux";

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

std::string bundleLibraryPath(const std::string& bundle) {
  const fs::path root(bundle);
  const fs::path arch = root / "Contents" / kArchFolder;
  std::string stem = root.filename().string();
  // A trailing slash leaves the filename empty: "/x/Foo.vst3/" falls back to its parent's name,
  // "Foo.vst3", and so looks for Foo.so.
  if (stem.empty()) stem = root.parent_path().filename().string();
  const fs::path named = arch / (fs::path(stem).stem().string() + ".so");
  if (isFile(named)) return named.string();
  // Some bundles name their library differently from the folder.
  std::error_code ec;
  // Directory order is unspecified, so with several libraries any one may be picked. A missing
  // folder sets ec, and the result is empty.
  for (fs::directory_iterator it(arch, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".so" && isFile(it->path())) return it->path().string();
  }
  return {};
}

std::unique_ptr<PluginModule> PluginModule::open(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    error = "plug-in not found: " + path;
    return nullptr;
  }
  std::string library;
  if (fs::is_directory(path, ec)) {
    library = bundleLibraryPath(path);
    if (library.empty()) {
      error = "not a VST 3 bundle for " + std::string(kArchFolder) + " (no Contents/" +
              kArchFolder + "/*.so): " + path;
      return nullptr;
    }
  } else {
    // A name without a folder would send dlopen searching the system's library path.
    library = fs::absolute(path, ec).string();
  }
  // Done before dlopen, because loading already runs the library's own initialisers.
  if (!checkElfComplete(library, error)) return nullptr;
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of processing;
  // RTLD_LOCAL keeps this library's symbols from satisfying those of others loaded later.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load plug-in " + library + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  using EntryFn = bool (*)(void*);
  using FactoryFn = Steinberg::IPluginFactory* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry"));
  auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
  if (getFactory == nullptr) {
    dlclose(handle);
    error = "not a VST 3 module (no GetPluginFactory): " + library;
    return nullptr;
  }
  // A module without ModuleEntry is accepted. If the entry fails, ModuleExit is not called, as
  // there is no successful entry to balance.
  if (entry != nullptr && !entry(handle)) {
    dlclose(handle);
    error = "the plug-in's ModuleEntry failed: " + library;
    return nullptr;
  }
  Steinberg::IPluginFactory* factory = getFactory();
  if (factory == nullptr) {
    auto exitFn = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    if (exitFn) exitFn();
    dlclose(handle);
    error = "the plug-in returned no factory: " + library;
    return nullptr;
  }
  std::unique_ptr<PluginModule> module(new PluginModule);
  module->handle_ = handle;
  module->factory_ = factory;
  module->bundlePath_ = path;
  module->libraryPath_ = library;
  return module;
}

PluginModule::~PluginModule() {
  // The factory's code lives in the library, so it must be released before ModuleExit and dlclose.
  if (factory_ != nullptr) factory_->release();
  if (handle_ != nullptr) {
    auto exitFn = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    if (exitFn) exitFn();
    dlclose(handle_);
  }
}

std::vector<std::string> defaultBundleCandidates(const std::string& exeDir) {
  std::vector<std::string> out;
  if (!exeDir.empty()) {
    fs::path dir(exeDir);
    // The build tree keeps the bundle at its top, a few levels above tools/vuru.
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
      // From /b/tools/vuru this adds /b/tools/vuru, /b/tools and /b, nearest first.
      out.push_back((dir / kDefaultBundleName).string());
      dir = dir.parent_path();
    }
    // Covers an installed layout: /opt/bin leads to /opt/lib/vst3.
    out.push_back((fs::path(exeDir) / ".." / "lib" / "vst3" / kDefaultBundleName).lexically_normal().string());
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    out.push_back((fs::path(home) / ".vst3" / kDefaultBundleName).string());
  }
  out.push_back(std::string("/usr/lib/vst3/") + kDefaultBundleName);
  out.push_back(std::string("/usr/local/lib/vst3/") + kDefaultBundleName);
  return out;
}

std::string findDefaultBundle(const std::string& exeDir) {
  for (const std::string& candidate : defaultBundleCandidates(exeDir)) {
    // A folder of the right name without a library inside is passed over.
    if (!bundleLibraryPath(candidate).empty()) return candidate;
  }
  return {};
}

}  // namespace vuru

// The module's exported entry points. Loading and unloading do no work: the
// only global is the static factory.
#include "host/varnholt_vst3_factory.h"
#include "pluginterfaces/base/fplatform.h"

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  varnholt::host::VarnholtVst3Factory& factory = varnholt::host::moduleFactory();
  factory.addRef();
  return &factory;
}

SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
SMTG_EXPORT_SYMBOL bool bundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool bundleExit() { return true; }

}  // extern "C"

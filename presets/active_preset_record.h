// Whether the instance's values are still those of the preset it names as
// active, judged from that preset's own record rather than from what changed.
#pragma once

namespace varnholt::plugin {

class VarnholtPluginInstance;

// Compares the current values with the record of the active preset as loading
// it now would give (a factory program keeps the current Zero-Latency Live; a
// locked mix group keeps the current values): the user file of the active
// stem, the Init record, or the factory preset of the active index. True when
// they differ or the user file is gone or unreadable; an imported preset,
// which keeps no record, answers its current modified flag. Main thread.
bool valuesDifferFromActivePreset(const VarnholtPluginInstance& instance);

}  // namespace varnholt::plugin

// Arbitrary text pasted as a preset: the parser and the instance's import
// agree, a refused text changes nothing, an imported name is one safe line of
// at most 80 bytes, and the exported text of the result imports to the same sound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/preset_clipboard_text.h"
#include "presets/preset_text_exchange.h"

namespace {

using namespace varnholt::plugin;

void check(bool ok) {
    if (!ok) std::abort();
}

bool safeName(const std::string& name) {
    if (name.empty() || name.size() > kMaxImportedPresetNameBytes) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<VarnholtPluginInstance> inst = std::make_unique<VarnholtPluginInstance>();
    static const std::unique_ptr<VarnholtPluginInstance> other = std::make_unique<VarnholtPluginInstance>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    PresetClipboardContents parsed;
    const bool parses = parsePresetClipboardText(text, parsed);
    varnholt::dsp::VarnholtParams record;
    double xL, yL, xR, yR;
    const bool readable =
        parses && deserializeParamsFromBuffer(parsed.record.data(), parsed.record.size(), record, xL, yL, xR, yR);
    if (parses) check(safeName(parsed.name));

    inst->presetDirty.store(true);
    const varnholt::dsp::VarnholtParams before = inst->buildEngineParams();
    const std::string nameBefore = inst->customNameCopy();
    const bool imported = importPresetFromClipboardText(*inst, text);
    check(imported == readable);
    if (!imported) {
        check(inst->buildEngineParams() == before && inst->customNameCopy() == nameBefore && inst->presetDirty.load());
        return 0;
    }
    check(inst->customNameCopy() == parsed.name && !inst->presetDirty.load());
    for (uint32_t id = 0; id < kNumParameters; ++id) check(std::isfinite(inst->getPlainParam(id)));

    const std::string exported = exportPresetToClipboardText(*inst);
    check(importPresetFromClipboardText(*other, exported));
    check(other->buildEngineParams() == inst->buildEngineParams());
    // The name travels as written, except that a trailing `data=` loses its "=".
    check(other->customNameCopy() == clipboardAttribute(exported, "name"));
    const std::string& original = parsed.name;
    const std::string copied = other->customNameCopy();
    check(copied == original || (copied.size() == original.size() && copied.back() == ' ' && original.back() == '='));
    return 0;
}

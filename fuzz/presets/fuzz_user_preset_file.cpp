// Arbitrary bytes as a user preset file: the decoder and the instance's loader
// agree, a refused file changes nothing, a loaded one leaves a sane instance,
// and a decoded file survives re-encoding.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/user_preset_file_format.h"
#include "presets/user_presets.h"

namespace {

using namespace varnholt::plugin;

// Runs each input through the decoding functions in memory and then, written to a scratch file,
// through the instance's loader, and aborts when the two verdicts differ. The first half's results
// are the expectation for the second, so decoding has to come first. One scene with its directory
// and instance serves all inputs, so what an earlier load left in the instance is still there for
// the next.
void check(bool ok) {
    if (!ok) std::abort();
}

bool storedText(const std::string& s) { return s.size() <= kUserPresetTextFieldSize - 1 && s.find('\0') == std::string::npos; }

struct Scene {
    Scene() {
        dir = std::filesystem::temp_directory_path() / ("vuru_fuzz_preset_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        file = dir / "input.owkpreset";
        // Created after XDG_DATA_HOME points at the scratch directory, so a lookup of that
        // variable from here on doesn't find the user's own data.
        instance = std::make_unique<VarnholtPluginInstance>();
    }
    ~Scene() {
        // With an error code the removal reports failure instead of throwing out of a destructor,
        // which would terminate the process.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir, file;
    std::unique_ptr<VarnholtPluginInstance> instance;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene scene;
    VarnholtPluginInstance& inst = *scene.instance;

    UserPresetFileContents fields;
    const bool hasFields = readUserPresetFileFields(data, size, fields);
    if (hasFields) check(storedText(fields.name) && storedText(fields.category));
    UserPresetFileContents decoded;
    const bool decodes = decodeUserPresetFile(data, size, decoded);
    check(!decodes || hasFields);
    varnholt::dsp::VarnholtParams record;
    double xL, yL, xR, yR;
    const bool readable = decodes && deserializeParamsFromBuffer(decoded.record.data(), decoded.record.size(), record,
                                                                 xL, yL, xR, yR);
    if (decodes) {
        // Re-encoding keeps name and record; an empty category becomes the default.
        const UserPresetFileImage image = encodeUserPresetFile(decoded.name, decoded.category, decoded.record);
        UserPresetFileContents again;
        check(decodeUserPresetFile(image.data(), image.size(), again));
        check(again.record == decoded.record);
        check(again.name == decoded.name);
        check(again.category == (decoded.category.empty() ? std::string(kDefaultUserPresetCategory) : decoded.category));
    }

    {
        // The block closes the stream, so the bytes are flushed before the loader opens the file;
        // truncation drops the tail of a longer earlier input.
        std::ofstream out(scene.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Set first so that both outcomes show: a refusal must leave the flag standing, a load must
    // clear it.
    inst.presetDirty.store(true);
    const varnholt::dsp::VarnholtParams before = inst.buildEngineParams();
    const std::string nameBefore = inst.customNameCopy();
    const bool loaded = loadUserPresetFile(inst, scene.file);
    // The loader must refuse an oversized file even when the in-memory decoder accepts its bytes.
    check(loaded == (readable && size <= kUserPresetMaxFileBytes));
    if (!loaded) {
        check(inst.buildEngineParams() == before && inst.customNameCopy() == nameBefore && inst.presetDirty.load());
        return 0;
    }
    check(inst.customNameCopy() == decoded.name && activeUserPresetStem(inst) == "input");
    check(!inst.presetDirty.load());
    for (uint32_t id = 0; id < kNumParameters; ++id) check(std::isfinite(inst.getPlainParam(id)));
    return 0;
}

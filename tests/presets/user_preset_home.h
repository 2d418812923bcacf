// A fresh per-user folder for every test, so preset files and favourites never
// touch the real home folder or leak between tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin::testing {

class UserPresetHome : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vuru_user_presets_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        presets_ = getUserPresetsDir();
        ASSERT_EQ(presets_, root_ / "data" / "Orrinwake" / "Presets");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The instance holds the whole engine: keep it off the stack.
    static std::unique_ptr<VarnholtPluginInstance> makeInstance() { return std::make_unique<VarnholtPluginInstance>(); }

    static void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every name in a folder, sorted.
    static std::vector<std::string> folderNames(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every path below the temporary root, to show nothing was written elsewhere.
    std::vector<std::string> everythingBelowRoot() const {
        std::vector<std::string> paths;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            paths.push_back(std::filesystem::relative(e.path(), root_).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::filesystem::path root_;
    std::filesystem::path presets_;
};

}  // namespace varnholt::plugin::testing

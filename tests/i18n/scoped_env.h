// Test helpers: environment variables and a scratch folder that are restored
// or removed when the test ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vuru_test {

// Keeps one entry per variable with the value it had before the first set(). The environment
// belongs to the whole process, so other threads shouldn't read it meanwhile.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first.c_str(), it->second);
    }
    // Sets (or with nullptr unsets) a variable, remembering its first value.
    void set(const char* name, const char* value) {
        bool known = false;
        for (const auto& s : saved_) known = known || s.first == name;
        // Setting a variable from A to B and then to C must restore A, so a second call saves
        // nothing.
        if (!known) {
            const char* old = std::getenv(name);
            // Copies the text before apply() changes the variable, as the pointer from getenv may
            // not survive that. An empty optional means it was unset.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        apply(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

private:
    static void apply(const char* name, const std::optional<std::string>& v) {
        if (v) ::setenv(name, v->c_str(), 1);
        else ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        // The process id separates parallel test programs, the counter separates folders within
        // one.
        path_ = std::filesystem::temp_directory_path() /
                ("vuru_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        // A process id can be reused, so leftovers under the same name are cleared first.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

}  // namespace vuru_test

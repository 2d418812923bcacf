/*
 * Replaces a file by writing a temporary neighbour, flushing it and renaming it over the target,
 * so a reader finds either the old or the new content.
 */
#include "presets/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace varnholt::plugin {
namespace {

bool writeAll(int fd, std::string_view bytes) noexcept {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes; the loop continues with the rest.
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept {
    try {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
        char suffix[48];
        // The process id separates processes and the counter separates calls within one, so
        // simultaneous saves use different names.
        std::snprintf(suffix, sizeof(suffix), ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
        std::string name(".");
        name.append(target.filename().string());
        name.append(suffix);
        const std::string tmp = (dir / name).string();
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = writeAll(fd, bytes);
        // The call stands left of the && so that flush and close run even after a failed write,
        // and the descriptor is released.
        ok = (::fsync(fd) == 0) && ok;
        ok = (::close(fd) == 0) && ok;
        if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
        if (!ok) {
            ::unlink(tmp.c_str());
            return false;
        }
        // Make the rename itself durable; a failure here no longer endangers the old file.
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    } catch (...) {
        // Path and string operations can throw, which would end the process in a noexcept
        // function.
        return false;
    }
}

}  // namespace varnholt::plugin

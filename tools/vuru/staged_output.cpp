/*
 * Writes output files through a temporary neighbour that takes the real name only at the end. A
 * StagedOutput goes through open, writing to fd(), finish and commit in that order; commit refuses
 * a file that finish did not complete, and a failed finish or commit drops the temporary. Its name
 * also sits in a small global table, from which removePendingTemporaryFile can delete it without
 * allocating.
 */
#include "tools/vuru/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vuru {

namespace {

// Names of temporary files in progress, read by the signal handler: plain
// buffers written before the flag is raised, no allocation there.
constexpr int kPendingSlots = 4;
constexpr std::size_t kMaxTempPath = 4096;
char gPendingTemp[kPendingSlots][kMaxTempPath];
volatile std::sig_atomic_t gPendingSet[kPendingSlots] = {};

constexpr const char* kTempMarker = ".vuru-";
constexpr std::size_t kTempSuffixLength = 6;  // the XXXXXX of mkstemp

int claimSlot() {
  for (int i = 0; i < kPendingSlots; ++i) {
    // Both must be clear: open writes the name before it raises the flag, and
    // removePendingTemporaryFile lowers the flag but leaves the name.
    if (gPendingSet[i] == 0 && gPendingTemp[i][0] == 0) return i;
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot < 0) return;
  // The flag goes down first, so that the handler does not meet a raised flag with an emptied
  // name.
  gPendingSet[slot] = 0;
  gPendingTemp[slot][0] = 0;
}

std::string cannotWrite(const std::string& path, int err) {
  return "cannot write " + path + ": " + std::strerror(err);
}

// ".NAME.vuru-XXXXXX" with six letters or digits: the names makeTemporary gives.
bool isOurTemporaryName(const std::string& name) {
  // In ".out.wav.vuru-Ab12Cd" the marker is at 8 and the suffix starts at 14, leaving 20 - 14 = 6
  // characters. A marker below 2 would mean no file name after the dot.
  const std::size_t marker = name.rfind(kTempMarker);
  if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) return false;
  const std::size_t suffix = marker + std::strlen(kTempMarker);
  if (name.size() - suffix != kTempSuffixLength) return false;
  for (std::size_t i = suffix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A rename changes the folder, so the folder needs an fsync of its own. Failures are ignored.
void syncFolder(const fs::path& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

fs::path folderOf(const std::string& file) {
  const fs::path dir = fs::path(file).parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

}  // namespace

bool outputTarget(const std::string& path, std::string& target, std::string& error) {
  fs::path p(path);
  // The hop limit ends a loop of links with ELOOP. A path that does not exist is a valid target:
  // it is the new file.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p.string();
      return true;
    }
    std::error_code ec;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) {
      error = "cannot write " + path + ": " + ec.message();
      return false;
    }
    // A relative link counts from the folder that holds it: out/a.wav pointing to b.wav gives
    // out/b.wav.
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  error = cannotWrite(path, ELOOP);
  return false;
}

void removeStaleTemporaries(const std::string& folder) {
  std::error_code ec;
  const std::time_t now = std::time(nullptr);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isOurTemporaryName(name)) continue;
    struct stat st {};
    // lstat does not follow links, so a link with a matching name is skipped, as are other users'
    // files.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (now - st.st_mtime < kStaleTemporarySeconds) continue;  // may be another run's write in progress
    ::unlink(it->path().c_str());
  }
}

StagedOutput::~StagedOutput() { drop(); }

// Can be called in any state: after finish only the file name and slot remain to be cleared, and
// after commit nothing does.
void StagedOutput::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  releaseSlot(slot_);
  slot_ = -1;
}

bool StagedOutput::open(const std::string& path, std::string& error) {
  drop();
  path_ = path;
  finished_ = false;
  if (!outputTarget(path, target_, error)) return false;
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  // A device or pipe would be replaced by a plain file, not written into.
  if (exists && !S_ISREG(existing.st_mode)) {
    error = "cannot write " + path + ": it is not a regular file";
    return false;
  }
  const fs::path target(target_);
  const fs::path dir = folderOf(target_);
  removeStaleTemporaries(dir.string());
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += kTempMarker;
  leaf += "XXXXXX";
  const std::string pattern = (dir / leaf).string();
  // The slot buffer must also hold the terminating zero.
  if (pattern.size() >= kMaxTempPath) {
    error = "output path too long: " + path;
    return false;
  }
  const int slot = claimSlot();
  if (slot < 0) {
    error = "too many output files at once: " + path;
    return false;
  }
  std::memcpy(gPendingTemp[slot], pattern.c_str(), pattern.size() + 1);
  // mkstemp replaces the XXXXXX inside the slot itself, so the handler's table holds the real
  // name. The flag is raised only once the file exists.
  const int fd = ::mkstemp(gPendingTemp[slot]);
  if (fd < 0) {
    const int err = errno;
    gPendingTemp[slot][0] = 0;
    error = cannotWrite(path, err);
    return false;
  }
  gPendingSet[slot] = 1;
  slot_ = slot;
  fd_ = fd;
  temp_ = gPendingTemp[slot];
  // mkstemp makes the file private: give it the bits of the file it replaces,
  // or those a new file gets.
  mode_t mode = 0;
  if (exists && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  return true;
}

bool StagedOutput::finish(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": no file open";
    return false;
  }
  const bool synced = ::fsync(fd_) == 0;
  // Saved before close can overwrite errno; a sync error takes precedence in the message.
  const int syncErr = errno;
  const bool closed = ::close(fd_) == 0;
  const int closeErr = errno;
  fd_ = -1;
  if (!synced || !closed) {
    error = cannotWrite(path_, synced ? closeErr : syncErr);
    drop();
    return false;
  }
  finished_ = true;
  return true;
}

bool StagedOutput::commit(std::string& error) {
  if (!finished_ || temp_.empty()) {
    error = "cannot write " + path_ + ": the file was not completed";
    drop();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = cannotWrite(path_, errno);
    drop();
    return false;
  }
  // With the name cleared, drop has nothing to unlink and isOpen turns false.
  temp_.clear();
  releaseSlot(slot_);
  slot_ = -1;
  // Make the rename itself durable; a failure here no longer endangers the old file.
  syncFolder(folderOf(target_));
  return true;
}

bool commitAll(std::initializer_list<StagedOutput*> outputs, std::string& error) {
  for (StagedOutput* o : outputs) {
    // Outputs that were never opened are skipped, so a command can pass its optional ones too.
    if (o->isOpen() && !o->commit(error)) return false;
  }
  return true;
}

void removePendingTemporaryFile() {
  for (int i = 0; i < kPendingSlots; ++i) {
    if (gPendingSet[i]) {
      ::unlink(gPendingTemp[i]);
      gPendingSet[i] = 0;
    }
  }
}

}  // namespace vuru

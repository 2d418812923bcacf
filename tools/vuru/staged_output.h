// Output files of a command: each is written beside the file it replaces under
// a temporary name, flushed to disk, and renamed into place only once every
// output of the command is complete, so a failed command leaves every
// existing file as it was. A replaced file keeps its permission bits, and a
// symbolic link is written through to its target.
#pragma once

#include <initializer_list>
#include <string>

namespace vuru {

class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();  // removes the temporary file unless committed
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Creates the temporary file for `path`; write to fd(), then finish().
  bool open(const std::string& path, std::string& error);
  int fd() const { return fd_; }
  // Flushes the written bytes to disk and closes the temporary file.
  bool finish(std::string& error);
  // Renames the finished file into place.
  bool commit(std::string& error);
  bool isOpen() const { return !temp_.empty(); }
  const std::string& path() const { return path_; }

 private:
  void drop();
  std::string path_, target_, temp_;
  int fd_ = -1;
  int slot_ = -1;
  bool finished_ = false;
};

// Commits every opened output; all of them must be finished.
bool commitAll(std::initializer_list<StagedOutput*> outputs, std::string& error);

// The file a write to `path` replaces: `path` with symbolic links followed.
bool outputTarget(const std::string& path, std::string& target, std::string& error);

// Temporary files of ours left behind by a killed run are removed from a
// folder before a new one is made there once they are this old.
inline constexpr long kStaleTemporarySeconds = 3600;
void removeStaleTemporaries(const std::string& folder);

// Removes the temporary files of writes in progress; safe in a signal handler.
void removePendingTemporaryFile();

}  // namespace vuru

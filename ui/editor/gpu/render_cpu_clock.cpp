/*
 * Adds up the CPU clocks of the calling thread and of the rasterizer threads, which a scan of
 * /proc picks out by name. The scan stores thread ids and now() reads their clocks, so a scan
 * between two readings changes the set being summed.
 */
#include "ui/editor/gpu/render_cpu_clock.h"

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varnholt::ui::gpu {
namespace {

constexpr double kRescanSeconds = 2.0;

double seconds(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The kernel's per-thread CPU clock of another thread of this process, as
// glibc's pthread_getcpuclockid builds it (CPUCLOCK_SCHED | CPUCLOCK_PERTHREAD).
clockid_t threadCpuClock(int tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

// Compares only the prefix, so numbered names match too. A thread that exits during the scan has
// no file to open and counts as no match.
bool isRasterizerThread(const char* tid) {
  const std::string path = std::string("/proc/self/task/") + tid + "/comm";
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char name[32] = {};
  const bool ok = std::fgets(name, sizeof name, f) != nullptr;
  std::fclose(f);
  return ok && std::strncmp(name, "llvmpipe", 8) == 0;
}

}  // namespace

void RenderCpuClock::rescan() {
  // Stamped before the directory is opened, so a failed scan also waits out the interval before
  // rescanIfStale() tries again.
  lastScanWall_ = seconds(CLOCK_MONOTONIC);
  tids_.clear();
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (isRasterizerThread(e->d_name)) tids_.push_back(std::atoi(e->d_name));
  }
  closedir(dir);
}

void RenderCpuClock::rescanIfStale() {
  // The initial -1 forces a scan on first use.
  if (lastScanWall_ < 0.0 || seconds(CLOCK_MONOTONIC) - lastScanWall_ > kRescanSeconds) rescan();
}

double RenderCpuClock::now() const {
  double total = seconds(CLOCK_THREAD_CPUTIME_ID);
  for (int tid : tids_) total += seconds(threadCpuClock(tid));  // an exited thread reads 0
  return total;
}

}  // namespace varnholt::ui::gpu

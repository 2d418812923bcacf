// CPU time a GL frame costs: the render thread's own plus that of Mesa's
// software rasterizer threads, which do the drawing on machines without a GPU.
// Use on one thread (the render worker).
#pragma once

#include <vector>

namespace varnholt::ui::gpu {

class RenderCpuClock {
 public:
  // Seconds of CPU time consumed so far by this thread and the rasterizer
  // threads found at the last scan. Only differences taken without a scan
  // in between are meaningful.
  double now() const;
  // Looks for rasterizer threads again (they appear when a context is made).
  void rescan();
  // Rescans when the last scan is more than two seconds old.
  void rescanIfStale();
  int rasterizerThreads() const { return static_cast<int>(tids_.size()); }

 private:
  double lastScanWall_ = -1.0;
  std::vector<int> tids_;
};

}  // namespace varnholt::ui::gpu

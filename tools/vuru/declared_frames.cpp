/*
 * Reads up to the first 64 KiB of a file, tells WAV from AIFF by the tags at bytes 0 and 8, and
 * walks the chunks in that buffer for the frame count. WAV sizes are little-endian and the count
 * is the data size divided by the block size; AIFF is big-endian and stores the count outright. A
 * file that cannot be opened, is not recognised or shows no count in the buffer gives -1.
 */
#include "tools/vuru/declared_frames.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vuru {

namespace {

// Headers sit at the start; a data chunk further in than this is not looked for.
constexpr std::size_t kHeaderBytes = 1 << 16;

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::int64_t wavFrames(const std::vector<unsigned char>& h) {
  std::uint16_t blockAlign = 0;
  for (std::size_t pos = 12; pos + 8 <= h.size();) {
    const unsigned char* id = h.data() + pos;
    const std::uint32_t size = le32(id + 4);
    // The block size sits 12 bytes into the fmt body, so 14 body bytes must be in the buffer. A
    // data chunk met before fmt finds blockAlign still 0 and gives -1.
    if (std::memcmp(id, "fmt ", 4) == 0 && pos + 8 + 14 <= h.size()) blockAlign = le16(id + 8 + 12);
    if (std::memcmp(id, "data", 4) == 0) {
      // 0 and 0xFFFFFFFF mark a length the writer did not know.
      if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu) return -1;
      return static_cast<std::int64_t>(size / blockAlign);
    }
    // Chunk bodies are padded to an even length that the size field leaves out: a 5-byte body
    // moves on by 8 + 5 + 1 = 14.
    pos += 8 + static_cast<std::size_t>(size) + (size & 1u);
  }
  return -1;
}

std::int64_t aiffFrames(const std::vector<unsigned char>& h) {
  for (std::size_t pos = 12; pos + 8 <= h.size();) {
    const unsigned char* id = h.data() + pos;
    const std::uint32_t size = be32(id + 4);
    if (std::memcmp(id, "COMM", 4) == 0) {
      if (pos + 8 + 6 > h.size()) return -1;
      // The COMM body opens with a 2-byte channel count; the 32-bit frame count follows it.
      return static_cast<std::int64_t>(be32(id + 8 + 2));
    }
    pos += 8 + static_cast<std::size_t>(size) + (size & 1u);
  }
  return -1;
}

}  // namespace

std::int64_t declaredFrames(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::vector<unsigned char> h(kHeaderBytes);
  // Shrinks the buffer to the bytes really read, which the bounds checks in both walkers depend on
  // for short files.
  h.resize(std::fread(h.data(), 1, h.size(), f));
  std::fclose(f);
  if (h.size() < 12) return -1;
  if (std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WAVE", 4) == 0) return wavFrames(h);
  if (std::memcmp(h.data(), "FORM", 4) == 0 &&
      (std::memcmp(h.data() + 8, "AIFF", 4) == 0 || std::memcmp(h.data() + 8, "AIFC", 4) == 0)) {
    return aiffFrames(h);
  }
  return -1;
}

}  // namespace vuru

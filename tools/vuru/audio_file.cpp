#include "tools/vuru/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vuru {

namespace {

// Written before the temporary file exists and cleared after the rename, read
// by the signal handler: a plain buffer, no allocation there.
char gPendingTemp[4096];
volatile std::sig_atomic_t gPendingSet = 0;

std::string lowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool checkReadable(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    error = "cannot open " + path + ": no such file";
    return false;
  }
  if (fs::is_directory(path, ec)) {
    error = "cannot open " + path + ": it is a folder";
    return false;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A temporary file beside `path`, so that the final rename stays on one file system.
std::string makeTemporary(const std::string& path, std::string& error) {
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += ".vuru-XXXXXX";
  const std::string pattern = (dir / leaf).string();
  if (pattern.size() >= sizeof gPendingTemp) {
    error = "output path too long: " + path;
    return {};
  }
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return {};
  }
  // mkstemp makes the file private; give it the permissions a new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  std::memcpy(gPendingTemp, buf.data(), buf.size());
  gPendingSet = 1;
  return std::string(buf.data());
}

void dropTemporary(const std::string& temp) {
  gPendingSet = 0;
  if (!temp.empty()) ::unlink(temp.c_str());
}

bool commitTemporary(const std::string& temp, const std::string& path, std::string& error) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    dropTemporary(temp);
    return false;
  }
  gPendingSet = 0;
  return true;
}

}  // namespace

void removePendingTemporaryFile() {
  if (gPendingSet) {
    ::unlink(gPendingTemp);
    gPendingSet = 0;
  }
}

bool readAudioFile(const std::string& path, AudioData& out, std::string& error) {
  if (!checkReadable(path, error)) return false;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    error = path + " is not a supported audio file (WAV, FLAC or AIFF): " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    sf_close(file);
    error = path + " has " + std::to_string(info.channels) +
            " channels; only mono and stereo files are supported";
    return false;
  }
  if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
    sf_close(file);
    error = path + " has a sample rate of " + std::to_string(info.samplerate) +
            " Hz; supported rates are 8000 to 384000 Hz";
    return false;
  }
  out.sampleRate = info.samplerate;
  out.channels.assign(static_cast<std::size_t>(info.channels), {});
  const std::size_t ch = static_cast<std::size_t>(info.channels);
  for (auto& c : out.channels) c.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
  std::vector<double> chunk(4096 * ch);
  for (;;) {
    const sf_count_t got = sf_readf_double(file, chunk.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      for (std::size_t c = 0; c < ch; ++c) out.channels[c].push_back(chunk[static_cast<std::size_t>(f) * ch + c]);
    }
  }
  const int status = sf_error(file);
  sf_close(file);
  if (status != SF_ERR_NO_ERROR) {
    error = "cannot read " + path + ": " + sf_error_number(status);
    return false;
  }
  return true;
}

int outputFormatFor(const std::string& path, std::string& error) {
  const std::string ext = lowerExtension(path);
  if (ext == ".wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  if (ext == ".aif" || ext == ".aiff") return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
  error = "unsupported output format '" + (ext.empty() ? path : ext) + "' (use .wav, .flac or .aiff)";
  return 0;
}

bool writeAudioFile(const std::string& path, const AudioData& data, std::string& error) {
  const int format = outputFormatFor(path, error);
  if (format == 0) return false;
  const std::size_t ch = data.channels.size();
  if (ch < 1 || ch > 2) {
    error = "cannot write " + std::to_string(ch) + " channels";
    return false;
  }
  const std::string temp = makeTemporary(path, error);
  if (temp.empty()) return false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(data.sampleRate);
  info.channels = static_cast<int>(ch);
  info.format = format;
  SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    dropTemporary(temp);
    return false;
  }
  // Keep float files exact; integer files are clipped rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<double> chunk(4096 * ch);
  const std::size_t frames = data.frames();
  bool ok = true;
  for (std::size_t start = 0; start < frames && ok; start += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, frames - start);
    for (std::size_t f = 0; f < n; ++f) {
      for (std::size_t c = 0; c < ch; ++c) chunk[f * ch + c] = data.channels[c][start + f];
    }
    ok = sf_writef_double(file, chunk.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
  }
  if (!ok) error = "cannot write " + path + ": " + sf_strerror(file);
  if (sf_close(file) != 0 && ok) {
    ok = false;
    error = "cannot write " + path + ": the file could not be completed";
  }
  if (!ok) {
    dropTemporary(temp);
    return false;
  }
  return commitTemporary(temp, path, error);
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (!checkReadable(path, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  std::uint8_t buf[65536];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::string temp = makeTemporary(path, error);
  if (temp.empty()) return false;
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f != nullptr;
  if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    dropTemporary(temp);
    return false;
  }
  return commitTemporary(temp, path, error);
}

bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

}  // namespace vuru

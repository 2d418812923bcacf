/*
 * Loads audio files into planar doubles and writes audio or raw bytes through a StagedOutput.
 * Reading checks the path first, then the channel count and sample rate, then decodes in blocks
 * and compares the result with the declared length. The stage functions open, fill and finish an
 * output but leave the commit to the caller, so several outputs can be prepared before one is put
 * in place; the write functions do both steps. Failures return false with a message in `error`.
 */
#include "tools/vuru/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/vuru/declared_frames.h"

namespace fs = std::filesystem;

namespace vuru {

namespace {

// Lets "take.WAV" match ".wav"; a path without an extension gives an empty string. std::tolower is
// undefined for negative values, hence the cast to unsigned char.
std::string lowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Exists to give clear messages before a file is opened. The file can still change between this
// check and the open, so callers test the open as well.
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

// Bytes per frame of an uncompressed sample format, 0 for compressed ones.
std::size_t pcmBytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    // Companded, but still a fixed byte per sample, so the frame count can be bounded from the
    // file size.
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// A header's frame count is a hint, never trusted for allocation: what is
// reserved up front stays within what a file of this size can hold (for
// compressed data, one frame per byte; anything beyond grows as it is read).
std::size_t framesToReserve(sf_count_t declared, std::uintmax_t fileBytes, int channels, int format) {
  if (declared <= 0) return 0;
  const std::size_t perSample = pcmBytesPerSample(format);
  // A 1,000,000-byte file of 16-bit stereo holds at most 250,000 frames, whatever its header
  // claims. The caller has already ensured at least one channel, so the divisor is not zero.
  const std::uintmax_t bound = perSample > 0 ? fileBytes / (perSample * static_cast<std::size_t>(channels)) : fileBytes;
  return static_cast<std::size_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(declared), bound));
}

std::string secondsText(std::int64_t frames, double rate) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", static_cast<double>(frames) / rate);
  return buf;
}

}  // namespace

// `out` is left alone until the header checks pass, but a later decoding error leaves partial data
// in it, so use it only when this returns true. Every exit after the open must close the handle.
bool readAudioFile(const std::string& path, AudioData& out, std::string& error, std::string* warning) {
  if (!checkReadable(path, error)) return false;
  std::error_code ec;
  const bool regular = fs::is_regular_file(path, ec);
  // Only a regular file has a useful size. For a pipe the 0 means nothing is reserved and the
  // vectors grow while reading.
  const std::uintmax_t fileBytes = regular ? fs::file_size(path, ec) : 0;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // With no handle to ask, a null argument makes libsndfile report why the last open failed.
    error = path + " is not a supported audio file (WAV, FLAC or AIFF): " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    sf_close(file);
    error = path + " has " + std::to_string(info.channels) +
            " channels; only mono and stereo files are supported";
    return false;
  }
  // The message spells out the limits as text, so change it together with the two constants.
  if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
    sf_close(file);
    error = path + " has a sample rate of " + std::to_string(info.samplerate) +
            " Hz; supported rates are 8000 to 384000 Hz";
    return false;
  }
  out.sampleRate = info.samplerate;
  // Also drops samples left from an earlier read into the same object.
  out.channels.assign(static_cast<std::size_t>(info.channels), {});
  const std::size_t ch = static_cast<std::size_t>(info.channels);
  // file_size returns the largest possible number on failure, so `ec` has to turn that into 0.
  const std::size_t reserve = framesToReserve(info.frames, ec ? 0 : fileBytes, info.channels, info.format);
  for (auto& c : out.channels) c.reserve(reserve);
  std::vector<double> chunk(4096 * ch);
  for (;;) {
    const sf_count_t got = sf_readf_double(file, chunk.data(), 4096);
    // Zero means either the end or an error; sf_error after the loop tells them apart.
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      // Splits interleaved frames into channels: in stereo, the right sample of frame 10 is
      // chunk[21].
      for (std::size_t c = 0; c < ch; ++c) out.channels[c].push_back(chunk[static_cast<std::size_t>(f) * ch + c]);
    }
  }
  // Fetched before sf_close, which destroys the handle; the number alone is enough for the
  // message.
  const int status = sf_error(file);
  sf_close(file);
  if (status != SF_ERR_NO_ERROR) {
    error = "cannot read " + path + ": " + sf_error_number(status);
    return false;
  }
  // libsndfile trims the count of a cut WAV or AIFF file to what it holds; its header still tells.
  const std::int64_t declared = std::max<std::int64_t>(info.frames, regular ? declaredFrames(path) : -1);
  const auto read = static_cast<std::int64_t>(out.frames());
  // A short file is still a success. Reading 48000 of 96000 frames at 48 kHz reports "1.00 s of
  // 2.00 s".
  if (warning != nullptr && read < declared) {
    *warning = path + " is truncated: read " + std::to_string(read) + " of " + std::to_string(declared) +
               " frames (" + secondsText(read, info.samplerate) + " of " + secondsText(declared, info.samplerate) + ")";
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

// Format and channel count are checked before `out` is opened, so a bad request stages nothing.
// The channels must have equal lengths, because frames() measures only the first.
bool stageAudioFile(const std::string& path, const AudioData& data, StagedOutput& out, std::string& error) {
  const int format = outputFormatFor(path, error);
  if (format == 0) return false;
  const std::size_t ch = data.channels.size();
  if (ch < 1 || ch > 2) {
    error = "cannot write " + std::to_string(ch) + " channels";
    return false;
  }
  if (!out.open(path, error)) return false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(data.sampleRate);
  info.channels = static_cast<int>(ch);
  info.format = format;
  // SF_FALSE keeps the descriptor owned by `out`: sf_close must not close it, since finish comes
  // afterwards.
  SNDFILE* file = sf_open_fd(out.fd(), SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Keep float files exact; integer files are clipped rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<double> chunk(4096 * ch);
  const std::size_t frames = data.frames();
  bool ok = true;
  // 10000 frames go out as 4096, 4096 and 1808.
  for (std::size_t start = 0; start < frames && ok; start += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, frames - start);
    for (std::size_t f = 0; f < n; ++f) {
      for (std::size_t c = 0; c < ch; ++c) chunk[f * ch + c] = data.channels[c][start + f];
    }
    ok = sf_writef_double(file, chunk.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
  }
  if (!ok) error = "cannot write " + path + ": " + sf_strerror(file);
  // Closing can still write data, so its result counts. It runs even after a failed write, and
  // `ok` then keeps the earlier message.
  if (sf_close(file) != 0 && ok) {
    ok = false;
    error = "cannot write " + path + ": the file could not be completed";
  }
  return ok && out.finish(error);
}

bool writeAudioFile(const std::string& path, const AudioData& data, std::string& error) {
  StagedOutput out;
  return stageAudioFile(path, data, out, error) && out.commit(error);
}

bool readWholeFile(const std::string& path, std::size_t maxBytes, const char* what, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
  if (!checkReadable(path, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  std::uint8_t buf[65536];
  std::size_t got = 0;
  bool tooLarge = false;
  while (!tooLarge && (got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Counts bytes actually read rather than asking for the file size, so the limit also holds for
    // pipes and growing files. Exactly maxBytes is accepted, and the buffer never exceeds it.
    tooLarge = bytes.size() + got > maxBytes;
    if (!tooLarge) bytes.insert(bytes.end(), buf, buf + got);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge) {
    bytes.clear();
    error = path + " is larger than " + std::to_string(maxBytes >> 20) + " MB, too large for " + what;
    return false;
  }
  if (failed) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool stageWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, StagedOutput& out,
                    std::string& error) {
  if (!out.open(path, error)) return false;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(out.fd(), p, left);
    // Interrupted by a signal before anything was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as a full disk.
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    // write may take only part of the data; the loop continues with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return out.finish(error);
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  StagedOutput out;
  return stageWholeFile(path, bytes, out, error) && out.commit(error);
}

bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  // For existing files this compares the files themselves, so links to one file count as equal.
  // Otherwise the normalised absolute paths are compared, which makes "x/../a.wav" equal to
  // "a.wav" when neither exists.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

}  // namespace vuru

/*
 * Judges whether a library is whole by comparing the ranges its ELF headers declare with the
 * file's size. The entry point identifies the file and picks the 32-bit or 64-bit layout; one
 * template then checks the program header table, the segments and the section header table in
 * turn. needed holds the end of the range under test, so after a failure it is the offset the
 * message reports. Files that cannot be opened, are not ELF or are not little-endian pass, and are
 * left to the loader.
 */
#include "tools/vuru/elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vuru {

namespace {

// pread may return fewer bytes than asked, so this loops until all have arrived. An interrupted
// call is retried; end of file or another error gives false.
bool readAt(int fd, std::uint64_t offset, void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// True when [offset, offset + length) lies inside a file of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Compares by subtraction because offset + length could wrap round for damaged header values.
  return offset <= size && length <= size - offset;
}

template <class Ehdr, class Phdr>
bool checkHeaders(int fd, std::uint64_t size, std::uint64_t& needed) {
  Ehdr eh{};
  needed = sizeof eh;
  if (size < sizeof eh || !readAt(fd, 0, &eh, sizeof eh)) return false;
  const std::uint64_t phBytes = static_cast<std::uint64_t>(eh.e_phnum) * eh.e_phentsize;
  needed = eh.e_phoff + phBytes;
  // The table is read straight into Phdr structs, so a different entry size cannot be used.
  if (eh.e_phentsize != sizeof(Phdr) || !inside(eh.e_phoff, phBytes, size)) return false;
  std::vector<Phdr> ph(eh.e_phnum);
  if (!ph.empty() && !readAt(fd, eh.e_phoff, ph.data(), phBytes)) return false;
  for (const Phdr& p : ph) {
    // A segment with no bytes in the file, such as zero-filled data, has no range to check.
    if (p.p_filesz == 0) continue;
    needed = p.p_offset + p.p_filesz;
    if (!inside(p.p_offset, p.p_filesz, size)) return false;
  }
  // An offset of 0 means there is no section header table.
  if (eh.e_shoff != 0) {
    const std::uint64_t shBytes = static_cast<std::uint64_t>(eh.e_shnum) * eh.e_shentsize;
    needed = eh.e_shoff + shBytes;
    if (!inside(eh.e_shoff, shBytes, size)) return false;
  }
  return true;
}

}  // namespace

bool checkElfComplete(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // the loader reports what it cannot open
  struct stat st {};
  unsigned char ident[EI_NIDENT] = {};
  const bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const std::uint64_t size = readable ? static_cast<std::uint64_t>(st.st_size) : 0;
  // For a file of 4 to 15 bytes only the magic is read, so a 10-byte stump still counts as ELF and
  // is reported as needing 16.
  const bool elf = readable && size >= 4 && readAt(fd, 0, ident, size < EI_NIDENT ? 4 : EI_NIDENT) &&
                   std::memcmp(ident, ELFMAG, SELFMAG) == 0;
  // The headers are read without byte swapping, so other byte orders are not examined.
  if (!elf || (size >= EI_NIDENT && ident[EI_DATA] != ELFDATA2LSB)) {
    ::close(fd);
    return true;
  }
  std::uint64_t needed = 0;
  bool complete = false;
  if (size < EI_NIDENT) {
    needed = EI_NIDENT;
  } else if (ident[EI_CLASS] == ELFCLASS64) {
    complete = checkHeaders<Elf64_Ehdr, Elf64_Phdr>(fd, size, needed);
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    complete = checkHeaders<Elf32_Ehdr, Elf32_Phdr>(fd, size, needed);
  } else {
    complete = true;
  }
  ::close(fd);
  if (!complete) {
    error = "damaged plug-in library " + path + ": the file is " + std::to_string(size) + " bytes but its contents reach to byte " +
            std::to_string(needed) + " (an interrupted copy?); install it again";
  }
  return complete;
}

}  // namespace vuru

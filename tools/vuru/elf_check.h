// A plug-in library checked before dlopen maps it: a file cut short (an
// interrupted copy) would be mapped past its end, and the loader would die
// with SIGBUS instead of reporting an error.
#pragma once

#include <string>

namespace vuru {

// False with `error` naming the file when it starts as an ELF object but its
// program headers, segments or section headers reach past its end. Files that
// are not ELF at all are left to the loader, which says so itself.
bool checkElfComplete(const std::string& path, std::string& error);

}  // namespace vuru

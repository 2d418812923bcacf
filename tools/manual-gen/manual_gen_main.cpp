// vuru_manual_gen [--check] MANUAL.html
// Regenerates the parameter reference inside the manual page; with --check
// it only reports whether the committed page is up to date (exit 1 if not).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "presets/atomic_file.h"
#include "tools/manual-gen/manual_reference.h"

// Exit code 1 comes only from --check on an outdated page; bad usage, reading, marker and writing
// errors all give 2, so a build script can tell them apart.
int main(int argc, char** argv) {
    bool check = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (path == nullptr) path = argv[i];
        else path = "";
    }
    if (path == nullptr || path[0] == '\0') {
        std::fprintf(stderr, "usage: vuru_manual_gen [--check] MANUAL.html\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vuru_manual_gen: cannot read %s\n", path);
        return 2;
    }
    // The extra parentheses keep this from being parsed as a function declaration. Binary mode
    // preserves line endings, which the exact comparisons below depend on.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string updated, error;
    // The new page is built completely in memory, so a marker error leaves the file as it was.
    if (!varnholt::manualgen::rewriteParameterReferences(page, updated, error)) {
        std::fprintf(stderr, "vuru_manual_gen: %s: %s\n", path, error.c_str());
        return 2;
    }
    if (check) {
        if (updated == page) return 0;
        std::fprintf(stderr,
                     "vuru_manual_gen: %s: the parameter reference is out of date; run "
                     "vuru_manual_gen %s\n",
                     path, path);
        return 1;
    }
    // An unchanged page is not rewritten, so its modification time stays put and dependent build
    // steps need not run again.
    if (updated == page) return 0;
    if (!varnholt::plugin::replaceFileAtomically(path, updated)) {
        std::fprintf(stderr, "vuru_manual_gen: cannot write %s\n", path);
        return 2;
    }
    std::printf("vuru_manual_gen: updated %s\n", path);
    return 0;
}

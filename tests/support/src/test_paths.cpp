/*
 * Turns a path relative to the running program's folder into an absolute one, whatever the working
 * directory is. The folder found through /proc/self/exe is joined with the path and reduced
 * lexically, and a process-wide set keeps the resulting strings behind the returned pointers.
 */
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vyra_test_paths.h"

namespace {

// "/a/b/../c/./d" -> "/a/c/d"; the program's folder is already free of links, so resolving
// ".." lexically names the same file the build meant.
std::string Normalise(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            // At the root ".." has nothing to drop: "/../a" gives "/a".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string &part : parts) {
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

std::string ProgramDir()
{
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        std::fprintf(stderr, "test paths: cannot read /proc/self/exe\n");
        std::abort();
    }
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/'));
}

}  // namespace

extern "C" const char *vyra_test_path(const char *relative)
{
    static std::mutex lock;
    // Never freed: threads that outlive main may still hold a path.
    static auto *paths = new std::set<std::string>();
    static const std::string base = ProgramDir();
    const std::string rel(relative);
    const std::string full = Normalise(!rel.empty() && rel[0] == '/' ? rel : base + "/" + rel);
    std::lock_guard<std::mutex> hold(lock);
    // Inserting never moves a set's existing strings, so pointers handed out earlier stay valid; a
    // repeated path gets the same pointer again.
    return paths->insert(full).first->c_str();
}

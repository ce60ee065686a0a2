// Temporary directories for tests: nothing a test writes may land outside one.
#ifndef VYRA_TEST_TEMP_DIR_H
#define VYRA_TEST_TEMP_DIR_H

#include <errno.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vyra::test {

// Makes a new private directory "<$TMPDIR or /tmp>/<prefix>_XXXXXX" and returns its path, or
// an empty string when it could not be made. The caller removes it. The default prefix is the
// test program's name, so that a directory left behind shows who made it.
inline std::string MakeTempDir(const std::string &prefix = program_invocation_short_name)
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        return std::string();
    }
    return tmpl;
}

// Removes path and everything below it, without following links.
inline void RemoveTree(const std::string &path)
{
    if (path.empty()) {
        return;
    }
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) {
            std::remove(p);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// A directory of its own for one test, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = program_invocation_short_name) : path_(MakeTempDir(prefix)) {}
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Empty when the directory could not be made.
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_TEMP_DIR_H

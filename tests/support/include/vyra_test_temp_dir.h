// Temporary directories for tests: nothing a test writes may land outside one.
#ifndef VYRA_TEST_TEMP_DIR_H
#define VYRA_TEST_TEMP_DIR_H

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The OS layer's log, where the program links it. A line logged late in a program's exit (a
// library's static object ending after the exit handlers ran) makes its folder again, so the
// log is switched off before a whole program's folders go.
extern "C" __attribute__((weak)) void OsLogRecordSwitch(uint8_t on);

namespace vyra::test {

inline void RemoveOwnTempDirs();

// For a process that is ending: the OS log is switched off first, so that a line another thread
// logs meanwhile cannot make a folder again, then the folders this process made go.
inline void EndOwnTempDirs()
{
    if (OsLogRecordSwitch != nullptr) {
        OsLogRecordSwitch(0);
    }
    RemoveOwnTempDirs();
}

// The directories MakeTempDir made, with the process that made each: a fresh child process
// ends without running destructors or exit handlers, so it removes its own ones by this list;
// a process that exits removes at its exit the ones still there (an object never destroyed, a
// folder whose caller forgot it), so that no test program leaves a folder behind.
struct TempDirRegistry {
    std::mutex mutex;
    std::vector<std::pair<pid_t, std::string>> dirs;
};
inline TempDirRegistry &TempDirs()
{
    static TempDirRegistry *registry = [] {
        auto *made = new TempDirRegistry;  // never destroyed: used at exit
        (void)std::atexit([] { EndOwnTempDirs(); });
        return made;
    }();
    return *registry;
}

// Names "<pid of the test program>:<file>": a process the test program started (a death test's
// child, a forked helper) may end without its exit handlers (a death test's _exit, a crash), so
// each directory it makes is also written to that file, and the test program removes them at its
// own exit (src/test_environment.cpp).
inline constexpr const char kChildDirsNote[] = "VYRA_TEST_CHILD_DIRS";

inline void NoteForTheTestProgram(const std::string &dir)
{
    const char *note = std::getenv(kChildDirsNote);
    if (note == nullptr) {
        return;
    }
    char *end = nullptr;
    const long program = std::strtol(note, &end, 10);
    if (end == note || *end != ':' || program == static_cast<long>(getpid())) {
        return;
    }
    const int fd = open(end + 1, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string line = dir + "\n";  // one write: the lines of several children never mix
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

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
    NoteForTheTestProgram(tmpl);
    std::lock_guard<std::mutex> lock(TempDirs().mutex);
    TempDirs().dirs.emplace_back(getpid(), tmpl);
    return tmpl;
}

// Removes path and everything below it, without following links. A service of the test may
// still be writing there (a log line, a database's journal): a pass that leaves the folder
// because a file came in behind it is repeated until the folder is gone.
inline void RemoveTree(const std::string &path)
{
    if (path.empty()) {
        return;
    }
    struct stat st;
    for (int pass = 0; pass < 100 && lstat(path.c_str(), &st) == 0; ++pass) {
        nftw(
            path.c_str(),
            [](const char *p, const struct stat *, int, struct FTW *) {
                std::remove(p);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
}

// Removes what MakeTempDir made in this process and is still there (never a parent's).
inline void RemoveOwnTempDirs()
{
    std::vector<std::string> own;
    {
        std::lock_guard<std::mutex> lock(TempDirs().mutex);
        for (const auto &d : TempDirs().dirs) {
            if (d.first == getpid()) {
                own.push_back(d.second);
            }
        }
    }
    for (const std::string &dir : own) {
        RemoveTree(dir);
    }
}

// Makes a directory as MakeTempDir does, removed with everything in it when the program exits
// (by the process that made it: a forked child that exits leaves it to its parent). For what a
// whole program shares: a test environment's folder, a fuzz target's, a file made once.
inline std::string MakeProgramTempDir(const std::string &prefix = program_invocation_short_name)
{
    struct AtExit {
        std::mutex mutex;
        std::vector<std::pair<pid_t, std::string>> dirs;
    };
    static AtExit *atExit = [] {
        auto *made = new AtExit;  // never destroyed: read by the exit handler
        (void)std::atexit([] {
            std::lock_guard<std::mutex> lock(atExit->mutex);
            bool own = false;
            for (const auto &d : atExit->dirs) {
                own = own || d.first == getpid();
            }
            if (own && OsLogRecordSwitch != nullptr) {
                OsLogRecordSwitch(0);
            }
            for (const auto &d : atExit->dirs) {
                if (d.first == getpid()) {
                    RemoveTree(d.second);
                }
            }
        });
        return made;
    }();
    std::string dir = MakeTempDir(prefix);
    if (!dir.empty()) {
        std::lock_guard<std::mutex> lock(atExit->mutex);
        atExit->dirs.emplace_back(getpid(), dir);
    }
    return dir;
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

// A directory for the rest of the program, removed at its exit (MakeProgramTempDir): for what
// services write until the program ends, where a TempDir that is never destroyed stayed behind.
class ProgramTempDir {
public:
    explicit ProgramTempDir(const std::string &prefix = program_invocation_short_name)
        : path_(MakeProgramTempDir(prefix))
    {
    }
    ProgramTempDir(const ProgramTempDir &) = delete;
    ProgramTempDir &operator=(const ProgramTempDir &) = delete;

    // Empty when the directory could not be made.
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_TEMP_DIR_H

// A program started with its trace file named: it traces from its start, and another process
// reads its notes from the file while it runs and after it ended. The traced program is this one
// again, run with the file named and only the case that notes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyra_os_trace.h"
#include "vyra_test_temp_dir.h"

extern char **environ;

namespace {

constexpr char kChildCase[] = "OsTraceFile.NotesOfTheTracedProgram";

std::vector<OsTraceEntry> ReadFile(const std::string &path)
{
    std::vector<OsTraceEntry> v(OS_TRACE_CAPACITY);
    v.resize(OsTraceReadFile(path.c_str(), v.data(), uint32_t(v.size())));
    return v;
}

// The traced program's part: notes a packet of each audio point, then waits until the reader
// has seen them (it removes the file's sibling "go"), then notes one more.
TEST(OsTraceFile, NotesOfTheTracedProgram)
{
    const char *path = std::getenv(OS_TRACE_FILE_ENV);
    if (path == nullptr) {
        GTEST_SKIP() << "run by the reader below";
    }
    EXPECT_EQ(OsTraceOn(), 1) << "tracing from the start";
    const uint8_t rtp[12] = {0x80, 116, 0, 7, 0, 0, 0x03, 0xC0, 0, 0, 0, 1};  // timestamp 960
    for (uint32_t p : {OS_TRACE_SOCKET_IN, OS_TRACE_AUDIO_QUEUED, OS_TRACE_AUDIO_TAKEN, OS_TRACE_AUDIO_DECODER_IN}) {
        OsTraceNoteRtp(p, rtp, sizeof rtp);
    }
    OsTraceNote(OS_TRACE_AUDIO_DEPTH, 42u);
    const std::string go = std::string(path) + ".go";
    while (access(go.c_str(), F_OK) == 0) {
        usleep(1000);
    }
    OsTraceNote(OS_TRACE_AUDIO_CONCEALED, OS_TRACE_KEY_COUNT);
}

TEST(OsTraceFile, AnotherProcessReadsTheNotesOfAProgramTracingIntoAFile)
{
    if (std::getenv(OS_TRACE_FILE_ENV) != nullptr) {
        GTEST_SKIP() << "the traced program";
    }
    const vyra::test::TempDir dir("os_trace_file");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir / "trace";
    const std::string go = path + ".go";
    FILE *f = std::fopen(go.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(ReadFile(path).empty()) << "no file yet";

    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(std::string(OS_TRACE_FILE_ENV) + "=" + path);
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kChildCase;
    char self[] = "/proc/self/exe";
    char *argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()), 0);

    // While it runs: its five notes, in the order taken, keyed by the packet's timestamp.
    std::vector<OsTraceEntry> v;
    for (int i = 0; i < 30000 && (v = ReadFile(path)).size() < 5u; ++i) {
        usleep(1000);
    }
    ASSERT_EQ(v.size(), 5u);
    const uint32_t points[] = {OS_TRACE_SOCKET_IN, OS_TRACE_AUDIO_QUEUED, OS_TRACE_AUDIO_TAKEN,
                               OS_TRACE_AUDIO_DECODER_IN, OS_TRACE_AUDIO_DEPTH};
    const uint32_t keys[] = {960u, 960u, 960u, 960u, 42u};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].point, points[i]) << i;
        EXPECT_EQ(v[i].key, keys[i]) << i;
    }
    std::remove(go.c_str());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // After it ended: the note it took last too.
    v = ReadFile(path);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[5].point, static_cast<uint32_t>(OS_TRACE_AUDIO_CONCEALED));
    EXPECT_EQ(v[5].key, 0u);
    // A file that holds no trace gives nothing.
    f = std::fopen(go.c_str(), "w");
    std::fputs("not a trace", f);
    std::fclose(f);
    EXPECT_TRUE(ReadFile(go).empty());
}

}  // namespace

// Virtual devices over a fixture tree of /sys and a replaced sink list, and the service probe
// against a real Unix socket server.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "vdev_internal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_vdev.h"

namespace {

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

struct Seams {
    ~Seams()
    {
        vyra::vdev::SetSysRootForTest("");
        vyra::vdev::SetSinkListForTest(nullptr);
        vyra::vdev::SetSystemRootForTest("");
        unsetenv("VYRA_VDEV_SOCKET");
    }
};

// The socket asked for; else this user's own service's when it is there; else the system's.
TEST(VdevTest, TheSystemSocketIsTheLastStepOfTheLookup)
{
    Seams seams;
    vyra::test::TempDir run;
    vyra::test::TempDir system;
    const char *oldRun = getenv("XDG_RUNTIME_DIR");
    const std::string keep = oldRun != nullptr ? oldRun : "";
    setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    unsetenv("VYRA_VDEV_SOCKET");
    vyra::vdev::SetSystemRootForTest(system.path());
    char path[256];
    ASSERT_EQ(VyraVdevServiceSocketPath(path, sizeof path), VYRA_VDEV_OK);
    EXPECT_EQ(std::string(path), system.path() + "/run/Corvalink/vdev.sock");
    // A file of another kind there is not this user's service.
    ASSERT_EQ(mkdir((run.path() + "/Corvalink").c_str(), 0700), 0);
    const std::string perUser = run.path() + "/Corvalink/vdev.sock";
    WriteFile(perUser, "");
    ASSERT_EQ(VyraVdevServiceSocketPath(path, sizeof path), VYRA_VDEV_OK);
    EXPECT_EQ(std::string(path), system.path() + "/run/Corvalink/vdev.sock");
    ASSERT_EQ(unlink(perUser.c_str()), 0);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", perUser.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(VyraVdevServiceSocketPath(path, sizeof path), VYRA_VDEV_OK);
    EXPECT_EQ(std::string(path), perUser);
    setenv("VYRA_VDEV_SOCKET", "/elsewhere/vdev.sock", 1);
    ASSERT_EQ(VyraVdevServiceSocketPath(path, sizeof path), VYRA_VDEV_OK);
    EXPECT_STREQ(path, "/elsewhere/vdev.sock");
    close(s);
    if (oldRun != nullptr) {
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// The service's reading of the request lines the calls below send, and of what else may come.
TEST(VdevTest, ServiceRequestLines)
{
    const struct {
        std::string line;
        bool ok;
        uint32_t operation;
        int32_t visible;
        std::string name;
    } rows[] = {
        {"VDEV1 SetVisibility 1", true, vyra::vdev::kSetVisibility, 1, ""},
        {"VDEV1 SetVisibility 0", true, vyra::vdev::kSetVisibility, 0, ""},
        {"VDEV1 SetVisibility -7", true, vyra::vdev::kSetVisibility, -7, ""},
        {"VDEV1 SetVisibility", false, 0, 0, ""},
        {"VDEV1 SetVisibility 99999999999", false, 0, 0, ""},
        {"VDEV1 SetVisibility 1x", false, 0, 0, ""},
        {"VDEV1 CreateVirtualDisplay VyraDisplay(App)", true, vyra::vdev::kCreateVirtualDisplay, 0, "VyraDisplay(App)"},
        {"VDEV1 CreateVirtualDisplay Écran 2", true, vyra::vdev::kCreateVirtualDisplay, 0, "Écran 2"},
        {"VDEV1 CreateVirtualDisplay ", false, 0, 0, ""},
        {"VDEV1 CreateVirtualDisplay " + std::string(1024, 'n'), true, vyra::vdev::kCreateVirtualDisplay, 0,
         std::string(1024, 'n')},
        {"VDEV1 CreateVirtualDisplay " + std::string(1025, 'n'), false, 0, 0, ""},
        {"VDEV1 CreateVirtualDisplay \xC3\x28", false, 0, 0, ""},
        {"VDEV1 CreateVirtualDisplay \xED\xA0\x80", false, 0, 0, ""},  // a surrogate
        {"VDEV1 CreateVirtualDisplay a\tb", false, 0, 0, ""},
        {"VDEV1 DestroyVirtualDisplay", true, vyra::vdev::kDestroyVirtualDisplay, 0, ""},
        {"VDEV1 DestroyVirtualDisplay any", true, vyra::vdev::kDestroyVirtualDisplay, 0, "any"},
        {"VDEV1 Reboot", false, 0, 0, ""},
        {"VDEV2 SetVisibility 1", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line.substr(0, 60));
        vyra::vdev::ServiceRequest q;
        ASSERT_EQ(vyra::vdev::ParseServiceRequest(r.line.data(), r.line.size(), &q), r.ok);
        if (r.ok) {
            EXPECT_EQ(static_cast<uint32_t>(q.operation), r.operation);
            EXPECT_EQ(q.visible, r.visible);
            EXPECT_EQ(q.name, r.name);
        }
    }
    // What the calls send is what the service reads, and what it answers is what they take.
    const std::string sent = vyra::vdev::ServiceRequestLine("CreateVirtualDisplay", "VyraDisplay(App)");
    vyra::vdev::ServiceRequest q;
    ASSERT_TRUE(vyra::vdev::ParseServiceRequest(sent.data(), sent.size() - 1, &q));
    EXPECT_EQ(q.name, "VyraDisplay(App)");
    const std::string reply = vyra::vdev::ServiceReplyLine(-23);
    int32_t v = 0;
    ASSERT_TRUE(vyra::vdev::ParseServiceReply(reply.data(), reply.size(), &v));
    EXPECT_EQ(v, -23);
}

TEST(VdevTest, DevicesByCameraLabelAndSinkName)
{
    Seams seams;
    vyra::test::TempDir dir;
    const std::string v4l = dir.path() + "/class/video4linux";
    ASSERT_EQ(system(("mkdir -p " + v4l + "/video0 " + v4l + "/video1").c_str()), 0);
    struct Case {
        const char *camera;  // label of video1
        std::vector<std::string> sinks;  // beside the PC's own; empty: the list cannot be read
        uint32_t want;
    } cases[] = {
        {"VyraCamera(App)\n", {"CorvalinkVAudio", "CorvalinkVAudioMicSink"}, VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA},
        {"vyracamera(app)\n", {"CorvalinkVAudioMicSink", "CorvalinkVAudio"}, VYRA_VDEV_AUDIO},
        {"CorvalinkVCamera\n", {"CorvalinkVAudio", "CorvalinkVAudioMicSink"}, VYRA_VDEV_AUDIO},  // earlier label
        {"VyraCamera(App)\n", {"CorvalinkVAudio.monitor", "CorvalinkVAudioMicSink"}, VYRA_VDEV_CAMERA},
        // Half a device: the speaker without the microphone's sink, or the other way.
        {"VyraCamera(App)\n", {"CorvalinkVAudio"}, VYRA_VDEV_CAMERA},
        {"VyraCamera(App)\n", {"CorvalinkVAudioMicSink"}, VYRA_VDEV_CAMERA},
        {"Integrated Camera\n", {}, 0u},
    };
    WriteFile(v4l + "/video0/name", "Integrated Camera\n");
    vyra::vdev::SetSysRootForTest(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.camera);
        WriteFile(v4l + "/video1/name", c.camera);
        const std::vector<std::string> sinks = c.sinks;
        vyra::vdev::SetSinkListForTest([sinks](std::vector<std::string> *names) {
            if (sinks.empty()) {
                return false;
            }
            *names = {"alsa_output.pci-0000_00_1f.3.analog-stereo"};
            names->insert(names->end(), sinks.begin(), sinks.end());
            return true;
        });
        uint32_t mask = 99;
        ASSERT_EQ(VyraVdevInstalled(&mask), VYRA_VDEV_OK);
        EXPECT_EQ(mask, c.want);
    }
    EXPECT_EQ(VyraVdevInstalled(nullptr), VYRA_VDEV_ERR_PARAM);
}

TEST(VdevTest, ShortSinkListGivesTheSecondField)
{
    const std::string text = "0\talsa_output.analog\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tSUSPENDED\n"
                             "1\tCorvalinkVAudio\tmodule-null-sink.c\ts16le 2ch 48000Hz\tIDLE\n"
                             "garbage line without tabs\n";
    std::vector<std::string> names = vyra::vdev::ParseShortSinkList(text);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "alsa_output.analog");
    EXPECT_EQ(names[1], "CorvalinkVAudio");
    EXPECT_TRUE(vyra::vdev::ParseShortSinkList("").empty());
}

TEST(VdevTest, ServiceProbeConnectsToTheSocketOrReportsWhy)
{
    Seams seams;
    vyra::test::TempDir dir;
    const std::string path = dir.path() + "/vdev.sock";
    setenv("VYRA_VDEV_SOCKET", path.c_str(), 1);
    EXPECT_EQ(VyraVdevServiceProbe(500), ENOENT);

    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(server, 4), 0);
    EXPECT_EQ(VyraVdevServiceProbe(500), 0);
    close(server);
    EXPECT_EQ(VyraVdevServiceProbe(500), ECONNREFUSED);

    char buf[256];
    ASSERT_EQ(VyraVdevServiceSocketPath(buf, sizeof(buf)), VYRA_VDEV_OK);
    EXPECT_EQ(std::string(buf), path);
    EXPECT_EQ(VyraVdevServiceSocketPath(buf, 4), VYRA_VDEV_ERR_PARAM);
    setenv("VYRA_VDEV_SOCKET", ("/" + std::string(200, 'x')).c_str(), 1);
    EXPECT_EQ(VyraVdevServiceProbe(500), ENAMETOOLONG);
}

} // namespace

namespace {

TEST(VdevRequests, ReplyLinesAreReadStrictly)
{
    const struct {
        const char *text;
        bool ok;
        int32_t result;
    } rows[] = {
        {"VDEV1 0\n", true, 0},
        {"VDEV1 -2147483648\n", true, INT32_MIN},
        {"VDEV1 2147483647\n", true, INT32_MAX},
        {"VDEV1 2147483648\n", false, 0},
        {"VDEV1 -2147483649\n", false, 0},
        {"VDEV1 00000000000000000000001\n", true, 1},
        {"VDEV1 1", false, 0},
        {"VDEV1 \n", false, 0},
        {"VDEV1 -\n", false, 0},
        {"VDEV1 1 \n", false, 0},
        {"VDEV1 1\n\n", false, 0},
        {"VDEV2 1\n", false, 0},
        {"vdev1 1\n", false, 0},
        {"VDEV1 0x10\n", false, 0},
        {"", false, 0},
    };
    for (const auto &r : rows) {
        int32_t v = 77;
        EXPECT_EQ(vyra::vdev::ParseServiceReply(r.text, std::strlen(r.text), &v), r.ok) << r.text;
        EXPECT_EQ(v, r.ok ? r.result : 77) << r.text;
    }
    const std::string longLine = "VDEV1 " + std::string(40, '0') + "\n";
    int32_t v = 0;
    EXPECT_FALSE(vyra::vdev::ParseServiceReply(longLine.data(), longLine.size(), &v));
}

// A peer on the service's socket that answers every request with the same raw bytes; the lines
// it got are kept.
class RawPeer {
public:
    explicit RawPeer(const std::string &path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr;
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0;
    }
    ~RawPeer()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Ok() const { return ok_; }
    // Serves one connection (the caller's request is already on its way).
    std::string AnswerOne(const std::string &raw)
    {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string line;
        char ch;
        while (c >= 0 && line.size() < 256 && recv(c, &ch, 1, 0) == 1 && ch != '\n') {
            line += ch;
        }
        if (c >= 0) {
            (void)send(c, raw.data(), raw.size(), MSG_NOSIGNAL);
            close(c);
        }
        return line;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST(VdevRequests, EachCallSendsItsLineAndTakesOnlyAWellFormedReply)
{
    Seams seams;
    vyra::test::TempDir dir;
    const std::string path = dir.path() + "/vdev.sock";
    setenv("VYRA_VDEV_SOCKET", path.c_str(), 1);
    RawPeer peer(path);
    ASSERT_TRUE(peer.Ok());
    struct Row {
        std::function<int(int32_t *)> call;
        std::string line;
        std::string raw;
        int rc;
        int32_t result;
    } rows[] = {
        {[](int32_t *r) { return VyraVdevSetVisibility(1, r); }, "VDEV1 SetVisibility 1", "VDEV1 0\n", VYRA_VDEV_OK, 0},
        {[](int32_t *r) { return VyraVdevSetVisibility(7, r); }, "VDEV1 SetVisibility 1", "VDEV1 23\n", VYRA_VDEV_OK, 23},
        {[](int32_t *r) { return VyraVdevSetVisibility(0, r); }, "VDEV1 SetVisibility 0", "VDEV1 -5\n", VYRA_VDEV_OK, -5},
        {[](int32_t *r) { return VyraVdevCreateVirtualDisplay("VyraDisplay(App)", r); },
         "VDEV1 CreateVirtualDisplay VyraDisplay(App)", "VDEV1 1\n", VYRA_VDEV_OK, 1},
        {[](int32_t *r) { return VyraVdevDestroyVirtualDisplay(r); }, "VDEV1 DestroyVirtualDisplay", "VDEV1 0\n",
         VYRA_VDEV_OK, 0},
        // A reply that is not one well-formed line.
        {[](int32_t *r) { return VyraVdevSetVisibility(1, r); }, "VDEV1 SetVisibility 1", "VDEV1 x\n", VYRA_VDEV_ERR_REPLY, 42},
        {[](int32_t *r) { return VyraVdevSetVisibility(1, r); }, "VDEV1 SetVisibility 1", "OK\n", VYRA_VDEV_ERR_REPLY, 42},
        {[](int32_t *r) { return VyraVdevSetVisibility(1, r); }, "VDEV1 SetVisibility 1",
         "VDEV1 12345678901234567890123456789\n", VYRA_VDEV_ERR_REPLY, 42},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line + " <- " + row.raw);
        int32_t r = 42;
        int rc = 0;
        std::thread caller([&] { rc = row.call(&r); });
        EXPECT_EQ(peer.AnswerOne(row.raw), row.line);
        caller.join();
        EXPECT_EQ(rc, row.rc);
        EXPECT_EQ(r, row.result);
    }
    // Names that would break the line or its fields never leave.
    int32_t r = 42;
    for (const char *bad : {"", "two\nlines", " lead", "trail ", "tab\there"}) {
        EXPECT_EQ(VyraVdevCreateVirtualDisplay(bad, &r), VYRA_VDEV_ERR_PARAM) << bad;
    }
    EXPECT_EQ(VyraVdevCreateVirtualDisplay(std::string(64, 'a').c_str(), &r), VYRA_VDEV_ERR_PARAM);
    EXPECT_EQ(VyraVdevCreateVirtualDisplay(nullptr, &r), VYRA_VDEV_ERR_PARAM);
    EXPECT_EQ(VyraVdevSetVisibility(1, nullptr), VYRA_VDEV_ERR_PARAM);
    EXPECT_STRNE(VyraVdevStrError(VYRA_VDEV_ERR_REPLY), VyraVdevStrError(VYRA_VDEV_ERR_PEER));
}

TEST(VdevRequests, NoServiceOrAServiceOfAnotherUserIsRefused)
{
    Seams seams;
    vyra::test::TempDir dir;
    const std::string path = dir.path() + "/vdev.sock";
    setenv("VYRA_VDEV_SOCKET", path.c_str(), 1);
    int32_t r = 42;
    EXPECT_EQ(VyraVdevSetVisibility(1, &r), VYRA_VDEV_ERR_SERVICE);
    if (geteuid() != 0) {
        GTEST_SKIP() << "a service of another user needs root to start";
    }
    // A listener run by another user on the path: the answer is not taken.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr;
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(s, 1) != 0) {
            _exit(3);
        }
        (void)!write(ready[1], "r", 1);
        int c = accept(s, nullptr, nullptr);
        if (c >= 0) {
            (void)!send(c, "VDEV1 0\n", 8, MSG_NOSIGNAL);  // the client may have gone
            close(c);
        }
        _exit(0);
    }
    close(ready[1]);
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    close(ready[0]);
    EXPECT_EQ(VyraVdevSetVisibility(1, &r), VYRA_VDEV_ERR_PEER);
    EXPECT_EQ(r, 42);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

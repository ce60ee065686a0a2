// Virtual devices over a fixture tree of /sys and a replaced sink list, and the service probe
// against a real Unix socket server.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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
        unsetenv("VYRA_VDEV_SOCKET");
    }
};

TEST(VdevTest, DevicesByCameraLabelAndSinkName)
{
    Seams seams;
    vyra::test::TempDir dir;
    const std::string v4l = dir.path() + "/class/video4linux";
    ASSERT_EQ(system(("mkdir -p " + v4l + "/video0 " + v4l + "/video1").c_str()), 0);
    struct Case {
        const char *camera;  // label of video1
        const char *sink;    // a sink name, or null: the list cannot be read
        uint32_t want;
    } cases[] = {
        {"CorvalinkVCamera\n", "CorvalinkVAudio", VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA},
        {"corvalinkvcamera\n", "CorvalinkVAudio", VYRA_VDEV_AUDIO},
        {"CorvalinkVCamera\n", "CorvalinkVAudio.monitor", VYRA_VDEV_CAMERA},
        {"Integrated Camera\n", nullptr, 0u},
    };
    WriteFile(v4l + "/video0/name", "Integrated Camera\n");
    vyra::vdev::SetSysRootForTest(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.camera);
        WriteFile(v4l + "/video1/name", c.camera);
        const char *sink = c.sink;
        vyra::vdev::SetSinkListForTest([sink](std::vector<std::string> *names) {
            if (sink == nullptr) {
                return false;
            }
            *names = {"alsa_output.pci-0000_00_1f.3.analog-stereo", sink};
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

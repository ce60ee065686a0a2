// The platform answers, the masking of addresses and the drop log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <vector>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_msg.h"

namespace {

std::mutex g_tapLock;
std::vector<std::string> g_tapped;

void Tap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_tapLock);
    g_tapped.emplace_back(text);
}

TEST(Platform, FixedAnswers)
{
    EXPECT_FALSE(MediaProIsMultiProcess());
    EXPECT_FALSE(MediaProIsExternal());
    EXPECT_FALSE(MediaProIsNeedRecreateSocket());
    EXPECT_FALSE(IsMultiCastBindAny());
    EXPECT_FALSE(MediaProIsCtrlBitRateByQueueSize());
    EXPECT_EQ(GetSystemPlantform(), 0u);
    EXPECT_EQ(GetSigList(), 0u);
    EXPECT_EQ(IsBigEndian(), 0u);
    EXPECT_EQ(GetSocketBuffLen(), 0x500000u);
    EXPECT_EQ(GetRevcSokcetBuffLen(), 0x100000u);
    EXPECT_EQ(GetBandwidthDetectTime(), 1000u);
    EXPECT_TRUE(ProcessUpdataAddrBySocket());
    EXPECT_EQ(InitSocket(), 0);
}

TEST(Platform, MaskingTable)
{
    struct Case {
        const char *address;
        const char *masked;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.**.**.1"},
        {"192.168.1.20", "192.**.**.20"},
        {"fe80:0:0:0:1:2:3:4", "fe80:0:****:****:****:****:3:4"},
        {"fe80:1:2:3:4:5:6:7:8:9", "fe80:1:****:****:****:****:6:7:8:9"},
        {"::1", ""},
        {"fe80::1:2:3:4:5", ""},
        {"1.2.3", ""},
        {"1234.1.1.1", ""},
    };
    for (const Case &c : cases) {
        char out[46];
        std::memset(out, 'Z', sizeof(out));
        MediaIpAdapterFilterIpStr(c.address, out, sizeof(out));
        EXPECT_EQ(std::string(out, strnlen(out, sizeof(out))), c.masked) << c.address;
    }
    // An output of 45 bytes, or a null text or output, is left alone.
    char small[45];
    std::memset(small, 'Z', sizeof(small));
    MediaIpAdapterFilterIpStr("10.0.0.1", small, sizeof(small));
    EXPECT_EQ(small[0], 'Z');
    char out[46] = "keep";
    MediaIpAdapterFilterIpStr(nullptr, out, sizeof(out));
    EXPECT_STREQ(out, "keep");
    MediaIpAdapterFilterIpStr("10.0.0.1", nullptr, sizeof(out));
}

TEST(Platform, CheckProcNameTakesTheExpectedOrOwnBusName)
{
    EXPECT_TRUE(CheckProcName("MediaProcess", "MediaProcess"));
    EXPECT_FALSE(CheckProcName("Other", "MediaProcess"));
    EXPECT_FALSE(CheckProcName(nullptr, "MediaProcess"));
    ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
    EXPECT_TRUE(CheckProcName("sysctrl", "MediaProcess"));
    EXPECT_FALSE(CheckProcName("sysctrl2", "MediaProcess"));
    EXPECT_FALSE(CheckProcName("", "MediaProcess"));
    (void)OsMsgUninit();
}

TEST(Platform, ByteOrderAndZeroAddress)
{
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    uint8_t dest[5] = {0};
    MediaByteOrderConversion(src, dest, sizeof(src));
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));

    struct sockaddr_in6 a {};
    EXPECT_TRUE(IsIpv6AddrZero(nullptr));
    EXPECT_TRUE(IsIpv6AddrZero(&a));
    ASSERT_EQ(inet_pton(AF_INET6, "::1", &a.sin6_addr), 1);
    EXPECT_FALSE(IsIpv6AddrZero(&a));
}

TEST(Platform, SocketCallsOnLoopback)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(ProcessGetScoektName(s, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    EXPECT_NE(addr.sin_port, 0);
    int on = 1;
    ASSERT_EQ(ProcessDeviceIoCtrl(s, FIONBIO, &on, sizeof(on)), 0);
    EXPECT_NE(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ProcessSendTo(s, "ping", 4, 0, reinterpret_cast<sockaddr *>(&addr), len), 4);
    char buf[8] = {0};
    EXPECT_EQ(recv(s, buf, sizeof(buf), 0), 4);
    EXPECT_EQ(CloseSocket(s), 0);
}

TEST(Platform, DropLogOnFirstAndEveryThousandthAfter)
{
    g_tapped.clear();
    MediaProLogSetTapForTest(Tap);
    for (uint32_t count = 1; count <= 2001; ++count) {
        PrintTxDropRet(count, -1);
    }
    MediaProLogSetTapForTest(nullptr);
    std::lock_guard<std::mutex> guard(g_tapLock);
    ASSERT_EQ(g_tapped.size(), 3u);
    EXPECT_EQ(g_tapped[0].rfind("send to error ", 0), 0u) << g_tapped[0];
}

} // namespace

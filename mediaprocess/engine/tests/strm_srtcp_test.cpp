// The RTCP of SRTP streams through the engine's own threads over loopback, against libsrtp2 as
// the peer: what the peer protects is taken, what comes in clear or forged is refused, in both
// directions of a stream's RTCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <srtp2/srtp.h>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_strategy.h"
#include "stream/strm_task.h"
#include "strm_env.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_timer.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The stream tests' setting, and libsrtp2's kernel.
class SrtcpEnv : public mptest::StreamEnv {
public:
    SrtcpEnv() : mptest::StreamEnv("mpsc") {}
    void SetUp() override
    {
        ASSERT_EQ(srtp_init(), srtp_err_status_ok);
        mptest::StreamEnv::SetUp();
    }
    void TearDown() override
    {
        mptest::StreamEnv::TearDown();
        (void)srtp_shutdown();
    }
};

const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new SrtcpEnv);

using mptest::SrtpRecord;

// libsrtp2 with the record's key, one direction.
class LibsrtpPeer {
public:
    explicit LibsrtpPeer(bool inbound)
    {
        const MediaProcessEncryptParam r = SrtpRecord();
        key_.assign(r.srtp.masterKey[0].key, r.srtp.masterKey[0].key + 16);
        key_.insert(key_.end(), r.srtp.masterKey[0].salt, r.srtp.masterKey[0].salt + 14);
        srtp_policy_t policy;
        std::memset(&policy, 0, sizeof(policy));
        srtp_crypto_policy_set_rtp_default(&policy.rtp);
        srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        policy.window_size = 1024;
        policy.key = key_.data();
        EXPECT_EQ(srtp_create(&ctx_, &policy), srtp_err_status_ok);
    }
    ~LibsrtpPeer() { srtp_dealloc(ctx_); }
    Bytes ProtectRtcp(Bytes packet)
    {
        int len = static_cast<int>(packet.size());
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN + 4);
        EXPECT_EQ(srtp_protect_rtcp(ctx_, packet.data(), &len), srtp_err_status_ok);
        packet.resize(static_cast<size_t>(len));
        return packet;
    }
    // The plain packet, or empty when libsrtp2 refuses it.
    Bytes UnprotectRtcp(Bytes packet)
    {
        int len = static_cast<int>(packet.size());
        if (srtp_unprotect_rtcp(ctx_, packet.data(), &len) != srtp_err_status_ok) {
            return {};
        }
        packet.resize(static_cast<size_t>(len));
        return packet;
    }

private:
    srtp_t ctx_ = nullptr;
    Bytes key_;
};

void Be32(Bytes &b, uint32_t v)
{
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

constexpr uint32_t kPeerSsrc = 0x5EED0001u;

Bytes Nack(uint32_t mediaSsrc, uint16_t seq)
{
    Bytes b = {0x81, 205, 0, 3};
    Be32(b, kPeerSsrc);
    Be32(b, mediaSsrc);
    Be32(b, static_cast<uint32_t>(seq) << 16);
    return b;
}

// A receiver report that claims nearly every packet lost.
Bytes LossyReport(uint32_t mediaSsrc)
{
    Bytes b = {0x81, 201, 0, 7};
    Be32(b, kPeerSsrc);
    Be32(b, mediaSsrc);
    Be32(b, 0xFFu << 24 | 900u);
    for (int i = 0; i < 4; ++i) {
        Be32(b, 0);
    }
    return b;
}

std::mutex g_eventLock;
std::vector<float> g_fecLoss;

void RecordEvent(uint32_t type, uint32_t, void *data)
{
    if (type == STRM_EVENT_FEC_PARAM && data != nullptr) {
        float loss = 0;
        std::memcpy(&loss, data, sizeof(loss));
        std::lock_guard<std::mutex> guard(g_eventLock);
        g_fecLoss.push_back(loss);
    }
}

class StrmSrtcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        rtp_ = mptest::LoopbackUdp(&rtpPort_);
        rtcp_ = mptest::LoopbackUdp(&rtcpPort_);
        ASSERT_GE(rtp_, 0);
        ASSERT_GE(rtcp_, 0);
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        if (queue_ != 0) {
            StrmFreeQueue(queue_);
            (void)OsShmAdvancedDestroyQueue(queue_, nullptr);
        }
        close(rtp_);
        close(rtcp_);
        MediaProLogSetTapForTest(nullptr);
    }
    // A video stream of a wireless user towards the test's sockets, SRTP with the record; jitterMs:
    // its receive cache's delay.
    void Start(uint32_t strmNo, uint32_t jitterMs = 30)
    {
        StrmSetPassThreadsForTest(true);
        uint32_t id = 0;
        ASSERT_EQ(StreamInitStrmUser(STRM_APP_WIREDLESS, &id), 0u);
        user_ = StrmGetUser(id);
        ASSERT_NE(user_, nullptr);
        ASSERT_EQ(MediaProcessAddStrmToUser(id, strmNo), 0u);
        MediaProcessEncryptParam record = SrtpRecord();
        localRtp_ = mptest::Configure(strmNo, rtpPort_, rtcpPort_, 1, jitterMs, &record);
        localRtcp_ = mptest::BoundPort(strmNo, true);
        StrmLock guard;
        user_->sessions[MediaProcessStrmMediaType(strmNo)].callback = RecordEvent;
        StrmChannel *channel = StrmGetChannel(strmNo);
        ASSERT_NE(channel, nullptr);
        ssrc_ = RtpGetSSRC(channel->rtpInstance);
    }
    void SendRtcp(const Bytes &packet) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(localRtcp_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(rtcp_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(packet.size()));
    }
    // The datagrams of each sequence number the peer's RTP socket took so far.
    uint32_t Copies(uint16_t seq)
    {
        uint8_t packet[2048];
        ssize_t n = 0;
        while ((n = recv(rtp_, packet, sizeof(packet), MSG_DONTWAIT)) >= 12) {
            copies_[static_cast<uint16_t>(packet[2] << 8 | packet[3])] += 1;
        }
        return copies_[seq];
    }
    StrmUser *user_ = nullptr;
    int rtp_ = -1;
    int rtcp_ = -1;
    uint16_t rtpPort_ = 0;
    uint16_t rtcpPort_ = 0;
    uint16_t localRtp_ = 0;
    uint16_t localRtcp_ = 0;
    uint32_t queue_ = 0;
    uint32_t ssrc_ = 0;
    uint32_t copies_[65536] = {};
};

// A send stream: the peer's NACK protected by libsrtp2 is obeyed, a NACK in clear is not, and
// forged receiver reports in clear never reach the FEC adjustment.
TEST_F(StrmSrtcpTest, TheFeedbackToASendStreamIsTakenOnlyWhenItAuthenticates)
{
    constexpr uint32_t kSend = 0x10100;
    ASSERT_NO_FATAL_FAILURE(Start(kSend));
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 64;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue_), 0);
    ASSERT_EQ(OsShmAdvancedActivateQueue(queue_, 1), 0);
    ASSERT_EQ(MediaProcessBindStrmToQueue(kSend, queue_, 1), 0u);
    std::vector<uint16_t> sent;
    for (uint16_t i = 1; i <= 12; ++i) {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue_, 0);
        ASSERT_NE(b, nullptr);
        b->len = 12 + 60;
        std::memset(b->data, 0, b->len);
        b->data[0] = 0x80;
        b->data[1] = static_cast<uint8_t>(0x80 | 96);
        b->data[2] = static_cast<uint8_t>(i >> 8);
        b->data[3] = static_cast<uint8_t>(i);
        ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue_, &b, 1), 0);
    }
    // What went out: the sequence numbers on the wire (the header is in clear).
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)Copies(0);
            sent.clear();
            for (uint32_t s = 0; s < 65536; ++s) {
                if (copies_[s] != 0) {
                    sent.push_back(static_cast<uint16_t>(s));
                }
            }
            return sent.size() >= 12;
        },
        30000))
        << sent.size();
    LibsrtpPeer peer(false);
    // Obeyed: libsrtp2's SRTCP with the stream's keys.
    SendRtcp(peer.ProtectRtcp(Nack(ssrc_, sent[2])));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Copies(sent[2]) == 2; }, 30000)) << "protected NACK not obeyed";
    // Refused: the same NACK in clear, then forged reports in clear; a protected NACK after them
    // shows the engine has read them all.
    SendRtcp(Nack(ssrc_, sent[5]));
    for (int i = 0; i < 6; ++i) {
        SendRtcp(LossyReport(ssrc_));
    }
    SendRtcp(peer.ProtectRtcp(Nack(ssrc_, sent[8])));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Copies(sent[8]) == 2; }, 30000)) << "protected NACK not obeyed";
    EXPECT_EQ(Copies(sent[5]), 1u) << "a NACK in clear was obeyed";
    {
        std::lock_guard<std::mutex> events(g_eventLock);
        g_fecLoss.clear();
    }
    {
        StrmLock guard;
        StrgyRetransTick(&user_->retrans);
    }
    std::lock_guard<std::mutex> events(g_eventLock);
    ASSERT_FALSE(g_fecLoss.empty());
    EXPECT_FLOAT_EQ(g_fecLoss.back(), 0.0f) << "forged reports reached the FEC adjustment";
}

// A receive stream: the NACK it sends for a missing packet leaves as SRTCP that libsrtp2 takes.
TEST_F(StrmSrtcpTest, TheFeedbackOfAReceiveStreamLeavesProtected)
{
    constexpr uint32_t kRecv = 0x10200;
    // A missing number is asked for at the ticks while the cache still waits for it: a delay a
    // busy machine's late pass cannot outrun (with 30 ms, a pass 30 ms late found the number's
    // time already past, rightly sent no NACK, and the test waited for one in vain).
    ASSERT_NO_FATAL_FAILURE(Start(kRecv, 2000));
    // libsrtp2 protects the media; packet 5 never comes.
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof(policy));
    LibsrtpPeer inbound(true);
    const MediaProcessEncryptParam record = SrtpRecord();
    Bytes key(record.srtp.masterKey[0].key, record.srtp.masterKey[0].key + 16);
    key.insert(key.end(), record.srtp.masterKey[0].salt, record.srtp.masterKey[0].salt + 14);
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = key.data();
    srtp_t sender = nullptr;
    ASSERT_EQ(srtp_create(&sender, &policy), srtp_err_status_ok);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(localRtp_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (uint16_t seq = 1; seq <= 10; ++seq) {
        if (seq == 5) {
            continue;
        }
        uint8_t packet[12 + 40 + SRTP_MAX_TRAILER_LEN] = {0x80, 96};
        packet[3] = static_cast<uint8_t>(seq);
        packet[8] = 0x44;
        int len = 12 + 40;
        ASSERT_EQ(srtp_protect(sender, packet, &len), srtp_err_status_ok);
        ASSERT_EQ(sendto(rtp_, packet, static_cast<size_t>(len), 0, reinterpret_cast<const sockaddr *>(&to),
                         sizeof(to)),
                  len);
    }
    srtp_dealloc(sender);
    // The engine's RTCP at the peer: some of it (reports, the NACK) as libsrtp2 reads it.
    bool nack = false;
    timeval wait{30, 0};
    (void)setsockopt(rtcp_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (int i = 0; i < 200 && !nack; ++i) {
        uint8_t packet[2048];
        const ssize_t n = recv(rtcp_, packet, sizeof(packet), 0);
        ASSERT_GT(n, 0) << "no RTCP from the receive stream at :" << rtcpPort_ << " after " << i << " packets ("
                        << mptest::StreamSeen(kRecv) << ")" << mptest::EngineLogTail();
        const Bytes plain = inbound.UnprotectRtcp(Bytes(packet, packet + n));
        ASSERT_FALSE(plain.empty()) << "RTCP left in clear or unreadable";
        // The compound's packets: a NACK (205, format 1) for number 5.
        for (size_t at = 0; at + 4 <= plain.size();) {
            const size_t words = (static_cast<size_t>(plain[at + 2]) << 8 | plain[at + 3]) + 1u;
            if (plain[at + 1] == 205 && (plain[at] & 0x1F) == 1 && at + 16 <= plain.size()) {
                nack = nack || (plain[at + 12] << 8 | plain[at + 13]) == 5;
            }
            at += words * 4;
        }
    }
    EXPECT_TRUE(nack);
}

} // namespace

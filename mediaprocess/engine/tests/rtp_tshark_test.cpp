// tshark, an independent decoder, reads one packet of each kind our packers write: a pcap of
// IPv4/UDP datagrams written by the test, RTP on one port and RTCP on another. No packet is
// malformed to it and the fields it decodes are the values we packed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "vyra_crypto_rtp.h"
#include "vyra_rtp_packet.h"
#include "pcap_writer.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kRtpPort = 40000;
constexpr uint16_t kRtcpPort = 40001;

using Pcap = mptest::PcapWriter;

TEST(RtpTshark, EveryPacketDecodesAsPacked)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("rtptshark");
    Pcap pcap;
    uint8_t buf[512];

    // RTP: header packed from the record, 20 payload bytes.
    RtpHeaderFields h;
    h.headerBits = 0x80 | ((RTP_BITS_MARKER | (96u << RTP_BITS_PT_SHIFT)) & 0xFF00u);
    h.seq = 4660;
    h.timestamp = 0x01020304;
    h.ssrc = 0xCAFEBABE;
    RtpHeaderPack(buf, &h);
    std::memset(buf + 12, 0x11, 20);
    pcap.Add(kRtpPort, buf, 32);

    RtcpReportRecord r;
    std::memset(&r, 0, sizeof(r));
    r.body.ssrc = 0x11111111;
    r.body.u.sr.info = RtcpSenderInfo{0xE5000000u, 0x40000000u, 0, 1234, 567890};
    r.body.u.sr.blocks[0] = RtcpReportBlock{0xCAFEBABE, (25u << 24) | 300u, 70000, 45, 0x12345678, 65536};
    pcap.Add(kRtcpPort, buf, RtcpPackSR(buf, sizeof(buf), &r, 1));
    RtcpReportRecord rr;
    std::memset(&rr, 0, sizeof(rr));
    rr.body.ssrc = 0x22222222;
    rr.body.u.rrBlocks[0] = r.body.u.sr.blocks[0];
    pcap.Add(kRtcpPort, buf, RtcpPackRR(buf, sizeof(buf), &rr, 1));
    const RtcpCtlnItem ctln[1] = {{0xCAFEBABE, 9}};
    pcap.Add(kRtcpPort, buf, RtcpPackCtln(buf, sizeof(buf), 0x33333333, ctln, 1));
    const RtcpNackItem nack[1] = {{500, 0x0003}};
    pcap.Add(kRtcpPort, buf, RtcpPackNack(buf, sizeof(buf), 0x44444444, 0xCAFEBABE, nack, 1));
    const RtcpTmmbItem tmmb[1] = {{0xCAFEBABE, RtcpTmmbrWord(2000)}};
    pcap.Add(kRtcpPort, buf, RtcpPackTmmbx(buf, sizeof(buf), RTCP_FMT_TMMBR, 0x55555555, tmmb, 1));
    pcap.Add(kRtcpPort, buf, RtcpPackTmmbx(buf, sizeof(buf), RTCP_FMT_TMMBN, 0x55555555, tmmb, 1));
    pcap.Add(kRtcpPort, buf, RtcpPackPli(buf, sizeof(buf), 0xCAFEBABE));
    pcap.Add(kRtcpPort, buf, RtcpPackFir(buf, sizeof(buf), 0xCAFEBABE, 7));
    // SEC with AES-128-CBC and HMAC-SHA1-80 on a 100-byte payload: 12 cipher padding bytes, the
    // 10-byte tag and the count byte make RTP padding of 23.
    SecParam sec;
    std::memset(&sec, 0, sizeof(sec));
    sec.needEncrypted = 1;
    sec.EncryptAlgorith = CRYPTO_AES_CBC_1024;
    std::memset(sec.cipherKey, 0x21, 16);
    sec.cipherKeySize = 16;
    sec.needAuthed = 1;
    sec.autnAlg = CRYPTO_HMAC_SHA1_80;
    std::memset(sec.authKey, 0x43, 20);
    sec.authKeyLen = 20;
    sec.SyncFlag = 100;
    void *session = nullptr;
    ASSERT_EQ(CryptoSessionCreate(CRYPTO_SESSION_SEC, &sec, &session), 0);
    uint8_t plain[112];
    h.seq = 4661;
    RtpHeaderPack(plain, &h);
    std::memset(plain + 12, 0x22, 100);
    uint32_t secLen = 0;
    ASSERT_EQ(CryptoSessionEncrypt(session, plain, sizeof(plain), buf, &secLen), 0);
    CryptoSessionDestroy(&session);
    pcap.Add(kRtpPort, buf, secLen);

    const std::string file = dir / "packets.pcap";
    ASSERT_TRUE(pcap.Write(file));

    const std::string base = "tshark -n -r " + file + " -d udp.port==" + std::to_string(kRtpPort) +
                             ",rtp -d udp.port==" + std::to_string(kRtcpPort) + ",rtcp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> rows = vyra::test::OutputLines(
        base +
        " -T fields -E separator='|' -e rtp.seq -e rtp.timestamp -e rtp.ssrc -e rtp.p_type -e rtcp.pt -e rtcp.senderssrc"
        " -e rtcp.ssrc.identifier -e rtcp.ssrc.high_seq -e rtcp.ssrc.jitter -e rtcp.ssrc.cum_nr -e rtcp.app.name"
        " -e rtcp.rtpfb.fmt -e rtcp.rtpfb.nack_pid -e rtcp.rtpfb.nack_blp -e rtcp.rtpfb.tmmbr.fci.exp"
        " -e rtcp.rtpfb.tmmbr.fci.mantissa -e rtcp.rtpfb.tmmbr.fci.measuredoverhead -e rtcp.psfb.fmt"
        " -e rtcp.psfb.fir.fci.ssrc -e rtcp.psfb.fir.fci.csn -e rtcp.sender.packetcount -e rtp.padding.count"
        " 2>/dev/null");
    // tshark shows the low 16 bits of the extended highest number (70000 -> 4464), an APP
    // packet's SSRC as an identifier, and a NACK item as the numbers it asks for.
    const std::vector<std::string> expect = {
        "4660|16909060|0xcafebabe|96||||||||||||||||||",
        "||||200|0x11111111|0xcafebabe|4464|45|300|||||||||||1234|",
        "||||201|0x22222222|0xcafebabe|4464|45|300||||||||||||",
        "||||204||0x33333333||||CTLN|||||||||||",
        "||||205|0x44444444||||||1|500,501,502|0x0003||||||||",
        "||||205|0x55555555||||||3|||10|2000|28|||||",
        "||||205|0x55555555||||||4|||10|2000|28|||||",
        "||||206|0x00000000||||||||||||1||||",
        "||||206|0x00000000||||||||||||4|0xcafebabe|7||",
        "4661|16909060|0xcafebabe|100||||||||||||||||||23",
    };
    ASSERT_EQ(rows.size(), expect.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], expect[i]) << "frame " << i + 1;
    }
}

} // namespace

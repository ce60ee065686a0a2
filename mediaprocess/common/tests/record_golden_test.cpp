// Each record of the protocol filled through its field names must give the bytes the test's own
// encoder writes at the offsets the other side reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vyra_mediaprocess_protocol.h"

namespace {

// Little-endian writer over a zeroed image of the record.
class Encoder {
public:
    explicit Encoder(size_t size) : bytes_(size, 0) {}
    Encoder &U8(size_t at, uint8_t v)
    {
        bytes_.at(at) = v;
        return *this;
    }
    Encoder &U16(size_t at, uint16_t v)
    {
        return U8(at, static_cast<uint8_t>(v)).U8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    Encoder &U32(size_t at, uint32_t v)
    {
        return U16(at, static_cast<uint16_t>(v)).U16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    Encoder &U64(size_t at, uint64_t v)
    {
        return U32(at, static_cast<uint32_t>(v)).U32(at + 4, static_cast<uint32_t>(v >> 32));
    }
    Encoder &Text(size_t at, const std::string &text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            U8(at + i, static_cast<uint8_t>(text[i]));
        }
        return *this;
    }
    Encoder &Fill(size_t at, size_t n, uint8_t seed)
    {
        for (size_t i = 0; i < n; ++i) {
            U8(at + i, static_cast<uint8_t>(seed + i));
        }
        return *this;
    }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

template <typename T>
std::vector<uint8_t> BytesOf(const T &record)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&record);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

template <typename T>
void ExpectSame(const T &record, const Encoder &expected)
{
    ASSERT_EQ(sizeof(T), expected.Bytes().size());
    const std::vector<uint8_t> got = BytesOf(record);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected.Bytes()[i]) << "first difference at byte " << i;
    }
}

void FillBytes(uint8_t *p, size_t n, uint8_t seed)
{
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(seed + i);
    }
}

void SetAddr(MediaProcessAddr &a, uint16_t base)
{
    a.rtpPort = base;
    std::strcpy(a.rtpAddr, "192.168.10.20");
    a.rtcpPort = static_cast<uint16_t>(base + 1);
    std::strcpy(a.rtcpAddr, "fe80::1");
    std::strcpy(a.dev, "eth0");
    a.portRangeMin = static_cast<uint16_t>(base + 2);
    a.portRangeMax = static_cast<uint16_t>(base + 3);
}

void EncodeAddr(Encoder &e, size_t at, uint16_t base)
{
    e.U16(at, base).Text(at + 2, "192.168.10.20").U16(at + 66, static_cast<uint16_t>(base + 1)).Text(at + 68, "fe80::1");
    e.Text(at + 132, "eth0").U16(at + 196, static_cast<uint16_t>(base + 2)).U16(at + 198, static_cast<uint16_t>(base + 3));
}

TEST(RecordGolden, Addr)
{
    MediaProcessAddr a;
    std::memset(&a, 0, sizeof(a));
    SetAddr(a, 5000);
    Encoder e(200);
    EncodeAddr(e, 0, 5000);
    ExpectSame(a, e);
}

TEST(RecordGolden, ChannelParam)
{
    MediaProcessChannelParam p;
    std::memset(&p, 0, sizeof(p));
    p.payload = 96;
    p.DtmfPayload = 101;
    p.ulSsrc = 0x11223344;
    p.bFixed = 1;
    p.bitrate = 2048;
    p.sessionBandwidth = 4096;
    p.LineBitrate = 8192;
    p.jitterbufferMs = 60;
    p.sample = 90000;
    p.retransTime = 120;
    p.reserved36 = 0x36363636;
    p.autoRemote = 1;
    p.snpInterval = 15;
    p.snpSwitch = 1;
    p.extendId = 3;
    p.arq = 1;
    p.nack = 1;
    p.antiLoss = 2;
    p.vidProt = 5;
    p.transportKind = 1;
    SetAddr(p.local, 6000);
    p.localBindOption = 7;
    SetAddr(p.remote, 7000);
    SetAddr(p.multiAddr[0], 8000);
    SetAddr(p.multiAddr[31], 9000);
    p.multiAddrNum = 32;
    p.rtpMultiLen = 5;
    p.rtpMultiId = 0x0102030405060708ull;
    p.rtcpTxMultiLen = 2;
    p.rtcpTxMultiId = 0x1112131415161718ull;
    p.rtcpRxMultiLen = 3;
    p.rtcpRxMultiId = 0x2122232425262728ull;
    p.modifyMode = 1;
    p.svcMaxSsrc = 0xAAAA0000;
    p.svcMinSsrc = 0x0000BBBB;
    p.rtcpAddrOption = 9;
    p.rtcpByTxAddr = 1;

    Encoder e(6952);
    e.U8(0, 96).U8(1, 101).U32(4, 0x11223344).U8(8, 1).U32(12, 2048).U32(16, 4096).U32(20, 8192).U32(24, 60);
    e.U32(28, 90000).U32(32, 120).U32(36, 0x36363636).U8(40, 1).U32(44, 15).U8(48, 1).U32(52, 3).U8(56, 1).U8(57, 1);
    e.U32(60, 2).U32(64, 5).U32(68, 1);
    EncodeAddr(e, 72, 6000);
    e.U32(272, 7);
    EncodeAddr(e, 276, 7000);
    EncodeAddr(e, 476, 8000);
    EncodeAddr(e, 476 + 31 * 200, 9000);
    e.U32(6876, 32).U32(6880, 5).U64(6888, 0x0102030405060708ull).U32(6896, 2).U64(6904, 0x1112131415161718ull);
    e.U32(6912, 3).U64(6920, 0x2122232425262728ull).U32(6928, 1).U32(6932, 0xAAAA0000).U32(6936, 0x0000BBBB);
    e.U32(6940, 9).U8(6944, 1);
    ExpectSame(p, e);
}

TEST(RecordGolden, EncryptSec)
{
    MediaProcessEncryptParam p;
    std::memset(&p, 0, sizeof(p));
    p.type = MEDIAPROCESS_CRYPTO_SEC;
    p.sec.param[0].needEncrypted = 1;
    p.sec.param[0].EncryptAlgorith = 3;
    FillBytes(p.sec.param[0].cipherKey, 128, 0x10);
    p.sec.param[0].cipherKeySize = 16;
    p.sec.param[0].needAuthed = 1;
    p.sec.param[0].autnAlg = 4;
    FillBytes(p.sec.param[0].authKey, 128, 0x20);
    p.sec.param[0].authKeyLen = 20;
    FillBytes(p.sec.param[0].saltKey, 128, 0x30);
    p.sec.param[0].saltKeySize = 14;
    p.sec.param[0].SyncFlag = 1;
    p.sec.param[0].pt = 97;
    FillBytes(reinterpret_cast<uint8_t *>(&p.sec.param[1]), 416, 0x40);
    p.sec.num = 1;

    Encoder e(2156);
    e.U32(0, 2).U8(4, 1).U32(8, 3).Fill(12, 128, 0x10).U32(140, 16).U8(144, 1).U32(148, 4).Fill(152, 128, 0x20);
    e.U32(280, 20).Fill(284, 128, 0x30).U32(412, 14).U8(416, 1).U8(417, 97).Fill(420, 416, 0x40).U32(836, 1);
    ExpectSame(p, e);
}

TEST(RecordGolden, EncryptSrtp)
{
    MediaProcessEncryptParam p;
    std::memset(&p, 0, sizeof(p));
    p.type = MEDIAPROCESS_CRYPTO_SRTP;
    p.srtp.encAlg = 1;
    p.srtp.authAlg = 2;
    p.srtp.mkiMethod = 3;
    p.srtp.keyDeriveRate = 4;
    p.srtp.isRtpEnc = 1;
    p.srtp.isRtpAuth = 2;
    p.srtp.isRtcpEnc = 3;
    p.srtp.isRtcpAuth = 4;
    p.srtp.mkiNum = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        p.srtp.masterKey[i].mkiLen = static_cast<uint8_t>(i + 1);
        p.srtp.masterKey[i].keyLife = 0x1000u + i;
    }
    p.srtp.rtpKeyLen = 16;
    p.srtp.rtpAuthKeyLen = 20;
    p.srtp.rtpSaltLen = 14;
    p.srtp.rtcpKeyLen = 17;
    p.srtp.rtcpAuthKeyLen = 21;
    p.srtp.rtcpSaltLen = 15;

    Encoder e(2156);
    e.U32(0, 4).U32(4, 1).U32(8, 2).U32(12, 3).U32(16, 4).U8(20, 1).U8(21, 2).U8(22, 3).U8(23, 4).U32(24, 3);
    // Entries are 524 bytes apart; an entry's mkiLen lies 130 bytes before its keyLife at 420.
    for (uint32_t i = 0; i < 3; ++i) {
        e.U32(420 + 524 * i, 0x1000u + i).U8(420 + 524 * i - 130, static_cast<uint8_t>(i + 1));
    }
    e.U32(2128, 16).U32(2132, 20).U32(2136, 14).U32(2140, 17).U32(2144, 21).U32(2148, 15);
    ExpectSame(p, e);
}

TEST(RecordGolden, EncryptAir)
{
    MediaProcessEncryptParam p;
    std::memset(&p, 0, sizeof(p));
    p.type = MEDIAPROCESS_CRYPTO_AIR;
    p.air.key[0].Algorith = 1;
    FillBytes(p.air.key[0].key, 128, 0x50);
    p.air.key[0].keylen = 32;
    p.air.key[0].pt = 98;
    p.air.key[1].Algorith = 2;
    FillBytes(p.air.key[1].key, 128, 0x60);
    p.air.key[1].keylen = 16;
    p.air.key[1].pt = 99;
    p.air.keyNum = 2;
    FillBytes(p.air.iv, 128, 0x70);
    p.air.ivlen = 12;
    FillBytes(p.air.aad, 128, 0x80);
    p.air.addLen = 8;

    Encoder e(2156);
    e.U32(0, 7).U32(4, 1).Fill(8, 128, 0x50).U32(136, 32).U8(140, 98).U32(144, 2).Fill(148, 128, 0x60).U32(276, 16);
    e.U8(280, 99).U32(284, 2).Fill(288, 128, 0x70).U32(416, 12).Fill(420, 128, 0x80).U32(548, 8);
    ExpectSame(p, e);
}

TEST(RecordGolden, KeepAlive)
{
    MediaProcessKeepAliveParam p;
    std::memset(&p, 0, sizeof(p));
    p.Interval = 15;
    p.pt = 100;
    p.port = 3478;
    std::strcpy(p.addr, "10.1.2.3");
    p.multi = 1;
    Encoder e(68);
    e.U32(0, 15).U32(4, 100).U16(8, 3478).Text(10, "10.1.2.3").U32(64, 1);
    ExpectSame(p, e);
}

TEST(RecordGolden, MultiFlowInfoAndFlowList)
{
    MediaProcessMultiFlowInfo info;
    std::memset(&info, 0, sizeof(info));
    info.count = 378;
    info.flow[0] = {0xA1, 512};
    info.flow[377] = {0xA2, 1024};
    Encoder e(3028);
    e.U32(0, 378).U32(4, 0xA1).U32(8, 512).U32(4 + 377 * 8, 0xA2).U32(8 + 377 * 8, 1024);
    ExpectSame(info, e);

    MediaProcessFlowList list;
    std::memset(&list, 0, sizeof(list));
    list.count = 42;
    list.entry[0].ssrc = 0xB1;
    list.entry[0].rate = 300;
    std::strcpy(list.entry[0].addr, "10.0.0.9");
    list.entry[41].ssrc = 0xB2;
    list.entry[41].rate = 600;
    std::strcpy(list.entry[41].addr, "::1");
    Encoder f(3028);
    f.U32(0, 42).U32(4, 0xB1).U32(8, 300).Text(12, "10.0.0.9");
    f.U32(4 + 41 * 72, 0xB2).U32(8 + 41 * 72, 600).Text(12 + 41 * 72, "::1");
    ExpectSame(list, f);
}

TEST(RecordGolden, UserParamSentInSixteen)
{
    MediaProcessUserParamBody body;
    std::memset(&body, 0, sizeof(body));
    body.userId = 3;
    body.param.kind = 0;
    body.param.unused = 0x12345678;
    body.param.bwDetect = 1;
    body.param.Autobandwidth = 1;
    body.param.adaptForTp = 2;
    Encoder e(16);
    e.U32(0, 3).U32(8, 0x12345678).U8(12, 1).U8(13, 1).U8(14, 2);
    ExpectSame(body, e);
    EXPECT_EQ(sizeof(body.param), 11u);
}

TEST(RecordGolden, ExternalJitterAndLogThreshold)
{
    MediaProcessExternalJitter j = {40, 41, 42, 43, 44};
    Encoder e(20);
    e.U32(0, 40).U32(4, 41).U32(8, 42).U32(12, 43).U32(16, 44);
    ExpectSame(j, e);

    MediaProcessLogThreshold t = {5, 30, 200};
    Encoder f(12);
    f.U32(0, 5).U32(4, 30).U32(8, 200);
    ExpectSame(t, f);
}

TEST(RecordGolden, NotifyMsg)
{
    MediaProcessNotifyMsg m;
    std::memset(&m, 0, sizeof(m));
    m.type = MEDIAPROCESS_NOTIFY_FLOW_REQUEST;
    m.strmNo = 0x10100;
    m.flows.count = 1;
    m.flows.entry[0].ssrc = 0xC1;
    m.flows.entry[0].rate = 700;
    Encoder e(3036);
    e.U32(0, 0).U32(4, 0x10100).U32(8, 1).U32(12, 0xC1).U32(16, 700);
    ExpectSame(m, e);

    std::memset(&m, 0, sizeof(m));
    m.type = MEDIAPROCESS_NOTIFY_PT_CHANGED;
    m.payloadType = 111;
    Encoder f(3036);
    f.U32(0, 4).U8(8, 111);
    ExpectSame(m, f);
}

TEST(RecordGolden, BodiesKeepTheRecordBehindTheLeadingWord)
{
    MediaProcessConfigParamBody body;
    std::memset(&body, 0, sizeof(body));
    body.strmNo = 0x10201;
    body.param.rtpMultiId = 0x0102030405060708ull;
    Encoder e(6956);
    e.U32(0, 0x10201).U64(4 + 6888, 0x0102030405060708ull);
    ExpectSame(body, e);

    MediaProcessConfigParamReply reply;
    std::memset(&reply, 0, sizeof(reply));
    reply.result = 1;
    reply.param.modifyMode = 1;
    Encoder f(6960);
    f.U32(0, 1).U32(8 + 6928, 1);
    ExpectSame(reply, f);

    MediaProcessBindQueueBody bind = {0x10101, 0x3002, 1, {0, 0, 0}};
    Encoder g(12);
    g.U32(0, 0x10101).U32(4, 0x3002).U8(8, 1);
    ExpectSame(bind, g);
}

} // namespace

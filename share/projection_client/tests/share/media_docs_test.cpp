// The documents and records a share stream is configured with, compared as parsed JSON and as
// bytes against values written down here from the stream rules (never from the builders).
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_test_bytes.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "session_links.h"

namespace {

using mediatest::Le16;
using mediatest::Le32;

// A failed parse is reported with the parser's message and the text, but the test goes on with
// whatever the value holds.
Json::Value Parse(const std::string &text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << err << text;
    return v;
}

// A document as the service reads it: its text parsed again (numbers compare by value).
Json::Value Sent(const Json::Value &doc)
{
    // Json::Value compares types before values, so a number built as unsigned differs from the
    // same number parsed as signed. Sending the text through the parser gives both sides the same
    // types.
    return Parse(ProjectionClientDocText(doc));
}

// Built by parsing too, so the port has the type a parsed document gives it. The address is pasted
// in unescaped, which suits plain addresses but not text with quotes or backslashes.
Json::Value Ep(const char *addr, uint32_t port)
{
    return Parse(std::string("{\"addressStr\":\"") + addr + "\",\"port\":" + std::to_string(port) + "}");
}

TEST(MediaDocs, VideoEncoderDocumentBySoftwareAndHardware)
{
    VideoEncoderDocInputs in{0u, 40u, 1920u, 1080u, 30u, 2432u, 0u, 2, 1u};
    const Json::Value soft = Parse(ProjectionClientDocText(ProjectionClientVideoEncoderDoc(in)));
    EXPECT_EQ(soft, Parse(R"({"protocol":1,"codecDeviceType":2,"codecType":1,"profile":66,"payload":96,
        "maxLevel":40,"resolution":{"width":1920,"height":1080},"bitRate":2432,"frameRate":30,"packetMode":0,
        "sliceMode":2,"fec":2,"effectPriority":true})"));
    // hardware and newTerminal change together, so the expected values below belong to the pair.
    // This document isn't parsed again: asUInt accepts either integer type, and isBool makes sure
    // effectPriority is a real false, not the number 0.
    in.hardware = 1u;
    in.newTerminal = 1u;
    in.effectPriority = 0u;
    const Json::Value hard = ProjectionClientVideoEncoderDoc(in);
    EXPECT_EQ(hard["codecDeviceType"].asUInt(), 1u);
    EXPECT_EQ(hard["codecType"].asUInt(), 3u);
    EXPECT_EQ(hard["profile"].asUInt(), 100u);
    EXPECT_EQ(hard["sliceMode"].asUInt(), 1u);
    EXPECT_TRUE(hard["effectPriority"].isBool());
    EXPECT_FALSE(hard["effectPriority"].asBool());
}

TEST(MediaDocs, AudioCodecDocumentTable)
{
    // The inputs are codec, channels, sample rate and network adaptation. The sample member is a
    // code that doesn't follow the order of rates: 48000 gives 5 but 11025 gives 6. The payload
    // comes back twice, in the document and through the pointer, and both must agree.
    struct Case {
        AudioDocInputs in;
        const char *doc;
        uint32_t payload;
    } cases[] = {
        {{4u, 2u, 48000u, 1u},
         R"({"codecInfo":{"codecType":4,"channels":2,"sample":5,"bitrate":64,"payload":116,"netAteEnable":1},
             "opus":{"minRate":24}})",
         116u},
        {{1u, 1u, 8000u, 0u},
         R"({"codecInfo":{"codecType":1,"channels":1,"sample":0,"bitrate":64,"payload":20,"netAteEnable":0}})", 20u},
        {{1u, 1u, 11025u, 0u},
         R"({"codecInfo":{"codecType":1,"channels":1,"sample":6,"bitrate":64,"payload":20,"netAteEnable":0}})", 20u},
        {{2u, 2u, 22500u, 0u},
         R"({"codecInfo":{"codecType":2,"channels":2,"sample":2,"bitrate":64,"payload":20,"netAteEnable":0}})", 20u},
    };
    for (const Case &c : cases) {
        uint32_t pt = 0;
        EXPECT_EQ(Sent(ProjectionClientAudioCodecDoc(c.in, &pt)), Parse(c.doc)) << c.doc;
        EXPECT_EQ(pt, c.payload);
    }
}

// The multiplex ids and bandwidth members of every kind, with session index 5 (and its bit 7
// set, which must not reach the id).
TEST(MediaDocs, MultiplexIdsAndBandwidthByKind)
{
    // Index 0x85 loses bit 7 and becomes 5, and a session's ids start at 8 times its index, here
    // 40; unmasked, 133 * 8 = 1064 would be the id expected for kind 4. Adaptation moves the RTCP
    // id of kind 0 from 43 to 1065, while kind 5 has 43 with it on.
    struct Case {
        uint32_t kind;
        uint32_t netAte;
        uint16_t rtp;
        uint16_t rtcp;
    } cases[] = {
        {0u, 1u, 40u, 40u + 1025u}, {0u, 0u, 40u, 43u}, {1u, 0u, 42u, 43u},   {2u, 0u, 44u, 43u},
        {3u, 0u, 46u, 47u},         {4u, 0u, 40u + 1024u, 40u + 1025u},      {5u, 1u, 40u, 43u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProjectionClientMultiplexId(c.kind, 0x85u, c.netAte, false), c.rtp) << c.kind;
        EXPECT_EQ(ProjectionClientMultiplexId(c.kind, 0x85u, c.netAte, true), c.rtcp) << c.kind;
    }
    EXPECT_EQ(ProjectionClientMultiplexId(7u, 5u, 0u, false), 1u);
    // WIRELESS_VIDEO is held between 2048 and 20480: 1000 rises to the first and 30000 drops to
    // the second. BYOM_VIDEO and MIRROR_VIDEO get 20480 even for 1000, and the unknown kind 9 gets
    // 2048 even for 30000.
    EXPECT_EQ(ProjectionClientRtpBandwidth(BYOM_VIDEO, 1000u), 20480u);
    EXPECT_EQ(ProjectionClientRtpBandwidth(MIRROR_VIDEO, 1000u), 20480u);
    EXPECT_EQ(ProjectionClientRtpBandwidth(WIRELESS_VIDEO, 1000u), 2048u);
    EXPECT_EQ(ProjectionClientRtpBandwidth(WIRELESS_VIDEO, 30000u), 20480u);
    EXPECT_EQ(ProjectionClientRtpBandwidth(WIRELESS_AUDIO, 2432u), 2432u);
    EXPECT_EQ(ProjectionClientRtpBandwidth(9u, 30000u), 2048u);
}

TEST(MediaDocs, RtpDocumentOfTheShareVideoAndAdaptiveAudio)
{
    RtpDocInputs in;
    in.kind = WIRELESS_VIDEO;
    in.hidMode = 0u;
    in.payload = 96u;
    in.netAte = 1u;
    in.fec = 3;
    in.videoMaxRate = 2432u;
    in.sessionIndex = 2u;
    in.localAddr = "192.0.2.7";
    in.localPort = 2224u;
    in.remoteAddr = "192.0.2.40";
    in.remotePort = 3456u;
    in.mirror = 0u;
    in.mirrorPort = 0u;
    in.mirrorMux[0] = in.mirrorMux[1] = 0u;
    // Session 2 starts at 2 * 8 = 16, so the video takes 18 and 19, and 2432 lies within the
    // bandwidth limits and stays. The whole document is compared, so an extra member, such as
    // transportProtocol without HID mode, fails too.
    Json::Value want = Parse(R"({"userContextId":1,"extendRtpHeaderId":1,"maxLineBandwidth":2432,
        "maxChannelBandwidth":2432,"payload":96,"iKarstType":0,"nack":1,"jitter":900,"multiplexLen":2,
        "rtpMultiplexId":18,"rtcpMultiplexId":19,"antiLossType":3})");
    want["localRtp"] = Ep("192.0.2.7", 2224u);
    want["localRtcp"] = Ep("192.0.2.7", 2224u);
    want["remoteRtp"] = Ep("192.0.2.40", 3456u);
    want["remoteRtcp"] = Ep("192.0.2.40", 3456u);
    EXPECT_EQ(Parse(ProjectionClientDocText(ProjectionClientRtpDoc(in))), want);

    // Share audio with network adaptation: no NACK and no jitter; HID mode adds the transport.
    in.kind = WIRELESS_AUDIO;
    in.payload = 127u;
    // The inputs are reused: session 2 and adaptation stay set, and HID mode stays on for the
    // later documents of this test.
    in.hidMode = 1u;
    const Json::Value audio = ProjectionClientRtpDoc(in);
    EXPECT_EQ(audio["nack"].asUInt(), 0u);
    EXPECT_FALSE(audio.isMember("jitter"));
    EXPECT_EQ(audio["transportProtocol"].asUInt(), 1u);
    EXPECT_EQ(audio["rtcpMultiplexId"].asUInt(), 16u + 1025u);
    // The mouse without adaptation keeps NACK; BYOM video gets its own context and full bandwidth.
    in.kind = WIRELESS_MOUSE;
    EXPECT_EQ(ProjectionClientRtpDoc(in)["nack"].asUInt(), 1u);
    in.kind = BYOM_VIDEO;
    const Json::Value byom = ProjectionClientRtpDoc(in);
    EXPECT_EQ(byom["userContextId"].asUInt(), 2u);
    EXPECT_EQ(byom["maxChannelBandwidth"].asUInt(), 20480u);
}

TEST(MediaDocs, RtpDocumentOfTheMirrorDecoder)
{
    RtpDocInputs in{};
    in.kind = MIRROR_VIDEO;
    in.payload = 127u;
    in.localAddr = "192.0.2.7";
    in.localPort = 2222u;
    in.remoteAddr = "192.0.2.40";
    in.remotePort = 2222u;
    // Media goes to the multicast group on the mirror port, and the local side moves to that port
    // too, while RTCP goes to the peer's own address at 2222. Ids 100 and 101 come from mirrorMux,
    // not from the session index, which is 0 here.
    in.mirror = 1u;
    in.mirrorPort = 5004u;
    in.mirrorRemoteAddr = "239.1.2.3";
    in.mirrorMux[0] = 100u;
    in.mirrorMux[1] = 101u;
    const Json::Value doc = Sent(ProjectionClientRtpDoc(in));
    EXPECT_EQ(doc["userContextId"].asUInt(), 3u);
    EXPECT_EQ(doc["castType"].asUInt(), 1u);
    EXPECT_EQ(doc["localRtp"], Ep("192.0.2.7", 5004u));
    EXPECT_EQ(doc["localRtcp"], Ep("192.0.2.7", 5004u));
    EXPECT_EQ(doc["remoteRtp"], Ep("239.1.2.3", 5004u));
    EXPECT_EQ(doc["remoteRtcp"], Ep("192.0.2.40", 2222u));
    ASSERT_EQ(doc["multiMember"].size(), 1u);
    EXPECT_EQ(doc["multiMember"][0]["remoteRtp"], Ep("192.0.2.40", 2222u));
    EXPECT_EQ(doc["rtpMultiplexId"].asUInt(), 100u);
    EXPECT_EQ(doc["rtcpMultiplexId"].asUInt(), 101u);
    // Without a mirror port the decoder is addressed as any stream.
    in.mirrorPort = 0u;
    // mirror is still 1, so a port of 0 is enough to turn the multicast form off.
    const Json::Value plain = Sent(ProjectionClientRtpDoc(in));
    EXPECT_FALSE(plain.isMember("castType"));
    EXPECT_EQ(plain["remoteRtp"], Ep("192.0.2.40", 2222u));
}

TEST(MediaDocs, ScreenInputAndLocalAddressDocuments)
{
    // Mode 4 needs the second argument set and the third clear; setting both or neither gives 0.
    EXPECT_EQ(Sent(ProjectionClientScreenInputDoc(2u, 1u, 0u)), Parse(R"({"screenId":2,"adaptMode":4})"));
    EXPECT_EQ(Sent(ProjectionClientScreenInputDoc(0u, 1u, 1u)), Parse(R"({"screenId":0,"adaptMode":0})"));
    EXPECT_EQ(Sent(ProjectionClientScreenInputDoc(1u, 0u, 0u)), Parse(R"({"screenId":1,"adaptMode":0})"));
    Json::Value want(Json::objectValue);
    want["localRtp"] = Ep("192.0.2.7", 2230u);
    want["localRtcp"] = Ep("192.0.2.7", 2230u);
    EXPECT_EQ(Sent(ProjectionClientLocalAddressDoc("192.0.2.7", 2230u)), want);
}

TEST(MediaDocs, LocalAddressRecordBytes)
{
    VyraMediaLocalAddress rec;
    // The fill shows that the function clears the record itself: the 9-character address ends at 4
    // + 9 = 13, and bytes 13 to 107 must then be 0.
    std::memset(&rec, 0xAB, sizeof(rec));
    ProjectionClientLocalAddressRecord("192.0.2.7", 2222u, &rec);
    const auto *b = reinterpret_cast<const uint8_t *>(&rec);
    EXPECT_EQ(Le32(b), 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 4), "192.0.2.7");
    for (size_t i = 4 + std::strlen("192.0.2.7"); i < 108; ++i) {
        ASSERT_EQ(b[i], 0u) << i;
    }
    EXPECT_EQ(Le16(b + 108), 2222u);
    EXPECT_EQ(Le16(b + 110), 2222u);
    EXPECT_EQ(Le16(b + 112), 2222u);
    EXPECT_EQ(Le16(b + 114), 2231u);
    // A text longer than the record's 40 bytes is cut, never run into the zeros.
    const std::string longText(60, '9');
    ProjectionClientLocalAddressRecord(longText.c_str(), 2225u, &rec);
    // 39 characters and their terminator fill bytes 4 to 43; byte 44 is the first one past the
    // text.
    EXPECT_EQ(std::strlen(rec.ip), 39u);
    EXPECT_EQ(b[44], 0u);
}

// The four byte ranges don't overlap, so a field copied from the wrong source shows. No byte is 0,
// so key material left in a record can't pass for a wiped one.
MediaKeyBlock Keys()
{
    MediaKeyBlock k{};
    k.index = 0;
    for (uint32_t i = 0; i < 32u; ++i) {
        k.key[0][i] = static_cast<uint8_t>(0x10 + i);
        k.key[1][i] = static_cast<uint8_t>(0x80 + i);
    }
    for (uint32_t i = 0; i < 16u; ++i) {
        k.iv[i] = static_cast<uint8_t>(0x40 + i);
        k.aad[i] = static_cast<uint8_t>(0x60 + i);
    }
    return k;
}

TEST(MediaDocs, CryptoRecordBytesByCipherAndKind)
{
    // Without encryption the cipher is 1, yet the keys are still copied in. Video and mouse keep
    // the channel's payload type, adaptive audio and the mirror take 127, and WIRELESS_AUDIO_2
    // takes 116.
    struct Case {
        uint32_t kind;
        uint32_t encrypt;
        uint32_t netAte;
        uint32_t channelPt;
        uint32_t cipher;
        uint8_t pt;
    } cases[] = {
        {WIRELESS_VIDEO, 1u, 0u, 96u, 11u, 96u},  {WIRELESS_VIDEO, 0u, 0u, 96u, 1u, 96u},
        {WIRELESS_AUDIO, 1u, 1u, 20u, 11u, 127u}, {WIRELESS_AUDIO_2, 1u, 0u, 20u, 11u, 116u},
        {MIRROR_VIDEO, 1u, 0u, 96u, 11u, 127u},   {WIRELESS_MOUSE, 1u, 1u, 126u, 11u, 126u},
    };
    const MediaKeyBlock keys = Keys();
    for (const Case &c : cases) {
        VyraMediaCryptoInfo rec;
        std::memset(&rec, 0xCD, sizeof(rec));
        ProjectionClientFillCryptoRecord(keys, c.encrypt, ProjectionClientCryptoPayloadType(c.kind, c.netAte, c.channelPt),
                                         &rec);
        const auto *b = reinterpret_cast<const uint8_t *>(&rec);
        ASSERT_EQ(sizeof(rec), 2152u);
        EXPECT_EQ(Le32(b), 3u);
        for (uint32_t e = 0; e < 2u; ++e) {
            // An entry is 140 bytes: the cipher, 128 bytes for the key, its length at 132 and the
            // payload type at 136. Entry 1 starts at 144 and ends at 284, where the next field
            // begins.
            const uint8_t *entry = b + 4 + 140 * e;
            EXPECT_EQ(Le32(entry), c.cipher) << c.kind;
            EXPECT_EQ(std::memcmp(entry + 4, keys.key[e], 32), 0);
            for (uint32_t i = 32; i < 128; ++i) {
                ASSERT_EQ(entry[4 + i], 0u) << "key entry " << e << " byte " << i;
            }
            EXPECT_EQ(Le32(entry + 132), 32u);
            EXPECT_EQ(entry[136], c.pt) << c.kind;
            EXPECT_EQ(entry[137] | entry[138] | entry[139], 0);
        }
        EXPECT_EQ(Le32(b + 284), 2u);
        EXPECT_EQ(std::memcmp(b + 288, keys.iv, 16), 0);
        EXPECT_EQ(b[288 + 16], 0u);
        EXPECT_EQ(Le32(b + 416), 16u);
        EXPECT_EQ(std::memcmp(b + 420, keys.aad, 16), 0);
        EXPECT_EQ(Le32(b + 548), 16u);
        for (size_t i = 552; i < 2152; ++i) {
            ASSERT_EQ(b[i], 0u) << i;
        }
    }
}

std::vector<uint8_t> g_seenRecord;
std::vector<std::string> g_cryptoLines;

void SeeRecord(const VyraMediaCryptoInfo *record)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record);
    g_seenRecord.assign(b, b + sizeof(*record));
}

void KeepLine(uint32_t, const char *, uint32_t, const char *text)
{
    g_cryptoLines.emplace_back(text);
}

bool AllZero(const std::vector<uint8_t> &v)
{
    for (uint8_t b : v) {
        if (b != 0u) {
            return false;
        }
    }
    // An empty vector doesn't count as zero, so the check also proves that the watcher was called.
    return !v.empty();
}

bool Logged(const std::string &part)
{
    for (const std::string &l : g_cryptoLines) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Without the control-connection record nothing is sent (a record without keys would leave the
// stream unprotected); with it the record is built, handed on, and the local copy wiped. No
// media-control service runs here, so the send itself fails and is reported as a failure.
TEST(MediaDocs, CryptoSendFailsClosedAndWipesItsRecord)
{
    ProjectionClientSeamWatchCryptoRecord(SeeRecord);
    ProjectionClientLogSeamSetTap(KeepLine);
    ASSERT_EQ(ProjectionClientGetTcpClientGlbMngr(), nullptr);
    g_seenRecord.clear();
    // Both sends return 1, so the log lines have to tell a refusal for want of keys from a failed
    // send. The watcher is called on this path too, with a record of zeros.
    EXPECT_EQ(ProjectionClientSendStreamCrypto(WIRELESS_VIDEO, 0x4010001u, 96u, 1u, 0u), 1u);
    EXPECT_TRUE(Logged("TcpClientGlbMngr is null"));
    EXPECT_FALSE(Logged("cipherAlgorith")) << "no record was built";
    EXPECT_TRUE(AllZero(g_seenRecord));

    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    {
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        ProjectionClientGetTcpClientGlbMngr()->mediaKeyBlock = Keys();
    }
    // Emptied so that the first send's lines and bytes can't satisfy the checks on the second.
    g_cryptoLines.clear();
    g_seenRecord.clear();
    EXPECT_EQ(ProjectionClientSendStreamCrypto(WIRELESS_VIDEO, 0x4010001u, 96u, 1u, 0u), 1u);
    EXPECT_TRUE(Logged("num [0], cipherAlgorith 11, keylen 32, pt 96"));
    EXPECT_TRUE(Logged("set 1 mediaStream crypto param failed"));
    EXPECT_EQ(g_seenRecord.size(), 2152u);
    EXPECT_TRUE(AllZero(g_seenRecord)) << "the builder's record holds no key after the send";
    // Restores what the ASSERT above relies on, no control-connection record, and removes both
    // hooks for tests that run later in the same process.
    ProjectionClientTcpUninit();
    ProjectionClientSeamWatchCryptoRecord(nullptr);
    ProjectionClientLogSeamSetTap(nullptr);
}

}  // namespace

// The records the channel fills for the media process, compared byte for byte with images the
// test writes at the offsets of the record tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_log_capture.h"
#include "record_image.h"
#include "rtp_stream_records.h"

namespace {

using rtp_test::Differences;
using rtp_test::Image;

// A set with a distinct value in every field the stream record carries.
RtpParametersImpl StreamSet(int direction, uint16_t multiplexLen, int videoProtocol)
{
    RtpParametersImpl p;
    // Values are picked so that a truncated or swapped field shows. DtmfPayload 357 does not fit a
    // byte, and the multiplex ids, 2^32 + 5 and 2 * 2^32 + 7, lose their upper half if anything on
    // the way handles them as 32 bits. The second multiMember entry is there to be dropped:
    // StreamImage expects the first one and a count of 1.
    const std::string json = R"({"userContextId": 1, "type": 1, "direction": )" + std::to_string(direction) +
                             R"(, "payload": 96, "DtmfPayload": 357, "ssrc": 287454020, "fixed": true,
        "maxChannelBandwidth": 2048, "maxSessionBandwidth": 4096, "maxLineBandwidth": 8192, "jitter": 80,
        "sample": 48000, "retransTime": 11, "tmmbTime": 12, "isAutoRemoteAddress": true, "snpInterval": 13,
        "snpSwitch": 1, "extendRtpHeaderId": 14, "arq": 1, "nack": 1, "antiLossType": 2, "videoProtocol": )" +
                             std::to_string(videoProtocol) + R"(, "transportProtocol": 1,
        "localRtp": {"addressStr": "192.168.1.10", "port": 5004}, "localRtcp": {"addressStr": "192.168.1.11", "port": 5005},
        "localPortRange": {"min": 5000, "max": 6000}, "deviceName": "eth0",
        "remoteRtp": {"addressStr": "10.0.0.2", "port": 6004}, "remoteRtcp": {"addressStr": "10.0.0.3", "port": 6005},
        "castType": 1, "multiMember": [{"remoteRtp": {"addressStr": "239.1.1.1", "port": 7004},
                                        "remoteRtcp": {"addressStr": "239.1.1.2", "port": 7005}},
                                       {"remoteRtp": {"addressStr": "239.9.9.9", "port": 9}}],
        "multiplexLen": )" + std::to_string(multiplexLen) +
                             R"(, "rtpMultiplexId": 4294967301, "rtcpMultiplexId": 8589934599,
        "redirectMode": 0, "svcMaxSsrc": 21, "svcMinSsrc": 22, "recvMode": 1, "netAdaptCompatible": true})";
    // EXPECT, because gtest's fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(p.FromString(json), 0);
    return p;
}

// Holds what the cases have in common. The three multiplex pairs between 6880 and 6927 stay zero
// here, and the test adds those its case expects.
Image StreamImage(bool antiLoss, int videoProtocol)
{
    Image image(sizeof(MediaProcessChannelParam));
    // The second byte is 357 & 0xFF = 101. Bytes skipped between fields, such as 2, 3 and 9 to 11,
    // stay zero in the image, so the comparison also demands that padding is cleared.
    image.U8(0, 96).U8(1, 357 & 0xFF).U32(4, 287454020).U8(8, 1).U32(12, 2048).U32(16, 4096).U32(20, 8192);
    image.U32(24, 80).U32(28, 48000).U32(32, 11).U32(36, 12).U8(40, 1).U32(44, 13).U8(48, 1).U32(52, 14);
    // The anti-loss type at 60 depends on the video protocol at 64: with protocol 0 it must be 0
    // although the set asks for 2.
    image.U8(56, 1).U8(57, 1).U32(60, antiLoss ? 2 : 0).U32(64, static_cast<uint32_t>(videoProtocol)).U32(68, 1);
    // An address block is a 2-byte port and a 64-byte text, twice, then a 64-byte device name: 72
    // + 2 = 74, 74 + 64 = 138, 138 + 2 = 140, 140 + 64 = 204. Text writes no terminator; the
    // zeroed image supplies it.
    image.U16(72, 5004).Text(74, "192.168.1.10").U16(138, 5005).Text(140, "192.168.1.11").Text(204, "eth0");
    image.U16(268, 5000).U16(270, 6000).U32(272, 1);
    image.U16(276, 6004).Text(278, "10.0.0.2").U16(342, 6005).Text(344, "10.0.0.3");
    // The first member starts at 476 and is laid out like the other address blocks, so its RTCP
    // port is 66 bytes in and the RTCP text 68.
    image.U16(476, 7004).Text(478, "239.1.1.1").U16(476 + 66, 7005).Text(476 + 68, "239.1.1.2").U32(6876, 1);
    // The explicit 0 changes nothing in the image but matters: where the JSON leaves redirectMode
    // out, as in the server test of the stream configuration, this word comes out 1.
    image.U32(6928, 0).U32(6932, 21).U32(6936, 22).U32(6940, 1).U8(6944, 1);
    return image;
}

TEST(RtpRecordsTest, StreamParameterImages)
{
    struct Case {
        const char *name;
        int direction;
        uint16_t multiplexLen;
        int videoProtocol;
        // Which pairs are written: {length, id} of RTP, RTCP transmit and RTCP receive.
        bool rtp, tx, rx;
    };
    // The RTP pair is missing just for direction 2 with length 5; with length 2 the same direction
    // gets it back. The last case shows that the pairs are not skipped for a zero length: the ids
    // are expected next to a length of 0.
    const Case cases[] = {
        {"RECV with length 5: the RTCP transmit pair only", 2, 5, 3, false, true, false},
        {"SEND with length 5: both pairs", 1, 5, 3, true, true, false},
        {"length 2: the RTCP receive pair too", 2, 2, 3, true, true, true},
        {"video protocol 0 sends no anti-loss; length 0 still carries the ids", 1, 0, 0, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RtpParametersImpl p = StreamSet(c.direction, c.multiplexLen, c.videoProtocol);
        MediaProcessChannelParam record;
        std::memset(&record, 0xA5, sizeof(record)); // every unset byte must come out zero
        RtpFillStreamParam(p, record);
        Image image = StreamImage(c.videoProtocol != 0, c.videoProtocol);
        if (c.rtp) {
            // The length takes 4 bytes and the id starts 8 bytes after it, so 6884 to 6887 are
            // padding that must be zero; the other two pairs are laid out alike.
            image.U32(6880, c.multiplexLen).U64(6888, 4294967301ull);
        }
        if (c.tx) {
            image.U32(6896, c.multiplexLen).U64(6904, 8589934599ull);
        }
        if (c.rx) {
            // The receive pair repeats the RTCP id of the transmit pair. Its length is a plain 2
            // because no other length in the table sets it.
            image.U32(6912, 2).U64(6920, 8589934599ull);
        }
        EXPECT_EQ(Differences(&record, sizeof(record), image), "");
    }
}

TEST(RtpRecordsTest, TextsAreCutToTheirFields)
{
    RtpParametersImpl p;
    // 70 characters are well past the 64-byte address field, while 64 for the device name and 52
    // for the keep-alive address are the edge: the characters alone would fit, but the last one
    // has to give way to the terminating zero.
    p.localRtp.addr = std::string(70, 'a');
    p.deviceName = std::string(64, 'd');
    p.keepAliveAddr = std::string(52, 'k');
    MediaProcessChannelParam stream;
    RtpFillStreamParam(p, stream);
    // Built from all 64 bytes, not as a C string, so the zero in the last place is compared as
    // well.
    EXPECT_EQ(std::string(stream.local.rtpAddr, 64), std::string(63, 'a') + '\0');
    EXPECT_EQ(std::string(stream.local.dev, 64), std::string(63, 'd') + '\0');

    p.keepAliveInterval = 30;
    p.keepAlivePt = 100;
    p.keepAlivePort = 1719;
    p.keepAliveMultiplexingId = 77;
    // Left uninitialised on purpose of the comparison below: the zeros at 61 to 63, behind the 51
    // characters that start at 10, have to be written by RtpFillKeepAlive.
    MediaProcessKeepAliveParam keepAlive;
    RtpFillKeepAlive(p, keepAlive);
    Image image(sizeof(keepAlive));
    image.U32(0, 30).U32(4, 100).U16(8, 1719).Text(10, std::string(51, 'k')).U32(64, 77);
    EXPECT_EQ(Differences(&keepAlive, sizeof(keepAlive), image), "");
}

// Encryption key, authentication key and salt get seed, seed + 1 and seed + 2, so seed 0x10 gives
// bytes 0x10, 0x11 and 0x12 and a mix-up shows. The arrays are filled to their end although the
// sizes say 16, 20 and 14; a copy that ignored the size would leave non-zero bytes where the image
// has zeros.
RtpSecElement SecElement(uint8_t seed)
{
    RtpSecElement e{};
    e.isEnc = 1;
    e.encAlg = seed;
    std::memset(e.encryptKey, seed, sizeof(e.encryptKey));
    e.encKeySize = 16;
    e.isAuth = 1;
    e.authAlg = seed + 1u;
    std::memset(e.authKey, seed + 1, sizeof(e.authKey));
    e.authKeySize = 20;
    std::memset(e.saltKey, seed + 2, sizeof(e.saltKey));
    e.saltKeySize = 14;
    e.syncFlag = 3;
    // More than a byte: the record keeps the low one, 0x61.
    e.rawPt = 0x161;
    return e;
}

TEST(RtpRecordsTest, SecFromTheFirstElement)
{
    RtpParametersImpl p;
    // Both elements are valid and have different seeds, so anything taken from the second would
    // show as bytes from 0x40 to 0x42.
    p.secList = {SecElement(0x10), SecElement(0x40)};
    MediaProcessEncryptParam record;
    ASSERT_EQ(RtpFillEncryptParam(p, CRYPTO_SEC, record), 0);
    Image image(sizeof(record));
    // The first word tells the kind of protection: 2 here, 4 for SRTP, 7 for air keys and 0 for
    // none in the tests below. The rest of the record is addressed from offset 4.
    image.U32(0, 2).U8(4 + 0, 1).U32(4 + 4, 0x10).Fill(4 + 8, 0x10, 16).U32(4 + 136, 16).U8(4 + 140, 1);
    image.U32(4 + 144, 0x11).Fill(4 + 148, 0x11, 20).U32(4 + 276, 20).Fill(4 + 280, 0x12, 14).U32(4 + 408, 14);
    image.U8(4 + 412, 3).U8(4 + 413, 0x61).U32(4 + 832, 1);
    EXPECT_EQ(Differences(&record, sizeof(record), image), "");

    media_test::CaptureLog();
    // One more than the authentication key's field holds: it runs from 148 to 276 behind the first
    // word, which is 128 bytes.
    p.secList[0].authKeySize = 129;
    EXPECT_EQ(RtpFillEncryptParam(p, CRYPTO_SEC, record), -1);
    EXPECT_TRUE(media_test::Log().Contains("SetSecCryptoInfo|RtpChannel|memcpy_s failed!"));
    // The record still held the keys of the successful call above, so all zeros here, the kind
    // word included, means the failing call cleared it.
    EXPECT_EQ(Differences(&record, sizeof(record), Image(sizeof(record))), "") << "a refused record keeps no key";
}

RtpParametersImpl SrtpSet(size_t keys)
{
    RtpParametersImpl p;
    p.srtpEncAlg = 1;
    p.srtpAuthAlg = 2;
    p.srtpMkiMethod = 1;
    p.srtpKeyDeriveRate = 4;
    p.isRtpEnc = 1;
    p.isRtpAuth = 1;
    p.isRtcpEnc = 0;
    p.isRtcpAuth = 1;
    // The RTCP sizes further down are each one larger than the RTP ones (17, 21, 15 against 16,
    // 20, 14), so taking one group for the other cannot pass.
    p.rtpKeySize = 16;
    p.rtpAuthKeySize = 20;
    p.rtpSaltSize = 14;
    p.rtcpKeySize = 17;
    p.rtcpAuthKeySize = 21;
    p.rtcpSaltSize = 15;
    p.srtpOption = 3;
    for (size_t i = 0; i < keys; ++i) {
        RtpSrtpKey key{};
        std::memset(key.masterKey, 0x20 + static_cast<int>(i), sizeof(key.masterKey));
        std::memset(key.masterSalt, 0x30 + static_cast<int>(i), sizeof(key.masterSalt));
        // Both keys carry an MKI byte, but the second has size 0, so its value 2 must not appear
        // in the record.
        key.mki[0] = static_cast<uint8_t>(i + 1);
        key.mkiSize = i == 0 ? 1 : 0;
        key.keyLife = 31;
        p.srtpKeys.push_back(key);
    }
    return p;
}

TEST(RtpRecordsTest, SrtpKeys)
{
    RtpParametersImpl p = SrtpSet(2);
    MediaProcessEncryptParam record;
    ASSERT_EQ(RtpFillEncryptParam(p, CRYPTO_SRTP, record), 0);
    Image image(sizeof(record));
    image.U32(0, 4).U32(4, 1).U32(8, 2).U32(12, 1).U32(16, 4).U8(20, 1).U8(21, 1).U8(22, 0).U8(23, 1).U32(24, 2);
    for (size_t i = 0; i < 2; ++i) {
        // Key entries are 524 bytes long and start 24 bytes behind the kind word, so the first is
        // at 28 and the second at 552.
        const size_t entry = 4 + 24 + 524 * i;
        // The lengths 16 and 14 in an entry, and the number of bytes copied, are the RTP key and
        // salt sizes of the set, not the RTCP 17 and 15.
        image.U8(entry + 4, 16).Fill(entry + 5, static_cast<uint8_t>(0x20 + i), 16).U8(entry + 133, 14);
        image.Fill(entry + 134, static_cast<uint8_t>(0x30 + i), 14).U32(entry + 392, 31);
    }
    image.U8(4 + 24 + 262, 1).U8(4 + 24 + 263, 1); // the MKI of the first key only
    image.U32(4 + 2124, 16).U32(4 + 2128, 20).U32(4 + 2132, 14).U32(4 + 2136, 17).U32(4 + 2140, 21).U32(4 + 2144, 15);
    image.U32(4 + 2148, 3);
    EXPECT_EQ(Differences(&record, sizeof(record), image), "");

    media_test::CaptureLog();
    // Two keys were accepted above; five must be refused as a whole with -1, not cut down to the
    // number that fits.
    RtpParametersImpl five = SrtpSet(5);
    EXPECT_EQ(RtpFillEncryptParam(five, CRYPTO_SRTP, record), -1);
    EXPECT_TRUE(media_test::Log().Contains("SetSrtpCryptoInfo|RtpChannel|Too many keys:5!"));
}

RtpParametersImpl AirSet(size_t keys)
{
    RtpParametersImpl p;
    for (size_t i = 0; i < keys; ++i) {
        RtpAirKey key{};
        key.cipherAlgorithm = 9 + static_cast<uint32_t>(i);
        std::memset(key.key, 0x50 + static_cast<int>(i), sizeof(key.key));
        // 0x100 + 96 does not fit a byte; the record's one-byte payload is expected to hold 96 +
        // i.
        key.payload = 0x100 + 96 + static_cast<uint32_t>(i);
        key.keyLen = 32;
        p.airKeys.push_back(key);
    }
    // Filled to the end although ivLen is 12 and aadLen 8, because these two arrays are copied
    // whole: the image expects 128 bytes of each.
    std::memset(p.airBlock.iv, 0x71, sizeof(p.airBlock.iv));
    p.airBlock.ivLen = 12;
    std::memset(p.airBlock.aad, 0x72, sizeof(p.airBlock.aad));
    p.airBlock.aadLen = 8;
    return p;
}

TEST(RtpRecordsTest, AirKeysAreCopiedThenWipedInTheGivenSet)
{
    for (size_t keys : {2u, 3u}) {
        SCOPED_TRACE(keys);
        // A new set for each round, as filling the record changes the set it is given.
        RtpParametersImpl p = AirSet(keys);
        MediaProcessEncryptParam record;
        ASSERT_EQ(RtpFillEncryptParam(p, CRYPTO_AIR, record), 0);
        Image image(sizeof(record));
        image.U32(0, 7);
        for (size_t i = 0; i < 2; ++i) {
            const size_t at = 4 + 140 * i;
            // Of the key's 128 bytes just the first keyLen, 32, are expected; the other 96 stay
            // zero in the record although AirSet filled them.
            image.U32(at, 9 + static_cast<uint32_t>(i)).Fill(at + 4, static_cast<uint8_t>(0x50 + i), 32);
            image.U32(at + 132, 32).U8(at + 136, static_cast<uint8_t>(96 + i));
        }
        // With three keys given, two are copied but this word still says 3.
        image.U32(4 + 280, static_cast<uint32_t>(keys)).Fill(4 + 284, 0x71, 128).U32(4 + 412, 12);
        image.Fill(4 + 416, 0x72, 128).U32(4 + 544, 8);
        EXPECT_EQ(Differences(&record, sizeof(record), image), "");
        // The wipe has to cover all 128 bytes of the key, not just the 32 that were copied.
        const uint8_t zero[128] = {};
        EXPECT_EQ(std::memcmp(p.airKeys[0].key, zero, 128), 0);
        EXPECT_EQ(std::memcmp(p.airKeys[1].key, zero, 128), 0);
        if (keys == 3) {
            EXPECT_EQ(p.airKeys[2].key[0], 0x52) << "a key not taken stays";
        }
    }
}

TEST(RtpRecordsTest, NoProtection)
{
    RtpParametersImpl p;
    MediaProcessEncryptParam record;
    // With kind 0 the call succeeds and clears the record; the pattern makes a byte it leaves
    // alone visible.
    std::memset(&record, 0x5A, sizeof(record));
    EXPECT_EQ(RtpFillEncryptParam(p, 0, record), 0);
    EXPECT_EQ(Differences(&record, sizeof(record), Image(sizeof(record))), "");
}

TEST(RtpRecordsTest, ExternalJitterHalvesSwappedBack)
{
    // The codec's block: its second half first.
    uint8_t block[16];
    // In halves the block is {3, 4} and {1, 2}; exchanged they give 1, 2, 3, 4, the order the
    // image expects.
    const uint32_t words[4] = {3, 4, 1, 2};
    std::memcpy(block, words, sizeof(block));
    // Indexed by the sample index under test. Index 6 lies past the last known rate and gives 0.
    const uint32_t rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 0};
    for (uint32_t index = 0; index < 7; ++index) {
        MediaProcessExternalJitter record;
        RtpFillExternalJitter(block, index, record);
        Image image(sizeof(record));
        image.U32(0, 1).U32(4, 2).U32(8, 3).U32(12, 4).U32(16, rates[index]);
        EXPECT_EQ(Differences(&record, sizeof(record), image), "") << index;
    }
}

TEST(RtpRecordsTest, UserParam)
{
    MediaProcessUserParam record;
    // The three one-byte values at 8, 9 and 10 differ, so arguments passed on in the wrong order
    // show.
    RtpFillUserParam(3, 9000, 1, 0, 2, record);
    Image image(sizeof(record));
    image.U32(0, 3).U32(4, 9000).U8(8, 1).U8(9, 0).U8(10, 2);
    EXPECT_EQ(Differences(&record, sizeof(record), image), "");
}

TEST(RtpRecordsTest, StatisticsAndQualityFigures)
{
    Image stats(sizeof(RtpMpStatistics));
    // Here the image is the input: it is laid over the record and the reader has to find each
    // value. The word at 32 is left out and stays zero, so a reader one field off would report 0
    // for a figure.
    stats.U32(16, 1000).U32(20, 2).U32(24, 3).U32(28, 4).U32(36, 5).U32(40, 6).U32(44, 7).U32(84, 8);
    RtpMpStatistics record;
    std::memcpy(&record, stats.Bytes().data(), sizeof(record));
    RtpRealTimeStatis real{};
    RtpReadStatistics(record, real);
    // The media process counts bytes, the channel reports bits: 1000 * 8.
    EXPECT_EQ(real.bitRate, 8000u);
    EXPECT_EQ(real.netLostPer, 2u);
    EXPECT_EQ(real.lostPer, 3u);
    EXPECT_EQ(real.lostPackets, 4u);
    EXPECT_EQ(real.totalPackets, 5u);
    EXPECT_EQ(real.totalControlRecvPackets, 6u);
    EXPECT_EQ(real.delay, 7u);
    EXPECT_EQ(real.jitter, 8u);

    struct Case {
        // The rates are percentages of bytes: 250 of 1000 retransmitted give 25, and 100 of 1000
        // give 100 - 10 = 90 for transRate. With 0 bytes there is nothing to divide by and the
        // values set beforehand, 77 and 88, must survive.
        uint64_t bytes, retrans, retransmit;
        uint32_t retransRate, transRate;
    };
    // Rates in 64-bit arithmetic: a byte count beyond 2^32 keeps them exact.
    const Case cases[] = {{0, 5, 5, 77, 88}, {1000, 250, 100, 25, 90}, {50000000000ull, 25000000000ull, 0, 50, 100}};
    for (const Case &c : cases) {
        Image chr(sizeof(RtpMpChrStatistics));
        chr.U32(0, 1).U32(24, 7).U64(32, c.bytes).U64(40, c.retrans).U64(48, 3).U64(80, c.retransmit).U32(88, 9);
        chr.U64(104, 10).U32(112, 11).U32(132, 12).U64(136, 13);
        RtpMpChrStatistics in;
        std::memcpy(&in, chr.Bytes().data(), sizeof(in));
        RtpChrStatistics out{};
        out.retransRate = 77;
        out.transRate = 88;
        // The ARQ and NACK flags come from the two arguments, not from the record, hence 1 and 0
        // below.
        RtpReadChrStatistics(in, true, false, out);
        EXPECT_EQ(out.retransRate, c.retransRate) << c.bytes;
        EXPECT_EQ(out.transRate, c.transRate) << c.bytes;
        EXPECT_EQ(out.isArq, 1u);
        EXPECT_EQ(out.isNack, 0u);
        EXPECT_EQ(out.rtt, 1u);
        EXPECT_EQ(out.bandwidth, 7u);
        EXPECT_EQ(out.bytesTotal, c.bytes);
        EXPECT_EQ(out.packetsTotal, 3u);
        EXPECT_EQ(out.lostRate, 9u);
        EXPECT_EQ(out.netLostPackets, 10u);
        EXPECT_EQ(out.jetter, 11u);
        EXPECT_EQ(out.allocError, 12u);
        EXPECT_EQ(out.errorPacketsTotal, 13u);
    }
}

TEST(RtpRecordsTest, LocalAddress)
{
    RtpLocalAddress in{};
    std::strcpy(in.address, "192.168.7.7");
    std::strcpy(in.deviceName, "wlan0");
    in.port = 0;
    // Bits in both halves, so a 16-bit copy would lose one.
    in.option = 0x00020001u;
    MediaProcessAddr request;
    RtpToMpLocalAddress(in, request);
    Image image(sizeof(request));
    image.Text(2, "192.168.7.7").Text(132, "wlan0").U32(196, 0x00020001u);
    EXPECT_EQ(Differences(&request, sizeof(request), image), "");

    // Stands in for the answer, in which the port that was asked for as 0 has been filled in.
    request.rtpPort = 40000;
    RtpLocalAddress out{};
    RtpFromMpLocalAddress(request, out);
    EXPECT_EQ(out.port, 40000u);
    EXPECT_EQ(out.option, 0x00020001u);
    EXPECT_STREQ(out.address, "192.168.7.7");
    EXPECT_STREQ(out.deviceName, "wlan0");

    // An address that does not fit 40 bytes with its zero is not copied.
    std::memset(request.rtpAddr, 'f', 40);
    // The mark is set after the first conversion has written the address, so finding it again
    // proves that the second one left the field alone.
    std::strcpy(out.address, "kept");
    RtpFromMpLocalAddress(request, out);
    EXPECT_STREQ(out.address, "kept");
}

} // namespace

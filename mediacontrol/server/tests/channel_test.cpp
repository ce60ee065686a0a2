// Channel commands: RTP, T.120 and crypto parameters of a stream's channel, the transmission
// record, local addresses and the channel user messages, against the channel plug-in of the
// tests and through the real bus.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "media_json.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
// Writes in the byte order of the machine and at any alignment, as memcpy needs none. There is no
// range check: offset + 4 must not exceed the size of the vector.
void Put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

void Put16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value)
{
    std::memcpy(bytes.data() + offset, &value, 2);
}

// Writes exactly len characters and no terminator, which is how the tests make a field completely
// full.
void Fill(std::vector<uint8_t> &bytes, size_t offset, size_t len, char c)
{
    std::memset(bytes.data() + offset, c, len);
}

// Tells whether a crypto record was wiped; it is also true for an empty vector.
bool AllZero(const std::vector<uint8_t> &bytes)
{
    for (uint8_t b : bytes) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

// Fixture for the channel commands. Channels() is the record shared with the test plug-in: tests
// set result fields in it to provoke failures and read back the calls and parameters that arrived.
class Channel : public StreamServerTest {
protected:
    // The controls listed are what the stream gets; an empty list gives a stream without a
    // channel, which the failure tests use.
    MediaStream &Stream(uint32_t type, const std::vector<uint32_t> &controls) { return StreamWith(type, controls); }
    // Adds an RTP channel and configures it at once, so the call list already holds an entry
    // afterwards. It uses EXPECT because gtest's ASSERT cannot stand in a function that returns a
    // value.
    MediaStream &RtpStream(const std::string &json, uint32_t type = 0x4010000)
    {
        MediaStream &stream = Stream(type, {kMediaChannelRtp});
        EXPECT_EQ(MediaChannelSetRtpParam(stream, kMediaChannelRtp, json.c_str()), 0);
        return stream;
    }
    std::shared_ptr<RtpParametersImpl> LastCrypto()
    {
        // The list is read under the plug-in's lock. The shared pointer is copied out, so the
        // caller can go on reading the parameters after the lock is released.
        std::lock_guard<std::mutex> guard(Channels()->lock);
        return Channels()->crypto.empty() ? nullptr : Channels()->crypto.back();
    }
};

// A crypto record of the given type with every key byte an 'S' (so a key that reached a log
// line would show).
std::vector<uint8_t> CryptoRecord(uint32_t type)
{
    // Only the type word is set here and the rest stays zero; the tests put the 'S' bytes into the
    // key fields themselves.
    std::vector<uint8_t> record(kCryptoRecordLen, 0);
    Put32(record, 0, type);
    return record;
}
} // namespace

// Type 1 layout: three 128-byte key fields at 12, 152 and 284, each followed directly by its
// length word at 140, 280 and 412. The sync flag is at 416 and the payload type at 420.
TEST_F(Channel, SecLayoutTakesTheGivenKeyLengths)
{
    MediaStream &stream = Stream(0x4010000, {kMediaChannelRtp});
    std::vector<uint8_t> record = CryptoRecord(1);
    record[4] = 1;
    Put32(record, 8, 3);
    // The whole field is filled although the length says 16, so a copy that ignored the length
    // would be seen at index 16.
    Fill(record, 12, 128, 'S');
    Put32(record, 140, 16);
    record[144] = 1;
    Put32(record, 148, 4);
    Fill(record, 152, 128, 'S');
    Put32(record, 280, 20);
    Fill(record, 284, 128, 'S');
    Put32(record, 412, 14);
    Put32(record, 416, 1);
    Put32(record, 420, 101);
    ASSERT_EQ(MediaChannelSetCryptoParam(stream, kMediaChannelRtp, record.data()), 0);
    // The call clears the caller's own buffer, also on success. Whoever needs a value from the
    // record must read it before the call.
    EXPECT_TRUE(AllZero(record));
    auto params = LastCrypto();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->cryptoType, 1);
    ASSERT_EQ(params->secList.size(), 1u);
    const RtpSecElement &e = params->secList[0];
    EXPECT_EQ(e.isEnc, 1);
    EXPECT_EQ(e.encAlg, 3u);
    EXPECT_EQ(e.encKeySize, 16u);
    EXPECT_EQ(e.encryptKey[15], 'S');
    EXPECT_EQ(e.encryptKey[16], 0);  // only the given length is taken
    EXPECT_EQ(e.isAuth, 1);
    EXPECT_EQ(e.authAlg, 4u);
    EXPECT_EQ(e.authKeySize, 20u);
    EXPECT_EQ(e.authKey[19], 'S');
    EXPECT_EQ(e.authKey[20], 0);
    EXPECT_EQ(e.saltKeySize, 14u);
    EXPECT_EQ(e.saltKey[13], 'S');
    EXPECT_EQ(e.saltKey[14], 0);
    EXPECT_EQ(e.syncFlag, 1);
    EXPECT_EQ(e.rawPt, 101u);
    // The key fields held nothing but 'S', so four in a row in a log line would mean that key
    // bytes had been printed.
    for (const std::string &line : Lines()) {
        EXPECT_EQ(line.find("SSSS"), std::string::npos) << line;
    }
}

// Runs good and bad records of the three types and of an unknown one over the same stream. A part
// that cannot be translated does not fail the call: it returns 0, the plug-in gets parameters
// without that part, and the record is wiped all the same.
TEST_F(Channel, CryptoRecordTableAlwaysWipesTheRecord)
{
    MediaStream &stream = Stream(0x4010000, {kMediaChannelRtp});
    struct Case {
        const char *name;
        uint32_t type;
        // A plain function pointer is enough, because the lambdas in the rows capture nothing.
        void (*fill)(std::vector<uint8_t> &record);
        // The type the plug-in must see: 1 to 3 as given, but 0 for the unknown type 7.
        int32_t cryptoType;
        size_t sec;
        size_t srtpKeys;
        // Separates an accepted SRTP part with no keys from a rejected one, as both have srtpKeys
        // 0.
        bool srtpTaken;
        size_t airKeys;
        uint32_t ivLen;
        uint32_t aadLen;
        // Null for rows in which no log line is looked for.
        const char *log;
    };
    const Case cases[] = {
        {"sec key 129", 1, [](std::vector<uint8_t> &r) { Put32(r, 140, 129); }, 1, 0, 0, false, 0, 0, 0,
         "MediaChannelTransH235Param|memcpy_s encryptKey failed"},
        {"sec auth 129", 1, [](std::vector<uint8_t> &r) { Put32(r, 280, 129); }, 1, 0, 0, false, 0, 0, 0,
         "MediaChannelTransH235Param|memcpy_s authKey failed"},
        {"sec salt 129", 1, [](std::vector<uint8_t> &r) { Put32(r, 412, 129); }, 1, 0, 0, false, 0, 0, 0,
         "MediaChannelTransH235Param|memcpy_s saltKey failed"},
        {"srtp 0 keys", 2, [](std::vector<uint8_t> &r) { Put32(r, 4, 9); }, 2, 0, 0, true, 0, 0, 0, nullptr},
        {"srtp 4 keys", 2,
         [](std::vector<uint8_t> &r) {
             // The key count is at 24, followed by four slots of 524 bytes from 28. They end at 28
             // + 4 * 524 = 2124, where the master key length stands; the salt length is at 2132.
             // Both lengths apply to all the slots.
             Put32(r, 24, 4);
             Put32(r, 2124, 16);
             Put32(r, 2132, 14);
             for (int k = 0; k < 4; ++k) {
                 Fill(r, 28 + k * 524, 128, 'S');
                 // Inside a slot the MKI length is at 384 and the key life at 388. The life
                 // differs from slot to slot, so a wrong stride would be noticed.
                 Put32(r, 28 + k * 524 + 384, 4);
                 Put32(r, 28 + k * 524 + 388, 1000 + k);
             }
         },
         2, 0, 4, true, 0, 0, 0, nullptr},
        {"srtp 5 keys", 2, [](std::vector<uint8_t> &r) { Put32(r, 24, 5); }, 2, 0, 0, false, 0, 0, 0,
         "MediaChannelTransSrtpParam|Input srtp.keyNum:5 is error!"},
        {"srtp master 129", 2,
         [](std::vector<uint8_t> &r) {
             Put32(r, 24, 1);
             // One more than the 128 bytes a key field can hold.
             Put32(r, 2124, 129);
         },
         2, 0, 0, false, 0, 0, 0, "MediaChannelTransSrtpParam|memcpy_s masterKey failed"},
        {"srtp salt 129", 2,
         [](std::vector<uint8_t> &r) {
             Put32(r, 24, 1);
             Put32(r, 2132, 129);
         },
         2, 0, 0, false, 0, 0, 0, "MediaChannelTransSrtpParam|memcpy_s masterSaltKey failed"},
        {"srtp second mki 129", 2,
         [](std::vector<uint8_t> &r) {
             Put32(r, 24, 2);
             // Falls at 936, the MKI length of the second slot. The first key is in order, but the
             // row expects no keys at all: one bad slot drops the list.
             Put32(r, 28 + 524 + 384, 129);
         },
         2, 0, 0, false, 0, 0, 0, "MediaChannelTransSrtpParam|memcpy_s mki failed"},
        {"air iv 0", 3, [](std::vector<uint8_t> &r) { Put32(r, 416, 0); }, 3, 0, 0, false, 0, 0, 0,
         "MediaChannelTransAirParam|error iv len"},
        {"air iv 129", 3, [](std::vector<uint8_t> &r) { Put32(r, 416, 129); }, 3, 0, 0, false, 0, 0, 0,
         "MediaChannelTransAirParam|error iv len"},
        {"air iv 1", 3,
         [](std::vector<uint8_t> &r) {
             // The smallest IV length accepted; the neighbouring rows show 0 and 129 refused. The
             // additional data length at 548 is taken over as 16.
             Put32(r, 416, 1);
             Put32(r, 548, 16);
         },
         3, 0, 0, false, 2, 1, 16, nullptr},
        {"air iv 128 aad 129", 3,
         [](std::vector<uint8_t> &r) {
             Put32(r, 416, 128);
             // 128 is the largest IV length and passes, while 129 bytes of additional data do not.
             // Only that last part is lost: both keys and the IV length stay, and aadLen remains
             // 0.
             Put32(r, 548, 129);
         },
         3, 0, 0, false, 2, 128, 0, "MediaChannelTransAirParam|memcpy_s aad failed"},
        {"type 7", 7, [](std::vector<uint8_t> &r) { Put32(r, 416, 12); }, 0, 0, 0, false, 0, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = CryptoRecord(c.type);
        c.fill(record);
        // Needed because rows share log texts: "error iv len" from the row with IV 0 would
        // otherwise satisfy the row with IV 129.
        ClearLines();
        // Expected for the rejected rows as well, so the result does not tell the caller that a
        // key was dropped; the log does.
        ASSERT_EQ(MediaChannelSetCryptoParam(stream, kMediaChannelRtp, record.data()), 0);
        EXPECT_TRUE(AllZero(record));
        auto params = LastCrypto();
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->cryptoType, c.cryptoType);
        EXPECT_EQ(params->secList.size(), c.sec);
        EXPECT_EQ(params->srtpKeys.size(), c.srtpKeys);
        // Only the row without keys writes 9 at offset 4. The row with four keys leaves that word
        // zero, and a rejected row must not pass on what it had read.
        EXPECT_EQ(params->srtpEncAlg, c.srtpTaken && c.srtpKeys == 0 ? 9u : 0u);
        // 16 comes from offset 2124 in the row with four keys; the other rows must show 0,
        // including those that failed half way.
        EXPECT_EQ(params->rtpKeySize, c.srtpTaken && c.srtpKeys > 0 ? 16u : 0u);
        EXPECT_EQ(params->airKeys.size(), c.airKeys);
        EXPECT_EQ(params->airBlock.ivLen, c.ivLen);
        EXPECT_EQ(params->airBlock.aadLen, c.aadLen);
        if (c.log != nullptr) {
            EXPECT_TRUE(HasLine(c.log));
        }
        // Looks at the last slot, where an error in the slot size would have added up: its life
        // must be 1000 + 3.
        if (c.srtpKeys == 4) {
            EXPECT_EQ(params->srtpKeys[3].keyLife, 1003u);
            EXPECT_EQ(params->srtpKeys[3].mkiSize, 4u);
            EXPECT_EQ(params->srtpKeys[3].masterKey[15], 'S');
            EXPECT_EQ(params->srtpKeys[3].masterKey[16], 0);
        }
    }
}

// Covers the two ways to get -1, a plug-in that refuses the parameters and a stream without an RTP
// channel. The keys must be gone from the caller's buffer in both.
TEST_F(Channel, CryptoFailuresStillWipeTheRecord)
{
    MediaStream &stream = Stream(0x4010000, {kMediaChannelRtp});
    std::vector<uint8_t> record = CryptoRecord(3);
    // A valid IV length, so the record passes translation and the failure comes from the plug-in's
    // result alone.
    Put32(record, 416, 16);
    Fill(record, 288, 16, 'S');
    // Any result other than 0 will do; the caller sees -1 and not the 4.
    Channels()->cryptoResult = 4;
    EXPECT_EQ(MediaChannelSetCryptoParam(stream, kMediaChannelRtp, record.data()), -1);
    EXPECT_TRUE(AllZero(record));
    EXPECT_TRUE(HasLine("MediaChannelSetCryptoParam|Set crypto param failed, channelType 0x3000000, streamId " +
                        Hex(stream.StreamId()) + "."));
    MediaStream &bare = Stream(0x4010000, {});
    // Built anew, since the first call left only zeros.
    record = CryptoRecord(3);
    Fill(record, 288, 16, 'S');
    EXPECT_EQ(MediaChannelSetCryptoParam(bare, kMediaChannelRtp, record.data()), -1);
    EXPECT_TRUE(AllZero(record));
    EXPECT_TRUE(HasLine("Get rtp from stream failed, channelType 0x3000000, streamId " + Hex(bare.StreamId()) + "."));
}

// Setting RTP parameters goes to the channel first, and a payload in the JSON is then passed on to
// the video decoder of the same stream.
TEST_F(Channel, RtpParametersReachTheChannelAndTheDecoder)
{
    MediaStream &decoding = Stream(0x4020000, {kMediaChannelRtp, kMediaVideoDec});
    // Drops whatever was recorded while the stream was being made, so that the exact list below
    // can be compared.
    Channels()->calls.clear();
    EXPECT_EQ(MediaChannelSetRtpParam(decoding, kMediaChannelRtp, "{\"payload\": 98}"), 0);
    EXPECT_EQ(MediaChannelSetRtpParam(decoding, kMediaChannelRtp, "{\"userContextId\": 3}"), 0);
    const std::string ctl = Hex(decoding.GetController(static_cast<int>(kMediaChannelRtp))->GetControlId());
    // Three calls for two requests: the text with only userContextId causes no payload switch.
    EXPECT_EQ(Channels()->Calls(),
              (std::vector<std::string>{"rtp set " + ctl, "switch payload 98", "rtp set " + ctl}));
    MediaStream &noDecoder = Stream(0x4020000, {kMediaChannelRtp});
    // A missing decoder is logged but does not fail the request, as the channel itself took the
    // parameters.
    EXPECT_EQ(MediaChannelSetRtpParam(noDecoder, kMediaChannelRtp, "{\"payload\": 98}"), 0);
    EXPECT_TRUE(HasLine("UpdateDecoderParam|get videoInterface failed!"));
    const std::string id = Hex(noDecoder.StreamId());
    // The broken JSON is refused by the parser, with a log line different from the one for a
    // refusing channel.
    EXPECT_EQ(MediaChannelSetRtpParam(noDecoder, kMediaChannelRtp, "{"), -1);
    EXPECT_TRUE(HasLine("MediaChannelSetRtpParam|InitMembers fail, channelType 0x3000000, streamId " + id + "."));
    Channels()->rtpSetResult = 2;
    EXPECT_EQ(MediaChannelSetRtpParam(noDecoder, kMediaChannelRtp, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaChannelSetRtpParam|Set rtp param failed, channelType 0x3000000, streamId " + id + "."));
    // The stream has a channel, but not of type 0x3010000, and the existing one is not used in its
    // place.
    EXPECT_EQ(MediaChannelSetRtpParam(noDecoder, 0x3010000, "{}"), -1);
    EXPECT_TRUE(HasLine("Get rtp from stream failed, channelType 0x3010000, streamId " + id + "."));
}

TEST_F(Channel, RtpStatisticsTextIsCutToTheBuffer)
{
    MediaStream &stream = RtpStream("{\"userContextId\": 5}");
    char out[256];
    ASSERT_EQ(MediaChannelGetRtpParam(stream, kMediaChannelRtp, out, sizeof(out)), 0);
    const std::string full = "{\n\t\"realTimeStatis\" : \n\t{\n\t\t\"bitRate\" : 1234\n\t},\n\t\"userContextId\" : "
                             "4294967295\n}\n";
    EXPECT_EQ(std::string(out), full);
    // Overwrites the first answer, so the bytes the next call leaves alone can be recognised.
    std::memset(out, 'x', sizeof(out));
    // A buffer of 6 takes 5 characters and the terminator. Cutting the text counts as success, so
    // a caller cannot learn from the result that it is incomplete.
    ASSERT_EQ(MediaChannelGetRtpParam(stream, kMediaChannelRtp, out, 6), 0);
    EXPECT_EQ(std::string(out), full.substr(0, 5));
    // The first byte behind the given size must be untouched.
    EXPECT_EQ(out[6], 'x');
    Channels()->realResult = -1;
    EXPECT_EQ(MediaChannelGetRtpParam(stream, kMediaChannelRtp, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaChannelGetRtpParam|get rtp param failed:0xffffffff!"));
    // The stream was made with an RTP channel only, so there is no T.120 interface to ask.
    EXPECT_EQ(MediaChannelGetT120Param(stream, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaChannelGetT120Param|get t120 interface failed!"));
    MediaListenRtp();
    EXPECT_TRUE(HasLine("MediaListenRtp|rtp media listen succeed"));
}

// Compares the whole answer with a hand-built one: a result word, then the record from offset 4.
// The 4 + n below keeps record offsets apart from that leading word.
TEST_F(Channel, TransmissionRecordBytes)
{
    MediaStream &stream = RtpStream("{\"userContextId\": 7, \"maxChannelBandwidth\": 4096, \"payload\": 98, "
                                    "\"localRtp\": {\"ip\": \"192.168.1.10\", \"port\": 5004}, "
                                    "\"localRtcp\": {\"ip\": \"192.168.1.10\", \"port\": 5005}, "
                                    "\"remoteRtp\": {\"ip\": \"fe80::1\", \"port\": 6004}, "
                                    "\"remoteRtcp\": {\"ip\": \"fe80::1\", \"port\": 6005}}");
    // The request is as long as the answer, although only the stream id in its first word is
    // filled in.
    std::vector<uint8_t> request(3980, 0);
    Put32(request, 0, stream.StreamId());
    Answer answer = Request(GET_TRANS_PARAM, request.data(), 3980);
    ASSERT_EQ(answer.result, 0u);
    std::vector<uint8_t> expected(3980, 0);
    Put32(expected, 4 + 0, 7);
    Put32(expected, 4 + 4, 4096);
    expected[4 + 8] = 98;
    // The local address block has its address type at 24, the text at 28 and the ports at 132 and
    // 134. The remote block repeats this 120 bytes further on, at 144, 148, 252 and 254.
    Put32(expected, 4 + 24, 0);
    std::memcpy(expected.data() + 4 + 28, "192.168.1.10", 12);
    Put16(expected, 4 + 132, 5004);
    Put16(expected, 4 + 134, 5005);
    Put32(expected, 4 + 144, 1);  // IPv6
    std::memcpy(expected.data() + 4 + 148, "fe80::1", 7);
    Put16(expected, 4 + 252, 6004);
    Put16(expected, 4 + 254, 6005);
    // Comparing the full vector also requires zeros in the fields not written above.
    EXPECT_EQ(answer.data, expected);

    // An address text longer than its field is left out.
    MediaStream &longAddress = RtpStream("{\"localRtp\": {\"ip\": \"" + std::string(40, '1') + "\", \"port\": 1}}");
    Put32(request, 0, longAddress.StreamId());
    answer = Request(GET_TRANS_PARAM, request.data(), 3980);
    ASSERT_EQ(answer.data.size(), 3980u);
    // The overlong address does not fail the request: the result is 0, the text is empty, and the
    // port is still filled in.
    EXPECT_EQ(answer.data[0], 0);
    EXPECT_EQ(answer.data[4 + 28], 0);
    EXPECT_EQ(answer.data[4 + 132], 1);
    EXPECT_TRUE(HasLine("MediaChannelGetTransmissionParam|strcpy_s err:"));
}

// An unknown stream, a stream without a channel and a wrong request length get the same answer,
// full length with -1 in front and zeros behind, so only the log tells them apart.
TEST_F(Channel, TransmissionFailuresAnswerMinusOneAndZeros)
{
    std::vector<uint8_t> failed(3980, 0);
    Put32(failed, 0, static_cast<uint32_t>(-1));
    std::vector<uint8_t> request(3980, 0);
    Put32(request, 0, 0x14010033);
    EXPECT_EQ(Request(GET_TRANS_PARAM, request.data(), 3980).data, failed);
    EXPECT_TRUE(WaitLine("MediaChannelGetTransmissionParam|Get stream is null! streamId:0x14010033."));
    MediaStream &bare = Stream(0x4010000, {});
    Put32(request, 0, bare.StreamId());
    EXPECT_EQ(Request(GET_TRANS_PARAM, request.data(), 3980).data, failed);
    EXPECT_TRUE(WaitLine("Get rtp from stream failed, streamId " + Hex(bare.StreamId()) + "."));
    EXPECT_EQ(Request(GET_TRANS_PARAM, request.data(), 3979).data, failed);
    EXPECT_TRUE(WaitLine("msg data is nullptr or dataLen[3979] error"));
}

// The body after the first word is 112 bytes: address at 0 with 40 bytes, device name at 40 with
// 64, port at 104 and option at 108. A request is therefore exactly 4 + 112 = 116 long.
TEST_F(Channel, LocalAddressRequestsAnswerOnEveryPath)
{
    // One byte longer than a valid request, so that size 117 can be sent from the same buffer.
    std::vector<uint8_t> request(117, 0);
    Put32(request, 0, 0xDEADBEEF);  // not read
    std::memcpy(request.data() + 4, "10.1.2.3", 8);
    std::memcpy(request.data() + 4 + 40, "eth0", 4);
    Put16(request, 4 + 104, 0);
    Put32(request, 4 + 108, 3);
    // One byte too short and one too long: the length must match exactly, and a refused request is
    // still answered.
    for (uint32_t size : {115u, 117u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> failed(120, 0);
        Put32(failed, 0, static_cast<uint32_t>(-1));
        EXPECT_EQ(Request(REQ_LOCAL_ADDRESS, request.data(), size).data, failed);
        EXPECT_TRUE(WaitLine("MediaSrvRequestLocalAddress|msg dataLen[" + std::to_string(size) + "] error"));
        EXPECT_EQ(Request(FREE_LOCAL_ADDRESS, request.data(), size).data, failed);
    }
    Answer granted = Request(REQ_LOCAL_ADDRESS, request.data(), 116);
    std::vector<uint8_t> expected(120, 0);
    // In the answer the body starts at 8, not at 4 as in the request, and repeats what was asked
    // for.
    std::memcpy(expected.data() + 8, request.data() + 4, 112);
    // The request left the port at 0; the one in the answer comes from the channel.
    Put16(expected, 8 + 104, 40000);
    EXPECT_EQ(granted.data, expected);
    {
        std::lock_guard<std::mutex> guard(Channels()->lock);
        // Also shows that the two requests of wrong length never got as far as the plug-in. The
        // surrounding block gives the lock back before further requests are sent.
        ASSERT_EQ(Channels()->requested.size(), 1u);
        EXPECT_STREQ(Channels()->requested[0].address, "10.1.2.3");
        EXPECT_STREQ(Channels()->requested[0].deviceName, "eth0");
        EXPECT_EQ(Channels()->requested[0].option, 3u);
    }
    // Freeing answers with the same 120 bytes, but on success without an address in them.
    EXPECT_EQ(Request(FREE_LOCAL_ADDRESS, request.data(), 116).data, std::vector<uint8_t>(120, 0));
    Channels()->requestResult = 7;
    Channels()->freeResult = 7;
    std::vector<uint8_t> failed(120, 0);
    Put32(failed, 0, static_cast<uint32_t>(-1));
    EXPECT_EQ(Request(REQ_LOCAL_ADDRESS, request.data(), 116).data, failed);
    EXPECT_EQ(Request(FREE_LOCAL_ADDRESS, request.data(), 116).data, failed);
    EXPECT_TRUE(WaitLine("MediaSrvRequestLocalAddress|MediaChannelRequestLocalAddress resp failed!"));
    EXPECT_TRUE(WaitLine("MediaSrvFreeLocalAddress|MediaChannelFreeLocalAddress resp failed!"));
    // Texts that fill their fields end inside them when they reach the channel.
    Fill(request, 4, 40, 'a');
    Fill(request, 44, 64, 'd');
    // Takes back the refusal set above before the last request.
    Channels()->requestResult = 0;
    (void)Request(REQ_LOCAL_ADDRESS, request.data(), 116);
    std::lock_guard<std::mutex> guard(Channels()->lock);
    // All 40 bytes of the field were 'a', but the last one has to give way to the terminator,
    // which leaves 39; the device name likewise keeps 63 of 64.
    EXPECT_EQ(std::string(Channels()->requested.back().address), std::string(39, 'a'));
    EXPECT_EQ(std::string(Channels()->requested.back().deviceName), std::string(63, 'd'));
}

// Two of the three channels belong to user 7. The message has to reach the one created first, and
// only that one.
TEST_F(Channel, LineParameterGoesToTheFirstChannelOfTheUser)
{
    MediaStream &first = RtpStream("{\"userContextId\": 7}");
    (void)RtpStream("{\"userContextId\": 9}");
    MediaStream &second = RtpStream("{\"userContextId\": 7}");
    (void)second;
    // Making the streams already recorded their RTP settings, which would end the wait below too
    // early.
    Channels()->calls.clear();
    std::vector<uint8_t> message(12, 0);
    Put32(message, 0, 7);
    // The user id is at 0 and the three single-byte values are at 8, 9 and 10.
    message[8] = 1;
    message[9] = 2;
    message[10] = 3;
    // A result of 0 from Post only says that the message was sent: the 11-byte message below gets
    // it too and is then refused in the handler.
    ASSERT_EQ(Post(SET_LINE_PARAM, 0, message.data(), 12), 0u);
    const std::string expected =
        "user 7 1 2 3 on " + Hex(first.GetController(static_cast<int>(kMediaChannelRtp))->GetControlId());
    // The handler runs apart from the test, so the call is waited for before the buffer is changed
    // for the next message.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Channels()->Calls().empty(); }));
    Put32(message, 0, 5);
    ASSERT_EQ(Post(SET_LINE_PARAM, 0, message.data(), 12), 0u);
    ASSERT_EQ(Post(SET_LINE_PARAM, 0, message.data(), 11), 0u);
    EXPECT_TRUE(WaitLine("MediaChannelSetLineParam|no found user:5"));
    EXPECT_TRUE(WaitLine("MediaSrvSetLineParamHandler|msg data is nullptr or dataLen[11] error"));
    // Checked after both log lines have appeared, so the unknown user and the short message have
    // been handled and added no call.
    EXPECT_EQ(Channels()->Calls(), std::vector<std::string>{expected});
}

// With no channel at all the lookup fails earlier and with another log text than for an unknown
// user. Through the bus the -1 is visible only in the log, as 0xffffffff.
TEST_F(Channel, LineParameterWithoutChannels)
{
    std::vector<uint8_t> message(12, 0);
    EXPECT_EQ(MediaChannelSetLineParam(7, 0, 1, 2, 3), -1);
    EXPECT_TRUE(HasLine("MediaChannelSetLineParam|controllers is empty"));
    ASSERT_EQ(Post(SET_LINE_PARAM, 0, message.data(), 12), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvSetLineParamHandler|call func failed, ret:0xffffffff!"));
}

// A dispatched message is a length word followed by that many bytes: 4 + 5 = 9 for "hello". The
// threshold message is four words, 16 bytes.
TEST_F(Channel, LogThresholdsAndDispatchedMessagesReachTheChannelMedia)
{
    std::vector<uint8_t> thresholds(16, 0);
    Put32(thresholds, 0, 2);
    Put32(thresholds, 4, 10);
    Put32(thresholds, 8, 20);
    Put32(thresholds, 12, 30);
    ASSERT_EQ(Post(SET_LOG_PRINT_TH, 0, thresholds.data(), 16), 0u);
    std::vector<uint8_t> dispatch(9, 0);
    Put32(dispatch, 0, 5);
    std::memcpy(dispatch.data() + 4, "hello", 5);
    ASSERT_EQ(Post(DISPATCH_MSG, 0, dispatch.data(), 9), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Channels()->Calls().size() == 2; }));
    EXPECT_EQ(Channels()->Calls(), (std::vector<std::string>{"threshold 2 10 20 30", "dispatch hello"}));
    // A length beyond the data, and data too short for its length word, are refused.
    Put32(dispatch, 0, 6);
    // The length word now says 6 while only 5 bytes follow it.
    ASSERT_EQ(Post(DISPATCH_MSG, 0, dispatch.data(), 9), 0u);
    // Three bytes cannot even hold the length word, so the size has to be checked before that word
    // is read.
    ASSERT_EQ(Post(DISPATCH_MSG, 0, dispatch.data(), 3), 0u);
    ASSERT_EQ(Post(SET_LOG_PRINT_TH, 0, thresholds.data(), 15), 0u);
    EXPECT_TRUE(WaitLine("MediaDispatchMsgHandler|msg dataLen[9] error"));
    EXPECT_TRUE(WaitLine("MediaDispatchMsgHandler|msg dataLen[3] error"));
    EXPECT_TRUE(WaitLine("MediaSrvSetLogPrintThHandler|msg data is nullptr or dataLen[15] error"));
    Channels()->thresholdResult = -1;
    ASSERT_EQ(Post(SET_LOG_PRINT_TH, 0, thresholds.data(), 16), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvSetLogPrintThHandler|call func failed, ret:0xffffffff!"));
    // Two calls from the start and the refused threshold, which is recorded although it failed.
    // The three malformed messages are not among them.
    EXPECT_EQ(Channels()->Calls().size(), 3u);
}

// The terminal role decides whether the request becomes a flow event. With roles 3 and 2 it goes
// to the first running stream of the given type; with 1 and 0 nothing is raised. The requester
// gets 0 in both cases.
TEST_F(Channel, MiddleScreenFlowControlByRole)
{
    StartConfigService();
    // Created before the others but not started, so picking simply the first stream of the type
    // would give the wrong id.
    uint32_t idle = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, idle), 0);
    uint32_t first = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, first), 0);
    uint32_t second = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, second), 0);
    ASSERT_EQ(MediaStreamStart(first), 0);
    ASSERT_EQ(MediaStreamStart(second), 0);
    std::vector<uint8_t> message(8, 0);
    // The stream type comes first, the bandwidth second; 777 must reappear in the event.
    Put32(message, 0, 0x4010000);
    Put32(message, 4, 777);
    std::vector<uint8_t> zero(4, 0);
    std::vector<uint8_t> minusOne(4, 0xFF);
    struct Case {
        const char *role;
        bool event;
    };
    for (const Case &c : {Case{"1", false}, Case{"0", false}, Case{"3", true}, Case{"2", true}}) {
        SCOPED_TRACE(c.role);
        ASSERT_EQ(SetConfig("DEVM.DEVICE.TERMINALROLE", c.role), 0);
        // A new subscriber for each role, so events of the previous role are not counted again.
        EventSubscriber subscriber;
        ClearLines();
        EXPECT_EQ(Request(DISPATCH_MIDSCREEN_FLOW_CONTROL, message.data(), 8).data, zero);
        // A marker after the request: when it has arrived, so has any flow request.
        MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_DEC_DISPLAY_ABNORMAL, "m", 2);
        // This relies on events arriving in the order they were sent. Without the marker, "no flow
        // request" could just mean that it had not arrived yet.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !subscriber.Texts(43).empty(); }));
        auto requests = subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FLOW_REQ);
        EXPECT_EQ(requests.size(), c.event ? 1u : 0u);
        if (c.event && !requests.empty()) {
            MediaJson json;
            ASSERT_EQ(GetJsonValue(requests[0], json), 0);
            EXPECT_EQ(json["streamId"].AsUInt(), first);
            EXPECT_EQ(json["bandwidth"].AsUInt(), 777u);
            EXPECT_EQ(json.GetMemberNames().size(), 2u);
            // Several streams of the type are logged but do not stop the request; the 3 includes
            // the idle one.
            EXPECT_TRUE(HasLine("TripleScreenMidFlowControl streams size[3] != 1 !"));
            EXPECT_TRUE(HasLine(Hex(idle) + " is not running"));
            EXPECT_TRUE(HasLine(std::string("TripleScreenMidFlowControl Successfully for value[") + c.role + "] screens"));
        }
    }
    // The wrong length is answered as well, with -1, so the requester is not left waiting.
    EXPECT_EQ(Request(DISPATCH_MIDSCREEN_FLOW_CONTROL, message.data(), 7).data, minusOne);
    EXPECT_TRUE(WaitLine("MediaSrvDispatchMidFlowControl|msg dataLen[7] error"));
    // Leaves a role that raises no flow request, in place of the "2" from the last round.
    ASSERT_EQ(SetConfig("DEVM.DEVICE.TERMINALROLE", "0"), 0);
}

// The G.729A library against bcg729 used directly on 8 kHz speech and a tone: frames encoded by
// bcg729 decode through the table bit for bit as bcg729 decodes them, lost frames included (its
// frame erasure), and the table's encoding equals bcg729's.
#include <gtest/gtest.h>

#include <stdint.h>
// bcg729's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "audio_metrics.h"
#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;
using codec_test::CodecLib;
using codec_test::Object;

// One bcg729 encoder supplies both the frames to decode and the octets the table's encoder must
// match. The two decoders must get the same packets and the same losses in the same order, since
// each frame is decoded from the state left by the ones before.
TEST(G729Lib, DecodeAndEncodeEqualBcg729BitForBitWithLostFrames)
{
    CodecLib lib(CODEC_LIB, "G729");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_8000.raw");
    ASSERT_GT(speech.size(), 8000u);
    Pcm tone = audio_metrics::Tone(1000, 8000, 8000);
    for (const Pcm *signal : {&speech, &tone}) {
        bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
        bcg729DecoderChannelContextStruct *dec = initBcg729DecoderChannel();
        Object decObj;
        Object encObj;
        ASSERT_EQ(ops->pCreateDec(&decObj), 0);
        ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
        // Concealment is switched off in the record, yet the lost frames below must still match
        // bcg729's erasure output, because the library's Decode doesn't consult this field.
        AcmCodecInfo info = lib.Params([](AcmCodecInfo &p) { p.ucPlcOn = 0; });
        ASSERT_EQ(ops->pFuncDecCtrl(decObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        size_t badDec = 0;
        size_t badEnc = 0;
        // Two frames per packet, every seventh packet lost.
        for (size_t p = 0; (p + 1) * 160 <= signal->size(); ++p) {
            const int16_t *pcm = signal->data() + p * 160;
            uint8_t direct[20];
            for (int f = 0; f < 2; ++f) {
                uint8_t len = 0;
                bcg729Encoder(enc, pcm + f * 80, direct + f * 10, &len);
                ASSERT_EQ(len, 10);
            }
            // Packets 3, 10, 17 and so on are lost, so the first loss comes after three decoded
            // packets and concealment has real history to work from. Encoding still runs for a
            // lost packet, which keeps both encoders in step.
            const bool lost = p % 7 == 3;
            int16_t expected[160];
            int16_t out[160];
            AcmDecArgs dargs{};
            dargs.psOut = out;
            dargs.ulSamples = 160;
            if (lost) {
                bcg729Decoder(dec, nullptr, 0, 1, 0, 0, expected);
                // The input pointer and length are left null and zero, as the lost branch returns
                // before it looks at them.
                ASSERT_EQ(ops->pFucDecode(decObj.codec, &dargs, 1), 0);
                // A lost call gives one frame although the packet held two, so only the first 80
                // samples are compared; the rest of both buffers is unwritten.
                ASSERT_EQ(dargs.ulSamples, 80u);
                badDec += std::memcmp(out, expected, 80 * sizeof(int16_t)) != 0;
            } else {
                // Two direct calls stand against one table call with 20 octets, which checks that
                // the table walks the frames of a packet in order.
                bcg729Decoder(dec, direct, 10, 0, 0, 0, expected);
                bcg729Decoder(dec, direct + 10, 10, 0, 0, 0, expected + 80);
                dargs.pucIn = direct;
                dargs.ulInBytes = 20;
                ASSERT_EQ(ops->pFucDecode(decObj.codec, &dargs, 0), 0);
                ASSERT_EQ(dargs.ulSamples, 160u);
                badDec += std::memcmp(out, expected, sizeof(out)) != 0;
            }
            uint8_t coded[20];
            AcmEncArgs eargs{};
            eargs.psIn = pcm;
            eargs.ulInSamples = 160;
            eargs.pucOut = coded;
            eargs.ulOutBytes = sizeof(coded);
            ASSERT_EQ(ops->pFucEncode(encObj.codec, &eargs), 0);
            ASSERT_EQ(eargs.ulOutBytes, 20u);
            badEnc += std::memcmp(coded, direct, sizeof(coded)) != 0;
        }
        EXPECT_EQ(badDec, 0u);
        EXPECT_EQ(badEnc, 0u);
        EXPECT_EQ(ops->pDelDec(decObj.codec), 0);
        EXPECT_EQ(ops->pDelEnc(encObj.codec), 0);
        closeBcg729EncoderChannel(enc);
        closeBcg729DecoderChannel(dec);
    }
}

// The decoder rows vary only length and room, so zeroed input will do. The encoder is then tried
// with a partial frame and with too little room.
TEST(G729LibEdges, FrameLengthsAndRoom)
{
    CodecLib lib(CODEC_LIB, "G729");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    Object obj;
    ASSERT_EQ(ops->pCreateDec(&obj), 0);
    uint8_t in[200] = {};
    int16_t out[1600];
    struct Case {
        uint32_t room;
        uint32_t bytes;
        bool ok;
        uint32_t samples;
    };
    // A room of 80 holds one frame, so 20 octets are refused. 11 octets are not whole frames and 0
    // octets hold none. 140 octets make 14 frames, or 1120 samples, which fit the default room.
    const Case cases[] = {
        {80, 10, true, 80}, {80, 20, false, 0}, {0, 11, false, 0}, {0, 0, false, 0}, {0, 140, true, 1120},
        {0, 150, false, 0},  // 1200 samples: past the default room
    };
    for (const Case &c : cases) {
        AcmDecArgs args{};
        args.psOut = out;
        args.ulSamples = c.room;
        args.pucIn = in;
        args.ulInBytes = c.bytes;
        EXPECT_EQ(ops->pFucDecode(obj.codec, &args, 0) == 0, c.ok) << c.bytes;
        // A refused call must leave 0 here, not the room that was passed in.
        EXPECT_EQ(args.ulSamples, c.samples) << c.bytes;
    }
    Object enc;
    ASSERT_EQ(ops->pCreateEnc(&enc), 0);
    int16_t pcm[100] = {};
    uint8_t coded[20];
    AcmEncArgs eargs{};
    eargs.psIn = pcm;
    // 100 samples are one frame and 20 left over. ulOutBytes is still 0, which sets no limit, so
    // the refusal can only come from the length.
    eargs.ulInSamples = 100;
    eargs.pucOut = coded;
    EXPECT_NE(ops->pFucEncode(enc.codec, &eargs), 0) << "not whole frames";
    eargs.ulInSamples = 80;
    // One frame needs 10 octets, so a room of 9 is one short; with the length now valid, only the
    // room check can refuse.
    eargs.ulOutBytes = 9;
    EXPECT_NE(ops->pFucEncode(enc.codec, &eargs), 0) << "past the room";
    EXPECT_EQ(ops->pDelDec(obj.codec), 0);
    EXPECT_EQ(ops->pDelEnc(enc.codec), 0);
}

}  // namespace

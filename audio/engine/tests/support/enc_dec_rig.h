// The encoder sites' data path rig: frames go in as the automixer hands them over and the
// packets come out at a recording switch task; EncToDec adds the real decode task beside it, the
// switch between the two sites being the test, which hands the encoder's packets over as the
// switch does (or packets made by an independent peer).
#ifndef ENC_DEC_RIG_H
#define ENC_DEC_RIG_H

#include "aud_msg_ids.h"
#include "enc_test_rig.h"
#include "auds_dectask.h"
#include "dec_site_param.h"

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace audtest {

struct Pkt {
    uint32_t site;
    std::vector<uint8_t> bytes;
    uint16_t Seq() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]); }
    uint32_t Ts() const
    {
        return static_cast<uint32_t>(bytes[4]) << 24 | static_cast<uint32_t>(bytes[5]) << 16 |
               static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
    }
    uint32_t Ssrc() const
    {
        return static_cast<uint32_t>(bytes[8]) << 24 | static_cast<uint32_t>(bytes[9]) << 16 |
               static_cast<uint32_t>(bytes[10]) << 8 | bytes[11];
    }
    uint8_t Pt() const { return bytes[1] & 0x7f; }
};

class EncData : public EncCtrl {
protected:
    // A 1 kHz tone at -10 dBFS, 48 kHz, continuing from the last frame.
    std::vector<int16_t> Tone(uint32_t samples, uint32_t channels)
    {
        std::vector<int16_t> f(samples * channels);
        const double amp = 32767.0 * std::pow(10.0, -10.0 / 20.0);
        for (uint32_t i = 0; i < samples; ++i) {
            const auto v = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * 1000.0 * (phase_ + i) / 48000.0)));
            for (uint32_t c = 0; c < channels; ++c) {
                f[c * samples + i] = v;
            }
        }
        phase_ += samples;
        return f;
    }
    void Feed(uint32_t site, std::vector<int16_t> f, uint32_t channels, uint32_t rate = 5)
    {
        AudEncDataInfo info = {site, static_cast<uint32_t>(f.size() / channels), 8u, channels, rate, f.data()};
        AudEncProEncData(&info);
    }
    void Start(uint32_t site) { Send(AUD_MSG_OUT_STREAM_START, kPort(site), 1); }
    std::vector<Pkt> Packets(size_t n)
    {
        std::vector<Pkt> out;
        std::vector<Received> got;
        while (got.size() < n && swh_.WaitCount(1)) {
            for (Received &r : swh_.Take()) {
                if (r.msg.uwMsgID == AUDS_MSG_ENC_STREAM) {
                    got.push_back(std::move(r));
                } else if (r.msg.uwMsgID == AUDS_MSG_REPORT_ENC_INFO) {
                    reports_.push_back(std::move(r));
                }
            }
        }
        for (Received &r : got) {
            out.push_back(ToPkt(r));
        }
        return out;
    }
    static Pkt ToPkt(const Received &r)
    {
        Pkt p;
        uint32_t len = 0;
        std::memcpy(&p.site, r.data.data(), 4);
        std::memcpy(&len, r.data.data() + 4, 4);
        EXPECT_EQ(r.data.size(), sizeof(AudSwhPktBuffer));
        p.bytes.assign(r.data.begin() + 8, r.data.begin() + 8 + len);
        return p;
    }
    uint64_t phase_ = 0;
    std::vector<Received> reports_; // site reports met while packets were collected
};


// ---- Engine to engine: the encoder sites' packets into the decode task ----------------------

inline std::mutex g_decTapMu;
inline std::vector<int16_t> g_decOut;  // what the decoder site delivered, first channel
inline std::vector<int16_t> g_decOut2; // and its second channel, when it has one

inline void DecTap(uint32_t, uint32_t channels, const int16_t *pcm, uint32_t samples)
{
    std::lock_guard<std::mutex> lock(g_decTapMu);
    g_decOut.insert(g_decOut.end(), pcm, pcm + samples); // planar: the first channel
    if (channels > 1) {
        g_decOut2.insert(g_decOut2.end(), pcm + samples, pcm + 2 * samples);
    }
}

// The real decode task beside the rig's automixer: the output task and the service control task
// are recording tasks (the output task's copy of a delete is the barrier); the switch between the
// two sites is the test, which hands the encoder's packets over as the switch does.
class EncToDec : public EncData {
protected:
    void SetUp() override
    {
        EncData::SetUp();
        for (RecordingTask *t : {&ao_, &ctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        {
            std::lock_guard<std::mutex> lock(g_decTapMu);
            g_decOut.clear();
            g_decOut2.clear();
        }
        AudDecSetOutTap(DecTap);
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        dec_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
        Barrier();
    }
    void TearDown() override
    {
        if (dec_.joinable()) {
            for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
                ToDec(AUD_MSG_DEL_DECODER, s, 0, false);
            }
            Barrier();
            (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
            dec_.join();
        }
        AudDecSetOutTap(nullptr);
        EncData::TearDown();
    }
    static void ToDec(uint16_t id, intptr_t p1, int32_t p2, bool data, uint32_t src = TASKIDX_AUDCTRL)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        ASSERT_EQ(AudsTransferMsg(src, TASKIDX_AUDDEC, &m, data ? 1u : 0u), 0u);
    }
    // Everything sent to AUDDEC before has been handled.
    void Barrier()
    {
        ToDec(AUD_MSG_DEL_DECODER, 39, 0x5A5A, false);
        for (;;) {
            ASSERT_TRUE(ao_.WaitCount(1)) << "no barrier";
            for (const Received &r : ao_.Take()) {
                if (r.msg.uwMsgID == AUD_MSG_DEL_DECODER && r.msg.sdwParam2 == 0x5A5A) {
                    return;
                }
            }
        }
    }
    // Adds the decoder site, lets it play and clears what was delivered so far.
    void OpenDecoderSite(const AudDecSiteParam &p)
    {
        ToDec(AUD_MSG_ADD_DECODER, reinterpret_cast<intptr_t>(&p), static_cast<int32_t>(sizeof(p)), true);
        ToDec(AUD_MSG_DEC_HOLD, p.siteIndex, 0, false);
        Barrier();
        ASSERT_EQ(View(p.siteIndex).inUse, 1u);
        (void)TakeDecoded();
    }
    // One RTP packet to the decoder site, as the switch hands it over.
    void ToDecoderSite(uint32_t site, const uint8_t *rtp, size_t bytes)
    {
        std::vector<uint8_t> rec(8 + bytes);
        const uint32_t head[2] = {site, static_cast<uint32_t>(bytes)};
        std::memcpy(rec.data(), head, 8);
        std::memcpy(rec.data() + 8, rtp, bytes);
        ToDec(AUD_MSG_RTP_DATA, reinterpret_cast<intptr_t>(rec.data()), static_cast<int32_t>(rec.size()), true,
              TASKIDX_AUDSWH);
        Barrier(); // the record lives on this stack
    }
    // What the decoder sites delivered since the last call (the first channel; the second into
    // second when asked for).
    static std::vector<int16_t> TakeDecoded(std::vector<int16_t> *second = nullptr)
    {
        std::vector<int16_t> out;
        std::lock_guard<std::mutex> lock(g_decTapMu);
        out.swap(g_decOut);
        if (second != nullptr) {
            second->swap(g_decOut2);
        }
        g_decOut2.clear();
        return out;
    }
    static AudDecSiteView View(uint32_t site)
    {
        AudDecSiteView v;
        EXPECT_EQ(AudDecCopySiteView(site, &v), 0u);
        return v;
    }
    // Every packet the encoder handed to the switch so far: a marker sent now arrives behind them.
    std::vector<Pkt> AllPackets()
    {
        AudSerMsg mark = {};
        mark.uwMsgID = 4242u;
        EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDDBG, TASKIDX_AUDSWH, &mark, 0u), 0u);
        std::vector<Pkt> out;
        for (;;) {
            if (!swh_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return out;
            }
            for (const Received &r : swh_.Take()) {
                if (r.msg.uwMsgID == 4242u && r.msg.udwTaskID == TASKIDX_AUDDBG) {
                    return out;
                }
                if (r.msg.uwMsgID == AUDS_MSG_ENC_STREAM) {
                    out.push_back(ToPkt(r));
                }
            }
        }
    }
    RecordingTask ao_{"AUDAO", 8192};
    RecordingTask ctrl_{"AUDCTRL", 1024};
    std::thread dec_;
};

}  // namespace audtest

#endif

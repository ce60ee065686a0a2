// The room device's sending side, written from the wire formats alone: H.264 access units cut into
// RTP by RFC 6184 (single NAL units, STAP-A for the parameter sets, FU-A for the rest) and Opus
// packets one per RTP packet (RFC 7587), each payload sealed with the air protection and sent
// behind the 2-byte multiplex id; NACKed packets are sent again and key-frame requests (PLI, FIR)
// reach the caller. The encoders are libavcodec's (libx264, libopus). None of it uses the client's
// own crypto, RTP or payload code.
#ifndef PROJECTION_ROOM_PEER_TX_H
#define PROJECTION_ROOM_PEER_TX_H

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "room_peer_rx.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace roompeer {

// RTP payloads of one access unit in Annex B form, in sending order; the last one carries the
// marker. NAL units up to maxPayload bytes go whole, larger ones as FU-A fragments of at most
// maxPayload bytes; with aggregate, the SPS and PPS in front of a picture travel in one STAP-A.
std::vector<Buf> PacketizeH264(const Buf &annexB, size_t maxPayload, bool aggregate = true);
// The NAL units of an Annex B stream (start codes removed, empty units skipped).
std::vector<Buf> SplitAnnexB(const Buf &annexB);

// What a receiver's RTCP asks of the sender: the sequence numbers of its generic NACKs, its key
// frame requests (PLI, FIR) and receiver reports. bad is set when a part of the compound packet is
// not RTCP or runs past the end (the walk stops there).
struct Feedback {
    std::vector<uint16_t> nacked;
    int keyRequests = 0;
    int reports = 0;
    bool bad = false;
};
Feedback ParseFeedback(const uint8_t *rtcp, size_t len);

struct TxCounters {
    uint64_t videoPackets = 0;
    uint64_t audioPackets = 0;
    uint64_t bytes = 0;
    uint64_t rtcpIn = 0;
    uint64_t badRtcp = 0;  // short, not RTCP, or not the multiplex id of a sent stream
    uint64_t nacked = 0;   // sequence numbers asked for
    uint64_t resent = 0;
    uint64_t notInHistory = 0;
    uint64_t keyRequests = 0;  // PLI and FIR
    uint64_t reports = 0;      // receiver reports
};

class MediaSender {
public:
    struct Options {
        std::string address = "127.0.0.1";  // the receiver
        uint16_t port = 0;
        std::string localAddress = "127.0.0.1";
        uint16_t localPort = 0;  // 0: any
        AirKeys keys;
        uint8_t index = 0;      // session index of the multiplex ids
        uint8_t videoSlot = 1;
        uint8_t audioSlot = 0;
        uint8_t videoPt = 96;
        uint8_t audioPt = 116;
        uint32_t videoSsrc = 0x7e570001u;
        uint32_t audioSsrc = 0x7e570002u;
        uint16_t firstSeq = 1000;
        size_t maxPayload = 1100;  // clear RTP payload per packet, before sealing
        bool aggregate = true;
        size_t history = 4096;     // video packets kept for retransmission
        bool answerNacks = true;
        // Every n-th datagram of the video (counted from 1) is not sent at all, as if lost on the
        // way (0: none); a retransmission asked for is always sent.
        uint32_t skipEvery = 0;
        // The audio's multiplex id carries the flag bit (the BYOM audio stream's id).
        bool audioFlag = false;
    };
    explicit MediaSender(Options o);
    ~MediaSender();
    MediaSender(const MediaSender &) = delete;
    MediaSender &operator=(const MediaSender &) = delete;

    bool Start();
    void Stop();
    uint16_t localPort() const { return localPort_; }
    // One access unit at a 90 kHz timestamp.
    bool SendVideo(const Buf &annexB, uint32_t ts90k);
    // One Opus packet at a 48 kHz timestamp (the marker on the first packet of a talk spurt).
    bool SendAudio(const Buf &opus, uint32_t ts48k, bool marker = false);
    // The next n video datagrams are not sent, as if lost on the way (a retransmission asked for
    // is sent when answerNacks).
    void DropVideo(uint32_t n);
    // Runs on the sender's RTCP thread for every PLI or FIR; must not call back into the sender.
    void OnKeyFrameRequest(std::function<void()> cb);
    TxCounters Counters();
    // Sends one datagram as it is (hostile input, tests).
    bool SendRaw(const Buf &datagram);

private:
    void Run();
    void HandleRtcp(const uint8_t *p, size_t n);
    bool SendPacket(bool video, const Buf &payload, uint32_t ts, bool marker);

    Options o_;
    int fd_ = -1;
    uint16_t localPort_ = 0;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    TxCounters c_;
    std::function<void()> onKey_;
    uint16_t videoSeq_ = 0;
    uint16_t audioSeq_ = 0;
    uint64_t videoSent_ = 0;
    uint32_t dropNext_ = 0;
    std::map<uint16_t, Buf> history_;  // sealed video datagrams by sequence number
    std::vector<uint16_t> historyOrder_;
    size_t historyAt_ = 0;
};

// libx264 through libavcodec: 4:2:0, no B-frames, one thread unless asked, an IDR every gop pictures, the
// parameter sets in front of every IDR; Annex B access units out, one per picture in.
class H264Encoder {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        int fps = 30;
        int bitrateKbps = 4096;
        int gop = 30;
        const char *profile = "baseline";
        const char *preset = "ultrafast";
        const char *tune = "zerolatency";
        int crf = -1;  // constant quality in place of the rate when >= 0
        int threads = 1;  // with zerolatency, sliced threads: no picture of delay added
        int vbvFrames = 2;  // the rate's buffer in pictures; 0: average rate only
    };
    explicit H264Encoder(Options o);
    ~H264Encoder();
    H264Encoder(const H264Encoder &) = delete;
    H264Encoder &operator=(const H264Encoder &) = delete;
    bool ok() const { return ctx_ != nullptr; }
    // 32-bit 0x00RRGGBB pixels (as the test picture and an X server of depth 24 keep them),
    // converted with BT.601 limited-range integer arithmetic.
    bool EncodeBgrx(const uint32_t *pixels, int stride, Buf &annexB);
    // Planes packed without stride.
    bool EncodeI420(const Buf &i420, Buf &annexB);
    void ForceKeyFrame() { forceKey_ = true; }

private:
    bool Encode(Buf &annexB);
    // Sends the picture in frame_ and takes what the encoder gives back.
    bool SendFrame(Buf &annexB);

    Options o_;
    ::AVCodecContext *ctx_ = nullptr;
    ::AVFrame *frame_ = nullptr;
    ::AVPacket *pkt_ = nullptr;
    int64_t pts_ = 0;
    std::atomic<bool> forceKey_{false};
};

// Opus through libavcodec's libopus: 48 kHz mono S16 in 20 ms frames (960 samples).
class OpusEncoder {
public:
    explicit OpusEncoder(int bitrate = 64000);
    ~OpusEncoder();
    OpusEncoder(const OpusEncoder &) = delete;
    OpusEncoder &operator=(const OpusEncoder &) = delete;
    bool ok() const { return ctx_ != nullptr; }
    int frameSamples() const;
    // Exactly frameSamples() samples in; zero or more packets out (the encoder's delay).
    bool Encode(const int16_t *samples, std::vector<Buf> &packets);

private:
    ::AVCodecContext *ctx_ = nullptr;
    ::AVFrame *frame_ = nullptr;
    ::AVPacket *pkt_ = nullptr;
    int64_t pts_ = 0;
};

// Datagrams a receiver of this session must drop and count, in this order: too short for the
// multiplex id, a multiplex id with reserved bits set, a valid id with garbage behind it, a
// well-formed RTP packet of the video slot whose tag does not verify, and an RTP packet under the
// id of another session.
std::vector<Buf> HostileDatagrams(uint8_t index, uint8_t videoSlot = 1);

// BT.601 limited-range I420 of 0x00RRGGBB pixels (the conversion the encoder uses).
Buf BgrxToI420(const uint32_t *pixels, int width, int height, int stride);

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_TX_H

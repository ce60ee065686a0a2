// The room device's media side, written from the wire formats alone: the 2-byte multiplex
// header, RTP, the air protection (AES-256-GCM under the IV and associated data the device
// issued, or AES-256-CBC under the fixed IV), H.264 depacketisation of RFC 6184, decoding with
// libavcodec, the receiver's RTCP (reports, generic NACK, PLI), a seeded loss injector and a pcap
// writer. None of it uses the client's own crypto, RTP or payload code.
#ifndef PROJECTION_ROOM_PEER_RX_H
#define PROJECTION_ROOM_PEER_RX_H

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace roompeer {

using Buf = std::vector<uint8_t>;

// The 16-bit multiplex id in front of every datagram: bit 0 RTCP, bits 1-2 the media slot,
// bits 3-9 the session index, bit 10 a flag; bits 11-15 are zero on a well-formed id.
struct MuxId {
    bool rtcp = false;
    uint8_t slot = 0;
    uint8_t index = 0;
    bool flag = false;
    uint16_t raw = 0;
};
std::optional<MuxId> ParseMuxId(const uint8_t *p, size_t len);
uint16_t MakeMuxId(bool rtcp, uint8_t slot, uint8_t index, bool flag);

// One RTP packet's header fields; payload points into the parsed bytes (padding removed).
struct RtpView {
    bool marker = false;
    uint8_t pt = 0;
    uint16_t seq = 0;
    uint32_t ts = 0;
    uint32_t ssrc = 0;
    const uint8_t *header = nullptr;
    size_t headerLen = 0;          // fixed header + CSRCs + extension
    const uint8_t *payload = nullptr;
    size_t payloadLen = 0;
    bool hasExtension = false;
    uint16_t extensionProfile = 0;
};
// false on a version other than 2, a short packet, or a header/padding longer than the packet.
bool ParseRtp(const uint8_t *p, size_t len, RtpView &out);

// Air protection of an RTP payload. Cipher 11: AES-256-GCM, ciphertext followed by the 16-byte
// tag, IV and associated data as issued. Cipher 1: AES-256-CBC with PKCS#7 padding under the
// fixed IV. nullopt when the key or IV have the wrong size, or the tag / padding do not check.
enum : uint32_t { kAirCbc = 1, kAirGcm = 11 };
struct AirKeys {
    uint32_t cipher = kAirGcm;
    Buf key;  // 32 bytes
    Buf iv;   // 16 bytes
    Buf aad;  // 16 bytes (GCM only)
};
std::optional<Buf> AirOpen(const AirKeys &k, const uint8_t *in, size_t len);
// The sending direction, for the peer's own streams and for tests.
std::optional<Buf> AirSeal(const AirKeys &k, const uint8_t *in, size_t len);

// RFC 6184 depacketisation (single NAL units, STAP-A, FU-A) into Annex B access units, one per
// RTP timestamp, closed by the marker bit or a new timestamp. A sequence gap marks the unit that
// it falls into as damaged; damaged units are still handed out so the caller can count them.
struct AccessUnit {
    uint32_t ts = 0;
    uint16_t firstSeq = 0;
    uint16_t lastSeq = 0;
    bool marker = false;
    bool damaged = false;
    bool idr = false;  // holds a NAL of type 5
    bool keyStart = false;  // holds a sequence parameter set or an IDR slice: a key frame's unit
    Buf annexB;
};
class H264Depacketizer {
public:
    // A datagram's RTP packet in sequence order (the caller reorders or not; a sequence number
    // that is not the next one counts as a gap).
    void Push(const RtpView &rtp, std::vector<AccessUnit> &out);
    // Hands out the unit in progress (end of stream).
    void Flush(std::vector<AccessUnit> &out);
    uint64_t malformed() const { return malformed_; }

private:
    void Close(std::vector<AccessUnit> &out);
    void AddNal(const uint8_t *p, size_t n);

    bool open_ = false;
    bool haveSeq_ = false;
    uint16_t nextSeq_ = 0;
    bool inFu_ = false;
    AccessUnit cur_;
    uint64_t malformed_ = 0;
};

// libavcodec H.264 decoding on one thread with low delay: one frame out per access unit in.
struct DecodedFrame {
    int width = 0;
    int height = 0;
    bool key = false;
    // Planes packed without stride (Y, then U, then V for 4:2:0).
    Buf i420;
    int colorspace = 2;  // AVColorSpace as signalled (2: unspecified)
    int range = 0;       // AVColorRange as signalled (0: unspecified)
};
class H264Decoder {
public:
    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder &) = delete;
    H264Decoder &operator=(const H264Decoder &) = delete;
    bool ok() const { return ctx_ != nullptr; }
    // Decodes one access unit; frames it gives back are appended. false on a decoder error.
    bool Decode(const Buf &annexB, std::vector<DecodedFrame> &out);
    uint64_t errors() const { return errors_; }
    // A picture's room no longer needed, for the next picture the decoder gives back.
    void Recycle(Buf &&room) { spare_ = std::move(room); }

private:
    ::AVCodecContext *ctx_ = nullptr;
    ::AVPacket *pkt_ = nullptr;
    ::AVFrame *frame_ = nullptr;
    uint64_t errors_ = 0;
    Buf spare_;
};
// Lower-case hex MD5 of bytes (as multifilesink files and framemd5 hash them).
std::string Md5Hex(const Buf &bytes);

// The pointer record each packet of the share's mouse stream carries (28 bytes, little-endian):
// the pointer's style id (0 while it is hidden or off the shared screen), two reserved words, its
// position in the shared picture (encoded pixels), then the pointer image's description, which
// the sender fixes: hot spot (0, 0), 32 x 32 pixels of 32 bits, 128 bytes a row.
struct CursorRecord {
    uint32_t cursorId = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitCount = 0;
    uint16_t stride = 0;
};
constexpr size_t kCursorRecordSize = 28;
// nullopt unless the bytes are exactly one record.
std::optional<CursorRecord> ParseCursorRecord(const uint8_t *p, size_t len);
// Reserved words zero and the fixed image description as the sender writes it.
bool CursorRecordWellFormed(const CursorRecord &r);
Buf CursorRecordBytes(const CursorRecord &r);

// RTCP of a receiver (RFC 3550 receiver report, RFC 4585 generic NACK and PLI).
struct ReportBlock {
    uint32_t ssrc = 0;
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;  // 24-bit on the wire
    uint32_t highestSeq = 0;     // extended
    uint32_t jitter = 0;
    uint32_t lsr = 0;
    uint32_t dlsr = 0;
};
Buf RtcpReceiverReport(uint32_t senderSsrc, const std::vector<ReportBlock> &blocks);
// Generic NACK for the given lost sequence numbers (packed into PID+BLP pairs).
Buf RtcpNack(uint32_t senderSsrc, uint32_t mediaSsrc, std::vector<uint16_t> lost);
Buf RtcpPli(uint32_t senderSsrc, uint32_t mediaSsrc);
// The sequence numbers a NACK packet asks for (for tests and the hostile-datagram checks).
std::vector<uint16_t> NackedSeqs(const uint8_t *p, size_t len);

// Receive statistics of one SSRC in RFC 3550's terms (extended highest, expected, lost, jitter).
class RxStats {
public:
    // Returns the numbers skipped over (a gap), empty when in order, duplicate or late.
    std::vector<uint16_t> Update(uint16_t seq, uint32_t ts, uint32_t arrivalTs);
    // The report about ssrc since the last one. A packet that arrives behind the highest number
    // (a retransmission, a duplicate) counts as received (RFC 3550), or, with beforeRepair, not:
    // the fraction is then the loss before retransmission, as the system's own receiver reports
    // it when it asks for retransmissions.
    ReportBlock Block(uint32_t ssrc, bool beforeRepair = false);
    uint64_t received() const { return received_; }
    uint64_t gaps() const { return gaps_; }

private:
    bool init_ = false;
    uint16_t maxSeq_ = 0;
    uint32_t cycles_ = 0;
    uint32_t baseSeq_ = 0;
    uint64_t received_ = 0;
    uint64_t behind_ = 0;  // of them, behind the highest number
    uint64_t gaps_ = 0;
    uint32_t expectedPrior_ = 0;
    uint64_t receivedPrior_ = 0;
    double jitter_ = 0;
    bool haveTransit_ = false;
    int64_t transit_ = 0;
};

// Drops datagrams before any processing: independent losses at a rate, or Gilbert–Elliott bursts
// (good -> bad with p, bad -> good with r = 1 / mean burst; every packet in the bad state is lost).
class LossInjector {
public:
    static LossInjector None() { return LossInjector(); }
    static LossInjector Random(double rate, uint32_t seed);
    // Long-run loss rate and mean burst length in packets.
    static LossInjector Bursts(double rate, double meanBurst, uint32_t seed);
    bool Drop();
    uint64_t dropped() const { return dropped_; }
    uint64_t seen() const { return seen_; }

private:
    enum class Kind { None, Random, Bursts } kind_ = Kind::None;
    std::mt19937 rng_;
    double p_ = 0;
    double r_ = 0;
    bool bad_ = false;
    uint64_t dropped_ = 0;
    uint64_t seen_ = 0;
};

// Classic pcap (LINKTYPE_RAW) of RTP packets, each in a synthesised IPv4/UDP datagram.
class PcapWriter {
public:
    ~PcapWriter() { Close(); }
    bool Open(const std::string &path, uint16_t dstPort = 5004);
    bool Write(const uint8_t *rtp, size_t len, uint64_t usec);
    void Close();

private:
    FILE *f_ = nullptr;
    uint16_t port_ = 5004;
    uint16_t ipId_ = 0;
};

// A repair stage between the packets in sequence order and the depacketiser (the room device's
// FEC decoder): takes every clear packet of the share video and gives back what it delivers, with
// the packets it rebuilt marked. Numbering gaps in what it delivers are losses it could not close.
struct RepairedPacket {
    Buf rtp;
    bool recovered = false;
};
class PacketRepair {
public:
    virtual ~PacketRepair() = default;
    virtual void Push(const Buf &rtp, std::vector<RepairedPacket> &out) = 0;
    // Hands out what is still held (end of stream).
    virtual void Flush(std::vector<RepairedPacket> &out) = 0;
    // True for a check packet of the stage's scheme (the stream carries FEC while they come).
    virtual bool IsCheck(const uint8_t *rtp, size_t len) const
    {
        (void)rtp;
        (void)len;
        return false;
    }
    // A fresh stage of the same scheme (null: none can be made).
    virtual std::shared_ptr<PacketRepair> Twin() const { return nullptr; }
};

// What of an RTP packet survives a repair stage's rewriting (timestamp, SSRC, length and the
// payload behind the NAL and FU headers): a packet it hands on is known by this.
std::string RepairKey(const uint8_t *rtp, size_t len);

// The last `keep` RTP packets given, each known by its RepairKey with a number of the caller's (a
// later packet of the same key takes its place): what a repair stage hands on is found by it.
class RecentPackets {
public:
    explicit RecentPackets(size_t keep) : keep_(keep) {}
    void Add(const uint8_t *rtp, size_t len, uint32_t number = 0);
    std::optional<uint32_t> Find(const uint8_t *rtp, size_t len) const;
    void Clear();

private:
    size_t keep_;
    uint64_t added_ = 0;
    std::map<std::string, std::pair<uint32_t, uint64_t>> numbers_;  // key -> number, which addition
    std::deque<std::pair<std::string, uint64_t>> order_;
};

// The room device's UDP media socket: takes every datagram, counts and checks it, and feeds the
// share video through decryption, depacketisation and decoding; sends its RTCP back to where the
// video came from.
struct RxCounters {
    uint64_t datagrams = 0;
    uint64_t dropped = 0;      // by the loss injector
    uint64_t badMux = 0;       // short or malformed multiplex id
    uint64_t badRtp = 0;
    uint64_t tagFailures = 0;  // air protection did not verify (any stream)
    uint64_t rtcpIn = 0;
    uint64_t videoPackets = 0;
    uint64_t videoBytes = 0;
    uint64_t mousePackets = 0;       // authenticated packets of the mouse stream
    uint64_t mouseTagFailures = 0;
    uint64_t mouseSeqGaps = 0;
    uint64_t mouseBytes = 0;
    uint64_t mouseRecords = 0;       // authenticated packets holding a well-formed pointer record
    uint64_t mouseBadRecords = 0;    // authenticated packets holding anything else
    bool haveCursor = false;         // the last well-formed pointer record
    CursorRecord lastCursor;
    uint64_t otherPackets = 0;
    uint64_t seqGaps = 0;
    uint64_t ssrcChanges = 0;
    uint64_t accessUnits = 0;
    uint64_t damagedUnits = 0;  // not handed to the decoder
    uint64_t decoded = 0;
    uint64_t decodeErrors = 0;
    uint64_t idrs = 0;
    uint64_t late = 0;               // duplicates and packets after their hold ran out
    uint64_t repairedByRetransmission = 0;
    uint64_t repairedByFec = 0;      // rebuilt by the repair stage
    uint64_t leftToFec = 0;          // losses not asked for, handed to the repair stage
    uint64_t held = 0;               // packets held back now behind a missing one
    // Packets given up: without a repair stage those the hold gave up on, with one the numbering
    // gaps in what it delivers.
    uint64_t neverRepaired = 0;
    // Losses nothing repaired: each waits for a key frame (asked for with a PLI); a recovery is
    // the first IDR decoded after it, its delay counted from the PLI.
    uint64_t keyRecoveries = 0;
    uint64_t slowKeyRecoveries = 0;  // later than a second
    double maxKeyRecoveryMs = 0;
    // The same in pictures: the access units that came from the PLI to the IDR that answered it
    // (the IDR included). A loaded machine stretches the one measure or the other (a slow encoder
    // the time, a receiver behind its own arrivals the units): late is later by both, more than a
    // second and more than the thirty pictures a second holds at the share's rate.
    uint64_t lateKeyRecoveries = 0;
    uint64_t maxKeyRecoveryUnits = 0;
    uint64_t nacksSent = 0;
    uint64_t plisSent = 0;  // one per loss nothing repaired (an unanswered request is never repeated)
    // Requests sent again because the key frame that answered one arrived damaged: the answer was
    // lost on the way, a loss of its own (not counted in plisSent, whose each loss still waits for
    // a decodable IDR).
    uint64_t pliRepeats = 0;
    uint64_t reportsSent = 0;
    // CLOCK_MONOTONIC microseconds: the last share video packet that arrived (when the socket
    // took it, however late the receiver read it), the last key-frame request sent (0: none yet).
    uint64_t lastVideoUs = 0;
    uint64_t lastPliUs = 0;
    // The pictures that reached the socket since the request of the key-frame wait still open
    // (0: none open), counted as the receiver hands them on.
    uint64_t keyWaitUnits = 0;
    // Datagrams the receiver's own backlog had no room for: taken off the socket, never looked at
    // (the receiver's fault, not the sender's; 0 unless it fell more than its bound behind).
    uint64_t backlogDropped = 0;
    // How far the device has read its socket (CLOCK_MONOTONIC): when the last datagram it handled
    // arrived, and a moment by which everything that arrived had been handled (its socket found
    // empty). A device reading behind its arrivals still counts packets that came long before.
    uint64_t lastArrivalUs = 0;
    uint64_t drainedUs = 0;
};
struct RxFrame {
    DecodedFrame frame;
    uint32_t rtpTs = 0;
    uint64_t arrivalUs = 0;  // CLOCK_MONOTONIC of the access unit's last packet
};
class MediaReceiver {
public:
    struct Options {
        std::string address = "127.0.0.1";
        uint16_t port = 0;              // 0: any
        AirKeys keys;
        // Media slots of the multiplex ids: the share's audio has slot 0, its video 1, the mouse
        // pointer 2; the video's RTCP (sent back by the receiver) carries slot 1 with the RTCP bit.
        uint8_t videoSlot = 1;
        uint8_t mouseSlot = 2;
        bool sendRtcp = true;
        int reportMs = 1000;
        std::string pcapPath;           // empty: none (with a repair stage: what it delivers)
        std::shared_ptr<PacketRepair> repair;  // null: none
        LossInjector loss;
        // How long a missing packet is waited for (a retransmission answering the NACK) before
        // the packets behind it are handed on without it.
        int holdMs = 200;
        int renackMs = 40;  // a missing packet is asked for again after this, up to 3 times
        // FEC first: while the stream carries check packets (a repair stage is set), a loss is
        // not asked for at once. A second stage of the repair's scheme takes every packet as it
        // arrives; a loss it rebuilds goes to the repair stage unasked, which rebuilds it alike,
        // and what it cannot close (or has not passed after fecWaitMs) is asked for then. What
        // is asked for is back before the repair stage sees its group. Off: every loss is asked
        // for at once.
        bool fecFirst = false;
        int fecWaitMs = 300;
        // The receiver reports' fraction lost: the loss before retransmission (as the system's
        // own receiver reports it when it asks for retransmissions), not the loss left after.
        bool reportLossBeforeRetransmission = false;

        // Every datagram is taken off the socket as it arrives, into a backlog that the
        // receiving thread works through (see Read): a receiver whose checks run behind a long
        // stream on a busy machine then loses nothing to its socket's buffer, at the price of
        // handling what arrived later and later. Off: the socket's buffer is the backlog, and what
        // overflows it is lost, as on a real device.
        bool backlog = false;
        // Decoded frames kept for TakeFrames (the rest only counted and shown to OnFrame).
        size_t keepFrames = 256;
        // Keeps the MD5 of every decoded frame's I420 planes, in order (TakeFrameMd5s).
        bool frameMd5s = false;
    };
    explicit MediaReceiver(Options o);
    ~MediaReceiver();
    MediaReceiver(const MediaReceiver &) = delete;
    MediaReceiver &operator=(const MediaReceiver &) = delete;

    bool Start();
    void Stop();
    uint16_t port() const { return port_; }
    // No datagram is dropped from now on. A loss after a stream's last packet shows in no later
    // number, so no receiver can ask for it: a sender that needs its stream whole at the end ends
    // the losses before its last picture.
    void EndLosses();
    RxCounters Counters();
    // Datagrams taken off the socket so far: handled, or waiting in the receiver's backlog.
    uint64_t DatagramsTaken();
    // Waits until pred holds over the counters, at most timeoutMs.
    bool WaitFor(const std::function<bool(const RxCounters &)> &pred, int timeoutMs);
    // Frames decoded so far, moved out.
    std::vector<RxFrame> TakeFrames();
    // The MD5s of the frames decoded so far (with Options::frameMd5s), moved out.
    std::vector<std::string> TakeFrameMd5s();
    // Asks the sender for a key frame.
    bool SendPli();
    // Where the share video came from (the sender's RTP and RTCP port), once it came.
    std::optional<sockaddr_in> Source();
    // cb runs on the receiving thread for every decoded frame, with the receiver's lock held: it
    // must not call back into the receiver.
    void OnFrame(std::function<void(const RxFrame &)> cb);
    // cb runs on the receiving thread for every authenticated share video packet as it arrives
    // (before any hold or repair), with the receiver's lock held.
    struct VideoPacket {
        uint16_t seq = 0;
        uint32_t ts = 0;
        bool marker = false;
        size_t bytes = 0;  // clear payload
        uint64_t arrivalUs = 0;
    };
    void OnVideoPacket(std::function<void(const VideoPacket &)> cb);
    // What became of each access unit the depacketiser handed on: cb runs on the receiving
    // thread (or in Stop) with the receiver's lock held, after the unit's pictures went to
    // OnFrame. A check that counts units against pictures names with it the unit that made none.
    struct UnitFate {
        uint32_t ts = 0;
        uint16_t firstSeq = 0;
        uint16_t lastSeq = 0;
        bool marker = false;
        bool idr = false;
        bool damaged = false;       // a packet of it was lost or malformed
        bool waitedForKey = false;  // whole, but after a loss before the next IDR
        bool decodeFailed = false;
        bool atStop = false;        // handed on by Stop (the stream's end)
        size_t pictures = 0;        // pictures the decoder gave back for it
    };
    void OnUnit(std::function<void(const UnitFate &)> cb);
    // cb runs on the receiving thread for every well-formed pointer record of the mouse stream
    // (with its arrival, CLOCK_MONOTONIC microseconds), with the receiver's lock held.
    void OnCursor(std::function<void(const CursorRecord &, uint64_t arrivalUs)> cb);
    // cb runs on the receiving thread for every authenticated packet of a media slot other than
    // the video's and the pointer's (the share's audio has slot 0), with its clear payload and
    // arrival, with the receiver's lock held.
    using SlotPacketFunc =
        std::function<void(uint8_t slot, const RtpView &rtp, const uint8_t *plain, size_t plainLen, uint64_t arrivalUs)>;
    void OnOtherPacket(SlotPacketFunc cb);

private:
    struct Datagram {
        Buf bytes;
        sockaddr_in from{};
        uint64_t arrivalUs = 0;
    };
    // With Options::backlog: takes every datagram off the socket as it arrives, into the backlog
    // the receiving thread works through. A receiver whose decoding and checks run behind the
    // stream (a busy machine) falls behind in its own memory, not in the socket's buffer, which
    // would drop what the sender sent as a loss on the wire.
    void Read();
    // One datagram off the socket, if one waits.
    bool ReadOne(Buf &buf, Datagram *d);
    // The next datagram to handle (from the backlog, or the socket), after at most 50 ms.
    std::optional<Datagram> Next(Buf &buf, uint64_t *dropped);
    void Run();
    // arrivalUs: when the socket took the datagram (CLOCK_MONOTONIC microseconds).
    void Handle(const uint8_t *p, size_t n, const sockaddr_in &from, uint64_t arrivalUs);
    void HandleVideo(const RtpView &rtp, const uint8_t *plain, size_t plainLen, uint64_t arrivalUs);
    bool SendRtcp(const Buf &rtcp);
    void MaybeReport(uint64_t nowUs);
    // Hands the held packets on in sequence order, skipping a missing one once its hold is over.
    void Release(uint64_t nowUs);
    void ReleaseHeld(uint64_t nowUs);
    void Deliver(Buf &clear, uint64_t nowUs);
    void DecodeUnits(std::vector<AccessUnit> &units, uint64_t nowUs, bool atStop = false);
    void NotePictureArrival(uint32_t ts, uint64_t arrivalUs);
    uint64_t PictureArrival(uint32_t ts, uint64_t fallbackUs) const;
    void Depacketise(Buf &clear, uint64_t nowUs);
    void HandleMouse(const RtpView &rtp, const uint8_t *plain, size_t plainLen, uint64_t arrivalUs);

    Options o_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // The backlog: a minute and more of a share's datagrams; beyond it they are counted, not kept.
    static constexpr size_t kMaxBacklogBytes = size_t(64) << 20;
    std::thread reader_;
    std::mutex backlogMu_;
    std::condition_variable backlogCv_;
    std::deque<Datagram> backlog_;
    size_t backlogBytes_ = 0;
    uint64_t backlogDropped_ = 0;
    uint64_t taken_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    RxCounters c_;
    std::vector<RxFrame> frames_;
    std::vector<std::string> md5s_;
    std::function<void(const RxFrame &)> onFrame_;
    std::function<void(const VideoPacket &)> onPacket_;
    std::function<void(const UnitFate &)> onUnit_;
    std::function<void(const CursorRecord &, uint64_t)> onCursor_;
    SlotPacketFunc onOther_;
    bool haveFrom_ = false;
    sockaddr_in from_{};
    uint8_t sessionIndex_ = 0;
    bool haveSsrc_ = false;
    uint32_t videoSsrc_ = 0;
    RxStats stats_;
    H264Depacketizer depay_;
    std::unique_ptr<H264Decoder> dec_;
    PcapWriter pcap_;
    uint64_t lastReportUs_ = 0;
    bool needKey_ = true;
    uint64_t keyWaitSinceUs_ = 0;           // when a loss began the wait for a key frame (0: none)
    uint64_t keyWaitUnits_ = 0;             // access units that reached the socket since then
    // When each recent picture (by its RTP timestamp) reached the socket whole: the arrival of the
    // last of its packets that came (a retransmission included). The hold and the repair stage
    // hand a picture on later, when the packets before it are in or given up; by then a loaded
    // receiver may have asked for a key frame the picture was sent long before.
    static constexpr size_t kPictureArrivals = 4096;
    std::map<uint32_t, uint64_t> pictureArrivals_;
    std::deque<uint32_t> pictureOrder_;
    bool haveOut_ = false;
    uint16_t nextOut_ = 0;                  // next number out of the repair stage
    bool haveMouse_ = false;
    uint32_t mouseSsrc_ = 0;
    uint16_t nextMouse_ = 0;
    bool haveNext_ = false;
    uint32_t nextExt_ = 0;                  // extended sequence number handed on next
    std::map<uint32_t, Buf> held_;          // clear packets by extended sequence number
    struct Missing {
        uint64_t since = 0;     // when its loss was seen
        uint64_t lastNack = 0;  // when it was last asked for
        int nacks = 0;
        bool toFec = false;     // waits for the judging stage: not asked for yet
        // Asked for now (after waiting for the judge): its wait for the retransmission starts.
        void AskedAt(uint64_t nowUs)
        {
            toFec = false;
            since = lastNack = nowUs;
            nacks = 1;
        }
    };
    uint64_t checksUntilUs_ = 0;  // the stream counts as FEC-protected until then
    // The judging stage of FEC first and what it has shown: the arrival number of each packet
    // it was given (the last few thousand), whether a hole came out since the last received
    // packet it handed on, and that packet's number.
    std::shared_ptr<PacketRepair> judge_;
    RecentPackets judgeIn_{4096};
    bool judgeOut_ = false;
    uint16_t judgeNextOut_ = 0;
    bool judgeHole_ = false;
    bool judgeHaveIn_ = false;
    uint32_t judgeLastIn_ = 0;
    void Judge(const Buf &clear, uint32_t ext, uint64_t nowUs);
    // Asks for the losses waiting for the judge in (from, to) (both exclusive).
    void AskWaiting(uint32_t from, uint32_t to, uint64_t nowUs);
    std::map<uint32_t, Missing> missing_;  // by extended sequence number
    // Asks again for what is still missing a while after the last NACK (the answer may be lost).
    void RepeatNacks(uint64_t nowUs);
};

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_RX_H

// The room device's view of one share run, checked as an end-to-end run asks (first picture an
// IDR, every access unit seen decoded, size, frame rate from the RTP timestamps, bit rate per 5 s
// window, stamps in order with their luma PSNR, glass-to-glass latency from the draw times), and
// the device's own picture source for the mirror direction: the test pattern encoded with libx264
// and sent as air-protected RTP.
#ifndef PROJECTION_ROOM_PEER_RUN_H
#define PROJECTION_ROOM_PEER_RUN_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"

namespace roompeer {

class ShareRunCheck {
public:
    struct Options {
        int width = 1920;            // the size the device was told (and its maximum)
        int height = 1080;
        int reportedFps = 30;
        int negotiatedKbps = 8192;
        double psnrMin = 40.0;
        double settleSeconds = 1.0;  // PSNR is checked on frames after this much RTP time
        // For pictures showing the screen scaled (see ScreenScaled): the reference is scaled by area
        // averaging, not by the sender's own filter, which costs some dB on the pattern's
        // one-pixel detail (about 31 dB for a 1.5 times enlargement); another stamp's picture
        // stays near 15 dB.
        double scaledPsnrMin = 25.0;
        // The screen shows the pattern only from its first drawing on (Drawn): the pictures before
        // the first one of a drawn stamp show the screen as it was, and are neither compared nor
        // ordered; the settle time counts from that picture.
        bool fromFirstDrawn = false;
        // The picture drawn for a stamp at the decoded size (the test pattern by default).
        std::function<std::vector<uint32_t>(uint32_t stamp, int w, int h)> reference;
    };
    struct Report {
        uint64_t frames = 0;
        bool firstIsIdr = false;
        uint64_t accessUnitsSeen = 0;  // distinct RTP timestamps whose marker arrived
        // Of them, the units that came before the stream's first picture and that no device can
        // decode: a stream that reaches the device from a later picture than the sender's first
        // key frame (its first packets went nowhere) begins with pictures that refer to it, which
        // the device drops until the key frame it then asks for. Not counted as lost.
        uint64_t unitsBeforeFirstPicture = 0;
        uint64_t wrongSize = 0;
        uint64_t unreadableStamps = 0;
        uint64_t stampsOutOfOrder = 0; // not newer than the picture before (repeats included)
        uint64_t stampsRepeated = 0;   // of them, the same drawing as the picture before
        // The first few pictures older than the one before: which picture, its stamp, the stamp
        // before it and their RTP step (a fault's report tells a reordered send from a picture
        // the sender made from an old drawing).
        std::vector<std::string> olderPictures;
        uint64_t offPattern = 0;       // fromFirstDrawn: pictures of a stamp never drawn after the first
        uint64_t lowPsnr = 0;          // after the settle time
        double minPsnr = 99.0;         // after the settle time
        // Below the floor while an announced change of the screen's size was under way (from
        // ScreenScaled or Resized to the first picture of the new screen, and the pictures of that
        // same drawing; or, when ScreenChangeTaken marked it, the drawings up to that mark): a
        // picture taken then shows neither screen whole. Counted apart from lowPsnr and minPsnr.
        uint64_t lowPsnrChanging = 0;
        double fpsFromRtp = 0;
        // The rate of the middle step between two pictures' timestamps: the encoder's pace, which
        // a stall of a busy machine (one long step) leaves as it is (0: fewer than two pictures).
        double fpsFromRtpStep = 0;
        double maxWindowKbps = 0;      // over whole 5 s windows of RTP time (0: none complete)
        uint64_t windows = 0;
        std::vector<double> latencyMs; // stamps with a draw time
        uint64_t resizes = 0;          // sizes announced by Resized that pictures then showed
        double lastResizeMs = -1;      // from the last Resized to its first picture (-1: none yet)
        // Pictures of the old screen that came from the last Resized to its first picture: how
        // late the new screen was by the sender's own pace, which a loaded machine slows down
        // with the time it stretches.
        uint64_t lastResizePictures = 0;
        uint64_t pointerRecords = 0;   // well-formed pointer records of the mouse stream
        uint64_t pointerMoves = 0;     // moves announced by PointerMoved
        uint64_t pointerMovesSeen = 0; // of them, followed by a record at the new position
        std::vector<double> pointerDelayMs; // from each move to its first record there
        std::string pointerNote;       // for each move unanswered: the record nearest to an answer
        // For each access unit seen without a picture (the first few): its timestamp, its place
        // in the run, how many of its packets arrived and what the receiver made of it.
        std::vector<std::string> unitsWithoutPicture;
        // The checks of the run as one verdict, with the reasons when it fails.
        std::vector<std::string> faults;
    };
    explicit ShareRunCheck(Options o);
    ~ShareRunCheck();
    ShareRunCheck(const ShareRunCheck &) = delete;
    ShareRunCheck &operator=(const ShareRunCheck &) = delete;
    // Hooks itself into the receiver (its frame and packet callbacks), which must be stopped before
    // the check goes. The picture comparison runs
    // on threads of the check's own, so that the receiver keeps reading its socket; at most a few
    // pictures wait for them (the receiver waits for room beyond that).
    void Attach(MediaReceiver &rx);
    // The time the test drew a stamp (CLOCK_MONOTONIC microseconds, after XSync).
    void Drawn(uint32_t stamp, uint64_t us);
    // The shared screen changed size at atUs: pictures of the old size still on their way are
    // taken until the first of the new size arrives, any later one counts as another size.
    void Resized(int width, int height, uint64_t atUs);
    // The shared screen changed size at atUs while the pictures keep the size the device was told:
    // from then on each picture is read as the screen's picture scaled into it (its stamp and its
    // luma against the pattern drawn at the screen's size, with scaledPsnrMin for a floor).
    // Pictures still showing the old screen are taken until the first showing the new one, which
    // counts as the resize.
    void ScreenScaled(int screenWidth, int screenHeight, uint64_t atUs);
    // The sender has taken the change announced last at atUs (its screen list and encoder follow
    // the new size): a drawing made from the announcement up to then, and the one drawing under
    // way at that moment, may have been grabbed half on the old screen, so its pictures count as
    // taken while the screen changed. Without this call the change ends at the first picture
    // of the new screen.
    void ScreenChangeTaken(uint64_t atUs);
    // The test moved the pointer at atUs to (x, y) of the shared picture (encoded pixels): a
    // pointer record at that position must arrive after atUs before the run ends (also one that
    // came before this call).
    void PointerMoved(int x, int y, uint64_t atUs);
    Report Finish(const RxCounters &c);

private:
    void Frame(const RxFrame &f);
    void Packet(const MediaReceiver::VideoPacket &p);
    void Unit(const MediaReceiver::UnitFate &u);
    std::string WithoutPicture(uint32_t ts) const;
    void Cursor(const CursorRecord &c, uint64_t arrivalUs);
    void Compare();

    struct Pending {
        uint32_t stamp = 0;
        int width = 0;
        int height = 0;
        int drawnWidth = 0;   // the size the pattern was drawn at (another one: scaled into the picture)
        int drawnHeight = 0;
        LumaForm form;
        Buf luma;
        bool changing = false;  // taken while the screen's size changed
    };
    struct Compared {
        uint32_t stamp = 0;
        double psnr = 0;
        bool low = false;
        bool changing = false;
    };
    static constexpr size_t kMaxPending = 16;
    // Comparisons at once: one picture's takes more than half a frame's time in a sanitizer build
    // on a busy machine.
    static constexpr size_t kWorkers = 2;

    Options o_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Pending> pending_;
    std::vector<Buf> spareLuma_;  // rooms of compared pictures, for the next pictures' luma
    uint64_t handedOver_ = 0;  // pictures given to the comparison, and of them compared
    uint64_t compared_ = 0;
    bool quit_ = false;
    std::vector<std::thread> workers_;
    std::map<uint32_t, uint64_t> drawn_;
    Report r_;
    int oldWidth_ = 0;
    int oldHeight_ = 0;
    bool resizing_ = false;
    bool haveChangeStamp_ = false;  // the stamp of the drawing that ended the last change
    uint32_t changeStamp_ = 0;
    int screenWidth_ = 0;   // the screen's size while it is shown scaled (0: it is not)
    int screenHeight_ = 0;
    uint64_t resizeAt_ = 0;
    uint64_t picturesWhileResizing_ = 0;
    bool changeTaken_ = false;  // ScreenChangeTaken was called, at changeTakenAt_
    uint64_t changeTakenAt_ = 0;
    std::vector<Compared> results_;  // every compared picture, classified again at Finish
    bool patternShown_ = false;  // a picture of a drawn stamp arrived (fromFirstDrawn)
    uint32_t settleTs_ = 0;      // the RTP time the settle time counts from
    bool haveFirstTs_ = false;
    uint32_t firstTs_ = 0;
    uint32_t lastTs_ = 0;
    std::vector<uint32_t> tsSteps_;  // between consecutive pictures, in RTP ticks
    bool havePrevStamp_ = false;
    uint32_t prevStamp_ = 0;
    uint32_t prevStampTs_ = 0;  // the RTP time of the picture prevStamp_ came in
    static constexpr size_t kMaxOlderNoted = 4;
    std::set<uint32_t> markers_;
    std::map<uint32_t, uint64_t> packetsOf_;  // per RTP timestamp, packets that arrived
    std::set<uint32_t> pictureTs_;            // timestamps of the pictures decoded
    std::map<uint32_t, MediaReceiver::UnitFate> fates_;  // per RTP timestamp, the last unit of it
    std::set<uint32_t> beforeFirstPicture_;   // undecodable units handed on before any picture
    static constexpr size_t kMaxUnitsNoted = 4;
    std::map<uint64_t, uint64_t> windowBytes_;  // 5 s window index -> bytes
    bool havePacketTs_ = false;
    uint32_t packetTs0_ = 0;
    uint64_t packetTsExt_ = 0;
    uint32_t prevPacketTs_ = 0;
    struct Move {
        int x = 0;
        int y = 0;
        uint64_t atUs = 0;
        bool seen = false;
    };
    std::vector<Move> moves_;
    // The last pointer records (position, arrival): a move is announced after it was made, and
    // on a busy machine its record may come in between.
    struct Record {
        int x = 0;
        int y = 0;
        uint64_t arrivalUs = 0;
    };
    static constexpr size_t kRecentRecords = 64;
    std::deque<Record> records_;
};

// The device's picture source: the test pattern for frame numbers from `first`, encoded with
// libx264 (Baseline), sent through a MediaSender; a key-frame request makes the next picture an
// IDR. Paced at its frame rate on its own thread, or one frame per Step() call.
class PatternStreamer {
public:
    struct Options {
        MediaSender::Options sender;
        H264Encoder::Options encoder;
        uint32_t first = 1;
        // The picture sent for a stamp at the encoder's size (the test pattern by default).
        std::function<std::vector<uint32_t>(uint32_t stamp, int w, int h)> picture;
        // Each access unit once it is sent, with its stamp (on the sending thread): what the
        // device itself sent, for a check that holds the receiver only to that.
        std::function<void(uint32_t stamp, const Buf &accessUnit)> sent;
    };
    explicit PatternStreamer(Options o);
    ~PatternStreamer();
    PatternStreamer(const PatternStreamer &) = delete;
    PatternStreamer &operator=(const PatternStreamer &) = delete;
    bool Start();
    // Sends `frames` pictures at the frame rate (absolute deadlines on CLOCK_MONOTONIC); 0: until Stop.
    void Run(uint64_t frames = 0);
    // Encodes and sends the next picture now; its stamp, or nullopt on a failure.
    std::optional<uint32_t> Step();
    // Pictures of another size from the next Step on (a new encoder: its first picture is an IDR
    // with the new parameter sets); between Steps only, not while Run is sending.
    bool Resize(int width, int height);
    void Stop();
    uint64_t sent() const { return sent_.load(); }
    MediaSender &sender() { return tx_; }
    // Waits until `frames` pictures of a Run have been sent.
    bool WaitSent(uint64_t frames, int timeoutMs);

private:
    Options o_;
    MediaSender tx_;
    std::unique_ptr<H264Encoder> enc_;
    std::atomic<bool> keyWanted_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
    uint32_t next_;
    std::vector<uint32_t> px_;  // the picture Step sends, its room kept from step to step
};

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_RUN_H

// The checks of one share run at the room device, and its pattern source for the mirror.
#include "room_peer_run.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "room_peer_rx_wire.h"

namespace roompeer {

namespace {

// RTP video time runs at 90000 ticks a second, so this is 450000 ticks, the 5 s over which Packet
// sums bytes. Finish divides by 5.0 again to get a rate, so the two must change together.
constexpr uint64_t kWindowTicks = 5u * 90000u;

// Both arguments are doubles, so counts are passed converted and printed with %.0f. A format with
// one conversion leaves b unused, and text past 159 characters is cut off.
std::string Fault(const char *format, double a, double b = 0)
{
    char text[160];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// The workers start in the constructor's body, when the mutex, the condition variable and the
// queue they use are already built.
ShareRunCheck::ShareRunCheck(Options o) : o_(std::move(o))
{
    for (size_t i = 0; i < kWorkers; ++i) {
        workers_.emplace_back([this] { Compare(); });
    }
}

ShareRunCheck::~ShareRunCheck()
{
    {
        // Set under the lock so that a worker which has just found nothing to do cannot miss the
        // change before it goes to sleep.
        std::lock_guard<std::mutex> l(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    for (std::thread &w : workers_) {
        w.join();
    }
}

// Each worker takes the oldest queued picture, compares it with mu_ released, and takes the lock
// again to file the result. Receiving callbacks can therefore run during the costly part.
void ShareRunCheck::Compare()
{
    // The pattern drawn into the same room for every picture this worker compares (see
    // DrawPatternInto); a reference of the case's own is its own picture each time. A picture of
    // the pattern at its drawn size is compared with the pattern's luma alone.
    std::vector<uint32_t> drawn;
    std::vector<uint8_t> drawnLuma;
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
        cv_.wait(l, [&] { return quit_ || !pending_.empty(); });
        // Quitting alone does not end a worker: pictures still queued at destruction are compared
        // first, and the worker returns once the queue is empty.
        if (pending_.empty()) {
            return;
        }
        Pending p = std::move(pending_.front());
        pending_.erase(pending_.begin());
        // Frame may be waiting for room in the queue. Workers, Frame and Finish share one
        // condition variable, so waking a single waiter could wake the wrong one.
        cv_.notify_all();
        l.unlock();
        const bool scaled = p.drawnWidth != p.width || p.drawnHeight != p.height;
        double psnr = 0;
        if (!scaled && !o_.reference) {
            psnr = PatternLumaPsnr(p.luma.data(), p.width, p.stamp, p.width, p.height, p.form, drawnLuma);
        } else {
            if (o_.reference) {
                drawn = o_.reference(p.stamp, p.drawnWidth, p.drawnHeight);
            } else {
                DrawPatternInto(p.stamp, p.drawnWidth, p.drawnHeight, drawn);
            }
            psnr = scaled ? ScaledLumaPsnr(p.luma.data(), p.width, p.height, p.width, drawn, p.drawnWidth,
                                           p.drawnHeight, p.form)
                          : LumaPsnr(p.luma.data(), p.width, drawn, p.width, p.height, p.form);
        }
        l.lock();
        // The picture's room serves a later picture: a fresh one is mapped and unmapped by the
        // sanitizer's allocator each time, a cost in the receiving thread at every picture.
        if (spareLuma_.size() < kMaxPending + kWorkers) {
            spareLuma_.push_back(std::move(p.luma));
        }
        // The count and the result change under the same lock, so Finish, woken by the count,
        // finds the result in place.
        ++compared_;
        // Pictures scaled from another drawn size are held to a floor of their own, scaledPsnrMin.
        // The changing flag travels along so that Finish can keep these results out of the
        // ordinary low count.
        results_.push_back(Compared{p.stamp, psnr, psnr < (scaled ? o_.scaledPsnrMin : o_.psnrMin), p.changing});
        cv_.notify_all();
    }
}

// The callbacks hold a bare pointer to this object, so it must outlive their last call from rx.
void ShareRunCheck::Attach(MediaReceiver &rx)
{
    rx.OnFrame([this](const RxFrame &f) { Frame(f); });
    rx.OnVideoPacket([this](const MediaReceiver::VideoPacket &p) { Packet(p); });
    rx.OnUnit([this](const MediaReceiver::UnitFate &u) { Unit(u); });
    rx.OnCursor([this](const CursorRecord &c, uint64_t us) { Cursor(c, us); });
}

// A record can reach Cursor before the test announces the move that caused it, so the records kept
// are searched here and later ones are matched in Cursor. The search runs from the oldest, giving
// the delay to the first match: a move at 1000000 us and a record at 1012500 us make 12.5 ms.
void ShareRunCheck::PointerMoved(int x, int y, uint64_t atUs)
{
    std::lock_guard<std::mutex> l(mu_);
    Move m{x, y, atUs, false};
    for (const Record &r : records_) {
        if (r.arrivalUs >= atUs && r.x == x && r.y == y) {
            m.seen = true;
            ++r_.pointerMovesSeen;
            r_.pointerDelayMs.push_back(double(r.arrivalUs - atUs) / 1000.0);
            break;
        }
    }
    moves_.push_back(m);
    ++r_.pointerMoves;
}

void ShareRunCheck::Cursor(const CursorRecord &c, uint64_t arrivalUs)
{
    std::lock_guard<std::mutex> l(mu_);
    ++r_.pointerRecords;
    records_.push_back(Record{c.x, c.y, arrivalUs});
    // This bounds how far back PointerMoved can look: a move announced after its record has been
    // pushed out stays unseen unless the pointer is reported there again.
    if (records_.size() > kRecentRecords) {
        records_.pop_front();
    }
    // A record names where the pointer is now: it answers every move to that place announced
    // before it arrived.
    for (Move &m : moves_) {
        if (!m.seen && m.atUs <= arrivalUs && c.x == m.x && c.y == m.y) {
            m.seen = true;
            ++r_.pointerMovesSeen;
            r_.pointerDelayMs.push_back(double(arrivalUs - m.atUs) / 1000.0);
        }
    }
}

// Gives Frame the start of the latency for this stamp. With fromFirstDrawn it also marks the stamp
// as part of the pattern, so it has to be called before the picture arrives, or Frame takes the
// picture for another screen.
void ShareRunCheck::Drawn(uint32_t stamp, uint64_t us)
{
    std::lock_guard<std::mutex> l(mu_);
    drawn_[stamp] = us;
}

// The expected size changes at once, but pictures of the old size are still under way. While
// resizing_ is set, Frame accepts both sizes, and the first picture of the new one ends the
// change.
void ShareRunCheck::Resized(int width, int height, uint64_t atUs)
{
    std::lock_guard<std::mutex> l(mu_);
    oldWidth_ = o_.width;
    oldHeight_ = o_.height;
    o_.width = width;
    o_.height = height;
    resizing_ = true;
    resizeAt_ = atUs;
    picturesWhileResizing_ = 0;
}

// Here the pictures keep their size and the screen inside them changes. A nonzero screenWidth_
// makes Frame try the scaled stamp first, and the first one it can read ends the change.
void ShareRunCheck::ScreenScaled(int screenWidth, int screenHeight, uint64_t atUs)
{
    std::lock_guard<std::mutex> l(mu_);
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    resizing_ = true;
    resizeAt_ = atUs;
    picturesWhileResizing_ = 0;
}

// Closes the span of drawings that Finish attributes to the change. It starts at resizeAt_, so
// this belongs after the Resized or ScreenScaled call it answers, with times from the same clock
// as Drawn.
void ShareRunCheck::ScreenChangeTaken(uint64_t atUs)
{
    std::lock_guard<std::mutex> l(mu_);
    changeTaken_ = true;
    changeTakenAt_ = atUs;
}

void ShareRunCheck::Packet(const MediaReceiver::VideoPacket &p)
{
    std::lock_guard<std::mutex> l(mu_);
    if (p.marker) {
        markers_.insert(p.ts);
    }
    ++packetsOf_[p.ts];
    // Bytes per whole 5 s of the sender's clock, counted from the first packet.
    if (!havePacketTs_) {
        havePacketTs_ = true;
        packetTs0_ = p.ts;
        prevPacketTs_ = p.ts;
    }
    // The signed difference carries the count across the wrap of the 32-bit timestamp: from
    // 0xFFFFFFF0 to 0x10 is a step of 32. packetTsExt_ follows the newest timestamp as ticks since
    // the first packet.
    const int32_t step = int32_t(p.ts - prevPacketTs_);
    if (step > 0) {
        packetTsExt_ += uint64_t(step);
        prevPacketTs_ = p.ts;
    }
    // A packet that comes late is put in the window of its own timestamp. With packetTsExt_ at
    // 451000 and a step of -3000 it lands at 448000, in window 0 and not 1. The min keeps a packet
    // older than the first one at 0.
    const uint64_t at = step >= 0 ? packetTsExt_ : packetTsExt_ - std::min<uint64_t>(packetTsExt_, uint64_t(-step));
    windowBytes_[at / kWindowTicks] += p.bytes;
}

void ShareRunCheck::Unit(const MediaReceiver::UnitFate &u)
{
    std::lock_guard<std::mutex> l(mu_);
    fates_[u.ts] = u;
    // Called after the unit's pictures went to Frame: an IDR's own unit already counts a picture.
    if (r_.frames == 0 && u.pictures == 0 && (u.waitedForKey || u.damaged)) {
        beforeFirstPicture_.insert(u.ts);
    }
}

// Builds the diagnosis of an access unit that gave no picture from what Packet and Unit noted
// under its timestamp. The caller holds mu_, and ts must be in markers_, since its place there is
// counted.
std::string ShareRunCheck::WithoutPicture(uint32_t ts) const
{
    const auto at = markers_.find(ts);
    const size_t place = size_t(std::distance(markers_.begin(), at)) + 1u;
    const auto packets = packetsOf_.find(ts);
    char text[320];
    int n = snprintf(text, sizeof text, "unit of RTP time %u (%zu of %zu%s): %llu packets arrived, ", unsigned(ts), place,
                     markers_.size(), place == markers_.size() ? ", the last" : "",
                     static_cast<unsigned long long>(packets == packetsOf_.end() ? 0u : packets->second));
    const auto f = fates_.find(ts);
    if (f == fates_.end()) {
        snprintf(text + n, sizeof text - size_t(n), "never handed on by the receiver's hold");
        return text;
    }
    const MediaReceiver::UnitFate &u = f->second;
    // The 16-bit cast keeps the packet count right across the sequence wrap: 65534 to 1 gives 3,
    // plus 1, so 4 packets. Where several flags are set, damage is named before waiting for a key
    // frame, and that before a decoder error.
    snprintf(text + n, sizeof text - size_t(n), "handed on%s as %u packets (%s, %s), %s, %zu pictures out for it",
             u.atStop ? " at the stop" : "", unsigned(uint16_t(u.lastSeq - u.firstSeq) + 1u),
             u.marker ? "marker" : "no marker", u.idr ? "IDR" : "not IDR",
             u.damaged        ? "damaged"
             : u.waitedForKey ? "dropped waiting for a key frame"
             : u.decodeFailed ? "a decoder error"
                              : "decoded",
             u.pictures);
    return text;
}

// Checks a decoded picture in the receiver's callback and queues it for the workers. Timestamps
// and the frame count are taken before any early return, so pictures of a wrong size or with an
// unreadable stamp still count towards the frame rate and the match with access units.
void ShareRunCheck::Frame(const RxFrame &f)
{
    std::unique_lock<std::mutex> l(mu_);
    pictureTs_.insert(f.rtpTs);
    if (r_.frames == 0) {
        r_.firstIsIdr = f.frame.key;
        haveFirstTs_ = true;
        firstTs_ = f.rtpTs;
        settleTs_ = f.rtpTs;
    }
    if (r_.frames != 0) {
        // Unsigned subtraction stays right when the timestamp wraps. Finish takes the median of
        // these steps.
        tsSteps_.push_back(uint32_t(f.rtpTs - lastTs_));
    }
    ++r_.frames;
    lastTs_ = f.rtpTs;
    const uint8_t *y = f.frame.i420.data();
    int drawnWidth = f.frame.width;
    int drawnHeight = f.frame.height;
    std::optional<uint32_t> stamp;
    bool showsNewSize = false;
    if (screenWidth_ != 0) {
        // The screen scaled into pictures of the told size; the old screen's pictures are read as
        // they are until the first one of the new screen.
        if (f.frame.width != o_.width || f.frame.height != o_.height) {
            ++r_.wrongSize;
            return;
        }
        stamp = ReadScaledStamp(y, f.frame.width, f.frame.height, f.frame.width, screenWidth_, screenHeight_);
        if (stamp) {
            showsNewSize = true;
            drawnWidth = screenWidth_;
            drawnHeight = screenHeight_;
        } else if (resizing_) {
            stamp = ReadStamp(y, f.frame.width, f.frame.height, f.frame.width);
        }
    } else {
        showsNewSize = f.frame.width == o_.width && f.frame.height == o_.height;
        // A picture of the old size is accepted during a change; once a picture of the new size
        // has come, the old size counts as wrong.
        if (!showsNewSize && !(resizing_ && f.frame.width == oldWidth_ && f.frame.height == oldHeight_)) {
            ++r_.wrongSize;
            return;
        }
        stamp = ReadStamp(y, f.frame.width, f.frame.height, f.frame.width);
    }
    // The drawing that first shows the new screen was made as the screen switched (it may show
    // the switch half done): its pictures still belong to the change.
    const bool changing = resizing_ || (haveChangeStamp_ && stamp && *stamp == changeStamp_);
    if (showsNewSize && resizing_) {
        // The stamp is kept because the same drawing may be sent in several pictures, and those
        // after this one must also count as changing. If it could not be read, this picture alone
        // is covered.
        haveChangeStamp_ = stamp.has_value();
        changeStamp_ = stamp.value_or(0u);
        resizing_ = false;
        ++r_.resizes;
        r_.lastResizeMs = f.arrivalUs >= resizeAt_ ? double(f.arrivalUs - resizeAt_) / 1000.0 : 0.0;
        r_.lastResizePictures = picturesWhileResizing_;
    } else if (resizing_) {
        ++picturesWhileResizing_;
    }
    if (o_.fromFirstDrawn) {
        const bool drawn = stamp && drawn_.count(*stamp) != 0;
        // Until a stamp announced through Drawn appears, pictures are passed over without a fault.
        // Afterwards an unreadable stamp goes on to be counted below, while a readable but
        // unannounced one is counted as off the pattern.
        if (!patternShown_) {
            if (!drawn) {
                return;  // the screen before the pattern came
            }
            patternShown_ = true;
            // The settling time starts again here, since the time spent on the earlier screen says
            // nothing about how the pattern's quality has settled.
            settleTs_ = f.rtpTs;
        } else if (stamp && !drawn) {
            // The screen after the test took the pattern off (a black one reads as stamp 0).
            ++r_.offPattern;
            return;
        }
    }
    if (!stamp) {
        ++r_.unreadableStamps;
        return;
    }
    // A repeat is counted in both totals, and Finish subtracts one from the other to find the
    // truly older ones. Stamps 10, 10, 9 give two out of order and one repeated, so one older.
    if (havePrevStamp_ && *stamp <= prevStamp_) {
        ++r_.stampsOutOfOrder;
        if (*stamp == prevStamp_) {
            ++r_.stampsRepeated;
        } else if (r_.olderPictures.size() < kMaxOlderNoted) {
            char text[160];
            snprintf(text, sizeof text, "picture %llu (%s, %u RTP ticks after the one before): stamp %u after %u",
                     static_cast<unsigned long long>(r_.frames), f.frame.key ? "IDR" : "not IDR",
                     unsigned(f.rtpTs - prevStampTs_), unsigned(*stamp), unsigned(prevStamp_));
            r_.olderPictures.push_back(text);
        }
    }
    // An older stamp also becomes the one to compare with, so a single step back is counted once
    // and not again for the pictures that follow it.
    prevStampTs_ = f.rtpTs;
    havePrevStamp_ = true;
    prevStamp_ = *stamp;
    auto d = drawn_.find(*stamp);
    if (d != drawn_.end() && f.arrivalUs >= d->second) {
        r_.latencyMs.push_back(double(f.arrivalUs - d->second) / 1000.0);
    }
    // Stamps and latency are judged from the start, the PSNR after the settling time alone. With
    // settleSeconds at 2, pictures less than 180000 ticks after settleTs_ are not queued.
    if (double(uint32_t(f.rtpTs - settleTs_)) / 90000.0 < o_.settleSeconds) {
        return;
    }
    // Holds the receiving thread back when the workers are behind, so whole luma planes cannot
    // pile up. The wait releases mu_, which the workers need to take a picture out.
    cv_.wait(l, [&] { return pending_.size() < kMaxPending; });
    Pending p;
    p.stamp = *stamp;
    p.width = f.frame.width;
    p.height = f.frame.height;
    p.drawnWidth = drawnWidth;
    p.drawnHeight = drawnHeight;
    p.form = LumaFormOf(f.frame.colorspace, f.frame.range);
    p.changing = changing;
    if (!spareLuma_.empty()) {
        p.luma = std::move(spareLuma_.back());
        spareLuma_.pop_back();
    }
    // Copied with memcpy: the sanitizer tree's memmove, which a vector's assign becomes, moves a
    // byte at a time.
    p.luma.resize(size_t(f.frame.width) * size_t(f.frame.height));
    std::memcpy(p.luma.data(), y, p.luma.size());
    pending_.push_back(std::move(p));
    ++handedOver_;
    cv_.notify_all();
}

// Works on a copy of the totals, so the faults and sums added here do not enter r_ and a later
// call starts from the running counts again.
ShareRunCheck::Report ShareRunCheck::Finish(const RxCounters &c)
{
    std::unique_lock<std::mutex> l(mu_);
    // Every picture handed over before this call has been compared (while a share goes on, later
    // ones keep coming).
    const uint64_t upTo = handedOver_;
    cv_.wait(l, [&] { return compared_ >= upTo; });
    Report r = r_;
    // The drawings that belong to the last change when the test said when the sender took it:
    // from the announcement to then, and the first one finished after it (under way meanwhile).
    uint32_t firstAfterTaken = 0;
    if (changeTaken_) {
        for (const auto &d : drawn_) {
            // The lowest stamp finished after the change was taken: with the change taken at 5000
            // us and drawings 42 at 5030 and 43 at 5060, it is 42.
            if (d.second > changeTakenAt_ && (firstAfterTaken == 0u || d.first < firstAfterTaken)) {
                firstAfterTaken = d.first;
            }
        }
    }
    auto inTakenChange = [&](uint32_t stamp) {
        if (!changeTaken_) {
            return false;
        }
        if (stamp == firstAfterTaken) {
            return true;
        }
        auto d = drawn_.find(stamp);
        return d != drawn_.end() && d->second >= resizeAt_ && d->second <= changeTakenAt_;
    };
    for (const Compared &c : results_) {
        if (c.changing || inTakenChange(c.stamp)) {
            // Low pictures during a change are reported but raise no fault, and they leave minPsnr
            // alone, so the lowest figure in the fault text comes from a steady screen.
            r.lowPsnrChanging += c.low ? 1 : 0;
        } else {
            r.minPsnr = std::min(r.minPsnr, c.psnr);
            r.lowPsnr += c.low ? 1 : 0;
        }
    }
    r.accessUnitsSeen = markers_.size();
    if (r.frames >= 2 && haveFirstTs_ && lastTs_ != firstTs_) {
        // Frames are one more than the intervals between them: 61 pictures over 180000 ticks make
        // 60 * 90000 / 180000 = 30 a second.
        r.fpsFromRtp = double(r.frames - 1) * 90000.0 / double(uint32_t(lastTs_ - firstTs_));
    }
    if (!tsSteps_.empty()) {
        // nth_element reorders its input, hence the copy. The median is little moved by a stall:
        // steps of 3000, 3000 and 9000 give 30 a second, where the average gives 18.
        std::vector<uint32_t> steps = tsSteps_;
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        const uint32_t middle = steps[steps.size() / 2];
        r.fpsFromRtpStep = middle != 0u ? 90000.0 / double(middle) : 0.0;
    }
    // Only windows that lie wholly inside the run: the last one is cut off.
    if (!windowBytes_.empty()) {
        const uint64_t last = windowBytes_.rbegin()->first;
        for (const auto &w : windowBytes_) {
            // A run that stays within one window therefore adds none to the rate check.
            if (w.first == last) {
                continue;
            }
            ++r.windows;
            // Bytes to kbit/s over 5 s: 625000 bytes make 1000.
            r.maxWindowKbps = std::max(r.maxWindowKbps, double(w.second) * 8.0 / 5.0 / 1000.0);
        }
    }
    if (r.frames == 0) {
        r.faults.push_back("no picture decoded");
    }
    if (r.frames > 0 && !r.firstIsIdr) {
        r.faults.push_back("the first decoded picture is not an IDR");
    }
    if (c.tagFailures != 0) {
        r.faults.push_back(Fault("%.0f datagrams did not authenticate", double(c.tagFailures)));
    }
    if (c.seqGaps != 0) {
        r.faults.push_back(Fault("%.0f RTP sequence gaps", double(c.seqGaps)));
    }
    if (c.backlogDropped != 0) {
        r.faults.push_back(Fault("%.0f datagrams the device's receiver fell too far behind to keep", double(c.backlogDropped)));
    }
    if (c.decodeErrors != 0) {
        r.faults.push_back(Fault("%.0f decoder errors", double(c.decodeErrors)));
    }
    for (const uint32_t ts : markers_) {
        if (beforeFirstPicture_.count(ts) != 0) {
            // The list is capped to keep the fault text short. The fault below rests on the
            // counts, so it is raised whether or not a unit is described.
            ++r.unitsBeforeFirstPicture;
        } else if (pictureTs_.count(ts) == 0 && r.unitsWithoutPicture.size() < kMaxUnitsNoted) {
            r.unitsWithoutPicture.push_back(WithoutPicture(ts));
        }
    }
    if (r.frames != r.accessUnitsSeen - r.unitsBeforeFirstPicture) {
        std::string which;
        for (const std::string &u : r.unitsWithoutPicture) {
            which += "; " + u;
        }
        r.faults.push_back(Fault("%.0f pictures decoded of %.0f access units seen", double(r.frames),
                                 double(r.accessUnitsSeen - r.unitsBeforeFirstPicture)) +
                           (r.unitsBeforeFirstPicture != 0
                                ? Fault(" (and %.0f before the first picture)", double(r.unitsBeforeFirstPicture))
                                : std::string()) +
                           which);
    }
    if (r.wrongSize != 0) {
        r.faults.push_back(Fault("%.0f pictures of another size", double(r.wrongSize)));
    }
    // The same drawing twice is the screen unchanged between two pictures (a drawing thread late
    // on a busy machine), which the device shows as it is; an older one is a fault.
    if (r.unreadableStamps != 0 || r.stampsOutOfOrder != r.stampsRepeated) {
        std::string older;
        for (const std::string &o : r.olderPictures) {
            older += "; " + o;
        }
        r.faults.push_back(Fault("stamps: %.0f unreadable, %.0f older than the picture before",
                                 double(r.unreadableStamps), double(r.stampsOutOfOrder - r.stampsRepeated)) +
                           older);
    }
    if (r.lowPsnr != 0) {
        r.faults.push_back(Fault("%.0f pictures below the PSNR floor (lowest %.1f dB)", double(r.lowPsnr), r.minPsnr));
    }
    // Allows 20 % either way, so 24 to 36 for a reported 30. The average rate is judged here, not
    // the median one, so long gaps count against the run.
    if (r.frames >= 2 && (r.fpsFromRtp < 0.8 * o_.reportedFps || r.fpsFromRtp > 1.2 * o_.reportedFps)) {
        r.faults.push_back(Fault("frame rate %.1f from the RTP timestamps, %.0f reported", r.fpsFromRtp,
                                 double(o_.reportedFps)));
    }
    if (c.mouseBadRecords != 0) {
        r.faults.push_back(Fault("%.0f mouse packets without a pointer record", double(c.mouseBadRecords)));
    }
    if (c.mouseTagFailures != 0 || c.mouseSeqGaps != 0) {
        r.faults.push_back(Fault("mouse stream: %.0f did not authenticate, %.0f sequence gaps",
                                 double(c.mouseTagFailures), double(c.mouseSeqGaps)));
    }
    if (r.pointerMovesSeen != r.pointerMoves) {
        r.faults.push_back(Fault("%.0f of %.0f pointer moves followed by a record at the new position",
                                 double(r.pointerMovesSeen), double(r.pointerMoves)));
        // What came instead tells a record that never came from one timed before its move.
        for (const Move &m : moves_) {
            if (m.seen) {
                continue;
            }
            // Searched from the newest back. A record at this place at or after the move's time
            // would have marked it seen, so one found here arrived earlier and the difference
            // below cannot wrap.
            const auto there = std::find_if(records_.rbegin(), records_.rend(),
                                            [&](const Record &rec) { return rec.x == m.x && rec.y == m.y; });
            char note[160];
            if (there != records_.rend()) {
                std::snprintf(note, sizeof note, "a record at (%d, %d) arrived %.1f ms before the move's time", m.x,
                              m.y, double(m.atUs - there->arrivalUs) / 1000.0);
            } else if (!records_.empty()) {
                std::snprintf(note, sizeof note, "no record at (%d, %d) among the last %zu; the last at (%d, %d), %.1f ms after the move's time",
                              m.x, m.y, records_.size(), records_.back().x, records_.back().y,
                              (double(records_.back().arrivalUs) - double(m.atUs)) / 1000.0);
            } else {
                std::snprintf(note, sizeof note, "no pointer record at all");
            }
            r.pointerNote += (r.pointerNote.empty() ? "" : "; ") + std::string(note);
        }
    }
    if (r.maxWindowKbps > 1.1 * o_.negotiatedKbps) {
        r.faults.push_back(Fault("%.0f kbit/s in a 5 s window, %.0f negotiated", r.maxWindowKbps,
                                 double(o_.negotiatedKbps)));
    }
    return r;
}

PatternStreamer::PatternStreamer(Options o)
    : o_(std::move(o)), tx_(o_.sender), enc_(new H264Encoder(o_.encoder)), next_(o_.first)
{
}

PatternStreamer::~PatternStreamer()
{
    Stop();
}

// The constructor cannot report a failed encoder, so it shows here as false, before the sender is
// started.
bool PatternStreamer::Start()
{
    if (!enc_->ok() || !tx_.Start()) {
        return false;
    }
    // The request arrives on the sender's thread; the picture after it is an IDR.
    tx_.OnKeyFrameRequest([this] { keyWanted_ = true; });
    return true;
}

// Draws, encodes and sends one picture and returns its number, or nullopt when encoding or sending
// fails. The number is used up even then, so a later call goes on with the next.
std::optional<uint32_t> PatternStreamer::Step()
{
    const int w = o_.encoder.width;
    const int h = o_.encoder.height;
    const uint32_t n = next_++;
    // The pattern into the room of the pictures before (see DrawPatternInto).
    if (o_.picture) {
        px_ = o_.picture(n, w, h);
    } else {
        DrawPatternInto(n, w, h, px_);
    }
    // Reading and clearing in one step keeps a request that arrives during the encoding: it stays
    // set for the next picture.
    if (keyWanted_.exchange(false)) {
        enc_->ForceKeyFrame();
    }
    Buf au;
    if (!enc_->EncodeBgrx(px_.data(), w, au) || au.empty() ||
        !tx_.SendVideo(au, uint32_t(uint64_t(n - o_.first) * 90000u / uint64_t(std::max(1, o_.encoder.fps))))) {
        return std::nullopt;
    }
    if (o_.sent) {
        o_.sent(n, au);
    }
    {
        // The lock makes the new count visible to WaitSent between its check and its sleep, so the
        // wake-up is not lost.
        std::lock_guard<std::mutex> l(mu_);
        ++sent_;
    }
    cv_.notify_all();
    return n;
}

// Refused from Run until Stop has joined the thread, even if the frames have run out, since Step
// uses the encoder without a lock. The new encoder is tried before the old one is dropped, so a
// failure leaves the stream as it was. Numbers and timestamps carry on.
bool PatternStreamer::Resize(int width, int height)
{
    if (thread_.joinable()) {
        return false;
    }
    H264Encoder::Options eo = o_.encoder;
    eo.width = width;
    eo.height = height;
    std::unique_ptr<H264Encoder> enc(new H264Encoder(eo));
    if (!enc->ok()) {
        return false;
    }
    o_.encoder = eo;
    enc_ = std::move(enc);
    return true;
}

// Sends pictures from a thread of its own, without an end when frames is 0. A failed Step ends the
// thread early.
void PatternStreamer::Run(uint64_t frames)
{
    if (thread_.joinable()) {
        return;  // already running
    }
    stop_ = false;
    thread_ = std::thread([this, frames] {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long period = 1000000000L / std::max(1, o_.encoder.fps);
        for (uint64_t i = 0; !stop_ && (frames == 0 || i < frames); ++i) {
            if (!Step()) {
                break;
            }
            // The deadline moves on by whole periods, 33333333 ns at 30 fps, and not from the time
            // Step returned. A slow picture does not shift the later ones; the loop catches up
            // without sleeping.
            next.tv_nsec += period;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            while (!stop_ && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
        }
    });
}

// Counts from construction, pictures sent by direct Step calls included, not from the last Run.
// False means the time ran out, which is also how a thread that ended early shows.
bool PatternStreamer::WaitSent(uint64_t frames, int timeoutMs)
{
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return sent_.load() >= frames; });
}

// The thread is joined before the sender stops, so no Step is left sending into it. Must not be
// called from the picture or sent callbacks during Run, as the thread would then join itself.
void PatternStreamer::Stop()
{
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    tx_.Stop();
}

}  // namespace roompeer

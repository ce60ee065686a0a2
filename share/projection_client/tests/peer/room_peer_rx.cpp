// The room device's UDP media socket: counts and checks every datagram, holds the share video in
// sequence order for retransmissions (asked for at once, or, with FEC first, once a second FEC
// stage fed as packets arrive shows its check packets cannot close the loss), and hands whole
// access units to the decoder.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"

namespace roompeer {

using namespace rxwire;

namespace {

// When the socket took a datagram, on CLOCK_MONOTONIC (the kernel stamps it on the real-time
// clock); now when it carries no stamp.
uint64_t ArrivalUs(msghdr &m)
{
    const uint64_t now = NowUs();
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) {
            continue;
        }
        timespec at{};
        std::memcpy(&at, CMSG_DATA(c), sizeof at);
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        const int64_t agoUs = (int64_t(real.tv_sec) - int64_t(at.tv_sec)) * 1000000 +
                              (int64_t(real.tv_nsec) - int64_t(at.tv_nsec)) / 1000;
        // A stamp from the future (the real-time clock stepped) or older than the run says nothing.
        if (agoUs < 0 || uint64_t(agoUs) > now) {
            return now;
        }
        return now - uint64_t(agoUs);
    }
    return now;
}

// Time from then to now, 0 when then is later: the hold's clock is the receiver's own, while the
// packets it releases carry the time their datagram arrived, which may be earlier.
uint64_t Elapsed(uint64_t nowUs, uint64_t thenUs)
{
    return nowUs > thenUs ? nowUs - thenUs : 0;
}

}  // namespace

MediaReceiver::MediaReceiver(Options o) : o_(std::move(o)), dec_(new H264Decoder()) {}

MediaReceiver::~MediaReceiver()
{
    Stop();
}

bool MediaReceiver::Start()
{
    if (!dec_->ok()) {
        return false;
    }
    if (o_.fecFirst && o_.repair) {
        // Without a second stage of the scheme every loss is asked for at once.
        judge_ = o_.repair->Twin();
    }
    if (!o_.pcapPath.empty() && !pcap_.Open(o_.pcapPath)) {
        return false;
    }
    fd_ = OpenUdp(o_.address, o_.port, 8 << 20, port_);
    if (fd_ >= 0) {
        // The kernel's time of each datagram: what the device's checks time is the wire, not how
        // soon a loaded test machine lets the receiver read it.
        const int on = 1;
        (void)setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
    if (!StartWorker(fd_, stop_, thread_, [this] { Run(); })) {
        return false;
    }
    if (o_.backlog) {
        reader_ = std::thread([this] { Read(); });
    }
    return true;
}

void MediaReceiver::Stop()
{
    // What the backlog still holds is dropped with the socket, as an unread socket's datagrams.
    stop_ = true;
    backlogCv_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
    StopWorker(stop_, thread_, fd_);
    std::lock_guard<std::mutex> l(mu_);
    // What is still held goes on as it is: the stream has ended, nothing more will repair it.
    const uint64_t now = NowUs();
    o_.holdMs = 0;
    o_.fecWaitMs = 0;
    Release(now + 1);
    if (o_.repair) {
        std::vector<RepairedPacket> out;
        o_.repair->Flush(out);
        for (RepairedPacket &r : out) {
            c_.repairedByFec += r.recovered ? 1 : 0;
            Depacketise(r.rtp, now);
        }
    }
    std::vector<AccessUnit> rest;
    depay_.Flush(rest);
    DecodeUnits(rest, now, true);
    pcap_.Close();
}

void MediaReceiver::EndLosses()
{
    std::lock_guard<std::mutex> l(mu_);
    o_.loss = LossInjector::None();
}

RxCounters MediaReceiver::Counters()
{
    std::lock_guard<std::mutex> l(mu_);
    return c_;
}

uint64_t MediaReceiver::DatagramsTaken()
{
    std::lock_guard<std::mutex> l(backlogMu_);
    return taken_;
}

bool MediaReceiver::WaitFor(const std::function<bool(const RxCounters &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return pred(c_); });
}

std::vector<RxFrame> MediaReceiver::TakeFrames()
{
    std::lock_guard<std::mutex> l(mu_);
    return std::move(frames_);
}

std::vector<std::string> MediaReceiver::TakeFrameMd5s()
{
    std::lock_guard<std::mutex> l(mu_);
    return std::move(md5s_);
}

void MediaReceiver::OnFrame(std::function<void(const RxFrame &)> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onFrame_ = std::move(cb);
}

void MediaReceiver::OnVideoPacket(std::function<void(const VideoPacket &)> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onPacket_ = std::move(cb);
}

void MediaReceiver::OnUnit(std::function<void(const UnitFate &)> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onUnit_ = std::move(cb);
}

std::optional<sockaddr_in> MediaReceiver::Source()
{
    std::lock_guard<std::mutex> l(mu_);
    if (!haveFrom_) {
        return std::nullopt;
    }
    return from_;
}

void MediaReceiver::OnCursor(std::function<void(const CursorRecord &, uint64_t)> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onCursor_ = std::move(cb);
}

void MediaReceiver::OnOtherPacket(SlotPacketFunc cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onOther_ = std::move(cb);
}

bool MediaReceiver::SendRtcp(const Buf &rtcp)
{
    if (!haveFrom_ || fd_ < 0) {
        return false;
    }
    Buf d;
    PutBe16(d, MakeMuxId(true, 1, sessionIndex_, false));
    d.insert(d.end(), rtcp.begin(), rtcp.end());
    return sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&from_), sizeof from_) ==
           ssize_t(d.size());
}

bool MediaReceiver::SendPli()
{
    std::lock_guard<std::mutex> l(mu_);
    if (!haveSsrc_ || !SendRtcp(RtcpPli(0x52d00001u, videoSsrc_))) {
        return false;
    }
    ++c_.plisSent;
    c_.lastPliUs = NowUs();
    return true;
}

void MediaReceiver::MaybeReport(uint64_t nowUs)
{
    if (!o_.sendRtcp || !haveSsrc_ || nowUs - lastReportUs_ < uint64_t(o_.reportMs) * 1000u) {
        return;
    }
    lastReportUs_ = nowUs;
    if (SendRtcp(RtcpReceiverReport(0x52d00001u, {stats_.Block(videoSsrc_, o_.reportLossBeforeRetransmission)}))) {
        ++c_.reportsSent;
    }
}

bool MediaReceiver::ReadOne(Buf &buf, Datagram *d)
{
    iovec iov{buf.data(), buf.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m{};
    m.msg_name = &d->from;
    m.msg_namelen = sizeof d->from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &m, MSG_DONTWAIT);
    if (n < 0) {
        return false;
    }
    d->arrivalUs = ArrivalUs(m);
    d->bytes.assign(buf.begin(), buf.begin() + n);
    std::lock_guard<std::mutex> l(backlogMu_);
    ++taken_;
    return true;
}

void MediaReceiver::Read()
{
    Buf buf(65536);
    while (!stop_) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        Datagram d;
        while (ReadOne(buf, &d)) {
            std::lock_guard<std::mutex> l(backlogMu_);
            if (backlogBytes_ + d.bytes.size() > kMaxBacklogBytes) {
                ++backlogDropped_;
                continue;
            }
            backlogBytes_ += d.bytes.size();
            backlog_.push_back(std::move(d));
            d = Datagram();
        }
        backlogCv_.notify_all();
    }
}

std::optional<MediaReceiver::Datagram> MediaReceiver::Next(Buf &buf, uint64_t *dropped)
{
    if (!o_.backlog) {
        pollfd pfd{fd_, POLLIN, 0};
        Datagram d;
        if (poll(&pfd, 1, 50) > 0 && ReadOne(buf, &d)) {
            return d;
        }
        return std::nullopt;
    }
    std::unique_lock<std::mutex> l(backlogMu_);
    backlogCv_.wait_for(l, std::chrono::milliseconds(50), [&] { return stop_ || !backlog_.empty(); });
    *dropped = backlogDropped_;
    if (backlog_.empty()) {
        return std::nullopt;
    }
    Datagram d = std::move(backlog_.front());
    backlog_.pop_front();
    backlogBytes_ -= d.bytes.size();
    return d;
}

void MediaReceiver::Run()
{
    Buf buf(65536);
    while (!stop_) {
        uint64_t dropped = 0;
        const uint64_t beforeWait = NowUs();
        const std::optional<Datagram> d = Next(buf, &dropped);
        {
            std::lock_guard<std::mutex> l(mu_);
            c_.backlogDropped = dropped;
            const uint64_t now = NowUs();
            if (!d) {
                // Nothing came within the wait: everything that arrived before it was handled.
                c_.drainedUs = beforeWait;
            }
            MaybeReport(now);
            RepeatNacks(now);
            Release(now);
            if (d) {
                Handle(d->bytes.data(), d->bytes.size(), d->from, d->arrivalUs);
            }
        }
        // A datagram handled, or held packets handed on: waiters look again.
        cv_.notify_all();
    }
}

void MediaReceiver::Handle(const uint8_t *p, size_t n, const sockaddr_in &from, uint64_t arrivalUs)
{
    ++c_.datagrams;
    c_.lastArrivalUs = std::max(c_.lastArrivalUs, arrivalUs);
    const std::optional<MuxId> mux = ParseMuxId(p, n);
    if (!mux) {
        ++c_.badMux;
        return;
    }
    // Losses hit the share video only, before anything of it is looked at.
    if (!mux->rtcp && mux->slot == o_.videoSlot && o_.loss.Drop()) {
        ++c_.dropped;
        return;
    }
    if (mux->rtcp) {
        ++c_.rtcpIn;
        return;
    }
    RtpView rtp;
    if (!ParseRtp(p + 2, n - 2, rtp)) {
        ++c_.badRtp;
        return;
    }
    const std::optional<Buf> plain = AirOpen(o_.keys, rtp.payload, rtp.payloadLen);
    if (!plain) {
        ++c_.tagFailures;
        if (mux->slot == o_.mouseSlot) {
            ++c_.mouseTagFailures;
        }
        return;
    }
    if (mux->slot == o_.videoSlot) {
        if (!haveFrom_) {
            haveFrom_ = true;
            from_ = from;
            sessionIndex_ = mux->index;
        }
        HandleVideo(rtp, plain->data(), plain->size(), arrivalUs);
    } else if (mux->slot == o_.mouseSlot) {
        HandleMouse(rtp, plain->data(), plain->size(), arrivalUs);
    } else {
        ++c_.otherPackets;
        if (onOther_) {
            onOther_(mux->slot, rtp, plain->data(), plain->size(), arrivalUs);
        }
    }
}

void MediaReceiver::HandleMouse(const RtpView &rtp, const uint8_t *plain, size_t plainLen, uint64_t arrivalUs)
{
    // The pointer stream is checked for what the wire shows: it authenticates, keeps one source
    // and numbers its packets without holes.
    if (haveMouse_ && rtp.ssrc == mouseSsrc_ && rtp.seq != nextMouse_) {
        ++c_.mouseSeqGaps;
    }
    haveMouse_ = true;
    mouseSsrc_ = rtp.ssrc;
    nextMouse_ = uint16_t(rtp.seq + 1);
    ++c_.mousePackets;
    c_.mouseBytes += plainLen;
    // Each packet holds one pointer record; anything else (a short or long payload, reserved
    // words set, another image description) is counted, not taken for a position.
    const std::optional<CursorRecord> record = ParseCursorRecord(plain, plainLen);
    if (!record || !CursorRecordWellFormed(*record)) {
        ++c_.mouseBadRecords;
        return;
    }
    ++c_.mouseRecords;
    c_.haveCursor = true;
    c_.lastCursor = *record;
    if (onCursor_) {
        onCursor_(*record, arrivalUs);
    }
}

void MediaReceiver::HandleVideo(const RtpView &rtp, const uint8_t *plain, size_t plainLen, uint64_t arrivalUs)
{
    if (haveSsrc_ && rtp.ssrc != videoSsrc_) {
        // A new source (the share started again): what the old one left in the repair stage goes
        // on to its pictures, then everything starts afresh (a picture the old source left
        // unfinished is dropped with the depacketiser).
        ++c_.ssrcChanges;
        if (o_.repair) {
            std::vector<RepairedPacket> rest;
            o_.repair->Flush(rest);
            for (RepairedPacket &r : rest) {
                c_.repairedByFec += r.recovered ? 1 : 0;
                Depacketise(r.rtp, NowUs());
            }
        }
        stats_ = RxStats();
        depay_ = H264Depacketizer();
        held_.clear();
        missing_.clear();
        haveNext_ = false;
        haveOut_ = false;
        checksUntilUs_ = 0;
        if (judge_) {
            std::vector<RepairedPacket> gone;
            judge_->Flush(gone);
        }
        judgeIn_.Clear();
        judgeOut_ = judgeHole_ = judgeHaveIn_ = false;
        pictureArrivals_.clear();
        pictureOrder_.clear();
    }
    haveSsrc_ = true;
    videoSsrc_ = rtp.ssrc;
    ++c_.videoPackets;
    c_.videoBytes += plainLen;
    const uint64_t now = arrivalUs;
    c_.lastVideoUs = now;
    NotePictureArrival(rtp.ts, now);
    stats_.Update(rtp.seq, rtp.ts, uint32_t(now * 9 / 100));
    if (onPacket_) {
        onPacket_(VideoPacket{rtp.seq, rtp.ts, rtp.marker, plainLen, now});
    }
    // The clear packet as a room device's own RTP stack would see it: the header as sent but
    // with the share's dynamic payload type 96 and without padding, then the plain payload. A
    // repair stage takes it as the device's switch hands it to its FEC decoder: without the header
    // extension, which the sender's engine stamps on each packet after its FEC has run.
    const size_t keep = o_.repair ? std::min(rtp.headerLen, size_t(12u + 4u * (rtp.header[0] & 0x0fu))) : rtp.headerLen;
    Buf clear(rtp.header, rtp.header + keep);
    clear[0] &= uint8_t(o_.repair ? ~0x30u : ~0x20u);
    clear[1] = uint8_t((clear[1] & 0x80u) | 96u);
    clear.insert(clear.end(), plain, plain + plainLen);
    if (o_.repair && o_.repair->IsCheck(clear.data(), clear.size())) {
        // FEC counts as on for a while after its last check packet (a group spans a few pictures).
        checksUntilUs_ = now + 2000000u;
    }
    if (!haveNext_) {
        haveNext_ = true;
        nextExt_ = rtp.seq;
    }
    // The extended number nearest to the next one expected.
    const uint32_t ext = nextExt_ + uint32_t(int32_t(int16_t(uint16_t(rtp.seq - uint16_t(nextExt_)))));
    if (int32_t(ext - nextExt_) < 0 || held_.count(ext) != 0) {
        ++c_.late;
        return;
    }
    auto was = missing_.find(ext);
    if (was != missing_.end()) {
        // What was asked for came back; a loss still waiting for the judge was only late.
        c_.repairedByRetransmission += was->second.toFec ? 0 : 1;
        missing_.erase(was);
    }
    std::vector<uint16_t> lost;
    const uint32_t top = held_.empty() ? nextExt_ : held_.rbegin()->first + 1;
    const bool wait = judge_ && now < checksUntilUs_;
    // A loss's waits run from when the receiver saw it (it may read a datagram well after it came).
    const uint64_t seen = NowUs();
    for (uint32_t s = top; int32_t(s - ext) < 0 && lost.size() < 512; ++s) {
        if (missing_.emplace(s, Missing{seen, seen, wait ? 0 : 1, wait}).second && !wait) {
            lost.push_back(uint16_t(s));
        }
    }
    const bool first = int32_t(ext - top) >= 0;
    held_.emplace(ext, clear);
    if (judge_ && first) {
        Judge(clear, ext, seen);
    }
    if (!lost.empty()) {
        ++c_.seqGaps;
        if (o_.sendRtcp && SendRtcp(RtcpNack(0x52d00001u, videoSsrc_, lost))) {
            ++c_.nacksSent;
        }
    }
    Release(now);
}

void MediaReceiver::RepeatNacks(uint64_t nowUs)
{
    if (!o_.sendRtcp) {
        return;
    }
    std::vector<uint16_t> again;
    for (auto &m : missing_) {
        if (m.second.toFec) {
            // The judge has not passed it in time (its group's end was lost too): ask.
            if (Elapsed(nowUs, m.second.since) >= uint64_t(o_.fecWaitMs) * 1000u) {
                m.second.AskedAt(nowUs);
                again.push_back(uint16_t(m.first));
            }
            continue;
        }
        if (m.second.nacks < 3 && Elapsed(nowUs, m.second.lastNack) >= uint64_t(o_.renackMs) * 1000u) {
            m.second.lastNack = nowUs;
            ++m.second.nacks;
            again.push_back(uint16_t(m.first));
        }
    }
    if (!again.empty() && SendRtcp(RtcpNack(0x52d00001u, videoSsrc_, again))) {
        ++c_.nacksSent;
    }
}

void MediaReceiver::Judge(const Buf &clear, uint32_t ext, uint64_t nowUs)
{
    judgeIn_.Add(clear.data(), clear.size(), ext);
    std::vector<RepairedPacket> out;
    judge_->Push(clear, out);
    for (const RepairedPacket &r : out) {
        if (r.rtp.size() < 12) {
            continue;
        }
        // A hole in what the judge hands on is a loss its check packets could not close; it lies
        // between the received packets handed on around it.
        const uint16_t seq = Be16(r.rtp.data() + 2);
        if (judgeOut_ && seq != judgeNextOut_ && uint16_t(seq - judgeNextOut_) < 0x8000) {
            judgeHole_ = true;
        }
        judgeOut_ = true;
        judgeNextOut_ = uint16_t(seq + 1);
        if (r.recovered) {
            continue;
        }
        const std::optional<uint32_t> in = judgeIn_.Find(r.rtp.data(), r.rtp.size());
        if (!in || (judgeHaveIn_ && int32_t(*in - judgeLastIn_) <= 0)) {
            continue;
        }
        if (judgeHole_ && judgeHaveIn_) {
            AskWaiting(judgeLastIn_, *in, nowUs);
        }
        judgeHole_ = false;
        judgeHaveIn_ = true;
        judgeLastIn_ = *in;
    }
}

void MediaReceiver::AskWaiting(uint32_t from, uint32_t to, uint64_t nowUs)
{
    std::vector<uint16_t> ask;
    for (auto it = missing_.upper_bound(from); it != missing_.end() && int32_t(it->first - to) < 0; ++it) {
        if (it->second.toFec) {
            it->second.AskedAt(nowUs);
            ask.push_back(uint16_t(it->first));
        }
    }
    if (!ask.empty() && o_.sendRtcp && SendRtcp(RtcpNack(0x52d00001u, videoSsrc_, ask))) {
        ++c_.nacksSent;
    }
}

void MediaReceiver::Release(uint64_t nowUs)
{
    ReleaseHeld(nowUs);
    c_.held = held_.size();
}

void MediaReceiver::ReleaseHeld(uint64_t nowUs)
{
    while (!held_.empty()) {
        auto it = held_.find(nextExt_);
        if (it != held_.end()) {
            Deliver(it->second, nowUs);
            held_.erase(it);
            ++nextExt_;
            continue;
        }
        auto m = missing_.find(nextExt_);
        if (m != missing_.end()) {
            // A loss the judge rebuilt goes on to the repair stage at once; one asked for waits
            // for its retransmission.
            const bool rebuilt = m->second.toFec && judgeHaveIn_ && int32_t(judgeLastIn_ - nextExt_) > 0;
            const uint64_t waitMs = m->second.toFec ? uint64_t(o_.fecWaitMs) + uint64_t(o_.holdMs) : uint64_t(o_.holdMs);
            if (!rebuilt && Elapsed(nowUs, m->second.since) < waitMs * 1000u) {
                return;
            }
            c_.leftToFec += m->second.toFec ? 1 : 0;
            missing_.erase(m);
        }
        // With a repair stage the gap goes on to it: what it cannot close shows in its output.
        if (!o_.repair) {
            ++c_.neverRepaired;
        }
        ++nextExt_;
    }
}

void MediaReceiver::Deliver(Buf &clear, uint64_t now)
{
    if (!o_.repair) {
        Depacketise(clear, now);
        return;
    }
    std::vector<RepairedPacket> out;
    o_.repair->Push(clear, out);
    for (RepairedPacket &r : out) {
        c_.repairedByFec += r.recovered ? 1 : 0;
        Depacketise(r.rtp, now);
    }
}

void MediaReceiver::Depacketise(Buf &clear, uint64_t now)
{
    if (clear.size() < 12) {
        ++c_.badRtp;
        return;
    }
    if (o_.repair) {
        const uint16_t seq = Be16(clear.data() + 2);
        if (haveOut_ && seq != nextOut_ && uint16_t(seq - nextOut_) < 0x8000) {
            c_.neverRepaired += uint16_t(seq - nextOut_);
        }
        haveOut_ = true;
        nextOut_ = uint16_t(seq + 1);
    }
    pcap_.Write(clear.data(), clear.size(), now);
    RtpView view;
    ParseRtp(clear.data(), clear.size(), view);
    std::vector<AccessUnit> units;
    depay_.Push(view, units);
    DecodeUnits(units, now);
}

std::string RepairKey(const uint8_t *rtp, size_t len)
{
    if (len < 12) {
        return std::string();
    }
    const size_t h = 12 + 4 * size_t(rtp[0] & 0x0f);
    std::string k(reinterpret_cast<const char *>(rtp + 4), 8);
    const uint32_t n = uint32_t(len);
    k.append(reinterpret_cast<const char *>(&n), 4);
    if (h + 2 < len) {
        k.append(reinterpret_cast<const char *>(rtp + h + 2), len - h - 2);
    }
    return k;
}

void RecentPackets::Add(const uint8_t *rtp, size_t len, uint32_t number)
{
    if (len < 12) {
        return;
    }
    std::string key = RepairKey(rtp, len);
    numbers_[key] = {number, ++added_};
    order_.emplace_back(std::move(key), added_);
    while (order_.size() > keep_) {
        auto it = numbers_.find(order_.front().first);
        if (it != numbers_.end() && it->second.second == order_.front().second) {
            numbers_.erase(it);
        }
        order_.pop_front();
    }
}

std::optional<uint32_t> RecentPackets::Find(const uint8_t *rtp, size_t len) const
{
    if (len < 12) {
        return std::nullopt;
    }
    auto it = numbers_.find(RepairKey(rtp, len));
    return it == numbers_.end() ? std::nullopt : std::optional<uint32_t>(it->second.first);
}

void RecentPackets::Clear()
{
    numbers_.clear();
    order_.clear();
}

void MediaReceiver::NotePictureArrival(uint32_t ts, uint64_t arrivalUs)
{
    auto it = pictureArrivals_.find(ts);
    if (it != pictureArrivals_.end()) {
        it->second = std::max(it->second, arrivalUs);
        return;
    }
    pictureArrivals_.emplace(ts, arrivalUs);
    pictureOrder_.push_back(ts);
    if (pictureOrder_.size() > kPictureArrivals) {
        pictureArrivals_.erase(pictureOrder_.front());
        pictureOrder_.pop_front();
    }
}

uint64_t MediaReceiver::PictureArrival(uint32_t ts, uint64_t fallbackUs) const
{
    // A picture none of whose packets came (the repair stage rebuilt it whole) arrived with what
    // let the stage hand it on.
    auto it = pictureArrivals_.find(ts);
    return it == pictureArrivals_.end() ? fallbackUs : it->second;
}

void MediaReceiver::DecodeUnits(std::vector<AccessUnit> &units, uint64_t now, bool atStop)
{
    for (AccessUnit &u : units) {
        UnitFate fate;
        fate.ts = u.ts;
        fate.firstSeq = u.firstSeq;
        fate.lastSeq = u.lastSeq;
        fate.marker = u.marker;
        fate.idr = u.idr;
        fate.damaged = u.damaged;
        fate.atStop = atStop;
        ++c_.accessUnits;
        // A key frame's wait runs from when this receiver saw the loss (and asked) to when the
        // IDR reached its socket, and counts the pictures that reached it in between: a loaded
        // machine's receiver works through a backlog that came before its request, and its hold
        // hands on pictures that came before it once a later loss is given up, neither of which
        // says anything of how fast the sender answered.
        const uint64_t arrived = PictureArrival(u.ts, now);
        if (keyWaitSinceUs_ != 0 && arrived >= keyWaitSinceUs_) {
            c_.keyWaitUnits = ++keyWaitUnits_;
        }
        // After a loss nothing is decodable until the next IDR: damaged units and the units that
        // depend on them are not handed to the decoder, and the sender is asked for a key frame,
        // once per loss: a request the sender leaves unanswered is never repeated (the worst
        // device). A key frame that came after the request but damaged did answer it; its loss on
        // the way is a loss of its own, asked for again, and the wait runs from that request.
        if (u.damaged) {
            ++c_.damagedUnits;
            const bool first = !needKey_;
            const bool answerLost = !first && u.keyStart && keyWaitSinceUs_ != 0 && arrived >= keyWaitSinceUs_;
            needKey_ = true;
            if (first || answerLost) {
                keyWaitSinceUs_ = NowUs();
                c_.keyWaitUnits = keyWaitUnits_ = 0;
            }
            if ((first || answerLost) && o_.sendRtcp && SendRtcp(RtcpPli(0x52d00001u, videoSsrc_))) {
                ++(first ? c_.plisSent : c_.pliRepeats);
                c_.lastPliUs = NowUs();
                if (answerLost) {
                    std::fprintf(stderr, "room peer: the key frame that answered a request arrived damaged; asked again\n");
                }
            }
            if (onUnit_) {
                onUnit_(fate);
            }
            continue;
        }
        if (needKey_ && !u.idr) {
            ++c_.damagedUnits;
            fate.waitedForKey = true;
            if (onUnit_) {
                onUnit_(fate);
            }
            continue;
        }
        needKey_ = false;
        if (u.idr) {
            ++c_.idrs;
            if (keyWaitSinceUs_ != 0) {
                const double ms = arrived > keyWaitSinceUs_ ? double(arrived - keyWaitSinceUs_) / 1000.0 : 0.0;
                ++c_.keyRecoveries;
                c_.slowKeyRecoveries += ms > 1000.0 ? 1 : 0;
                c_.maxKeyRecoveryMs = std::max(c_.maxKeyRecoveryMs, ms);
                const uint64_t units = keyWaitUnits_;
                c_.lateKeyRecoveries += units > 30u && ms > 1000.0 ? 1 : 0;
                c_.maxKeyRecoveryUnits = std::max(c_.maxKeyRecoveryUnits, units);
                keyWaitSinceUs_ = 0;
                c_.keyWaitUnits = 0;
            }
        }
        std::vector<DecodedFrame> frames;
        if (!dec_->Decode(u.annexB, frames)) {
            ++c_.decodeErrors;
            fate.decodeFailed = true;
        }
        fate.pictures = frames.size();
        for (DecodedFrame &f : frames) {
            ++c_.decoded;
            RxFrame rf{std::move(f), u.ts, now};
            if (onFrame_) {
                onFrame_(rf);
            }
            if (o_.frameMd5s) {
                md5s_.push_back(Md5Hex(rf.frame.i420));
            }
            if (frames_.size() < o_.keepFrames) {
                frames_.push_back(std::move(rf));
            } else {
                dec_->Recycle(std::move(rf.frame.i420));
            }
        }
        if (onUnit_) {
            onUnit_(fate);
        }
    }
}

}  // namespace roompeer

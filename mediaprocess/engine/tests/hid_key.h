// A simulated projection key behind the HID layer's table of operations: reads come from a queue
// the test fills (reports, errors, short reads), writes are captured, and init and open can be
// made to fail. hidraw devices do not exist here.
#ifndef HID_KEY_H
#define HID_KEY_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "vyra_hid.h"

namespace hidtest {

typedef std::vector<uint8_t> Bytes;

struct Key {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<int> reads;          // -1 error, else the report length taken from reports
    std::deque<Bytes> reports;
    std::vector<Bytes> writes;
    int initResult = 0;
    bool openFails = false;
    int opens = 0;
    int closes = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool writeFails = false;
    // While set, a read finds the queue empty only to wait for the next queued read (or for the
    // hold to be lifted) instead of timing out: a time-out is a good read to the link and resets
    // its error count, so a test that counts errors in a row must not depend on how soon it
    // queues the next one.
    bool holdEmptyReads = false;
};

inline Key &TheKey()
{
    static Key *key = new Key();
    return *key;
}

inline int KeyInit()
{
    std::lock_guard<std::mutex> hold(TheKey().lock);
    return TheKey().initResult;
}
inline int KeyExit()
{
    return 0;
}
inline VyraHidDevice *KeyOpen(uint16_t vendor, uint16_t product, const wchar_t *)
{
    Key &key = TheKey();
    std::lock_guard<std::mutex> hold(key.lock);
    key.vendor = vendor;
    key.product = product;
    if (key.openFails) {
        return nullptr;
    }
    key.opens += 1;
    return reinterpret_cast<VyraHidDevice *>(&key);
}
inline void KeyClose(VyraHidDevice *device)
{
    if (device != nullptr) {
        std::lock_guard<std::mutex> hold(TheKey().lock);
        TheKey().closes += 1;
    }
}
inline int KeyRead(VyraHidDevice *, unsigned char *data, size_t length, int milliseconds)
{
    Key &key = TheKey();
    std::unique_lock<std::mutex> hold(key.lock);
    if (key.holdEmptyReads) {
        key.changed.wait(hold, [&key] { return !key.reads.empty() || !key.holdEmptyReads; });
    }
    if (key.reads.empty()) {
        key.changed.wait_for(hold, std::chrono::milliseconds(milliseconds));
        if (key.reads.empty()) {
            return 0;
        }
    }
    const int n = key.reads.front();
    key.reads.pop_front();
    key.changed.notify_all();
    if (n < 0) {
        return -1;
    }
    Bytes report = key.reports.front();
    key.reports.pop_front();
    const size_t count = static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length;
    std::memcpy(data, report.data(), count < report.size() ? count : report.size());
    return static_cast<int>(count);
}
inline int KeyWrite(VyraHidDevice *, const unsigned char *data, size_t length)
{
    Key &key = TheKey();
    std::lock_guard<std::mutex> hold(key.lock);
    if (key.writeFails) {
        return -1;
    }
    key.writes.emplace_back(data, data + length);
    key.changed.notify_all();
    return static_cast<int>(length);
}

// Installs the key, emptied.
inline void InstallKey()
{
    Key &key = TheKey();
    {
        std::lock_guard<std::mutex> hold(key.lock);
        key.reads.clear();
        key.reports.clear();
        key.writes.clear();
        key.initResult = 0;
        key.openFails = false;
        key.writeFails = false;
        key.holdEmptyReads = false;
        key.opens = 0;
        key.closes = 0;
    }
    static const VyraHidBackend table = {KeyInit, KeyExit, KeyOpen, KeyClose, KeyRead, KeyWrite};
    VyraHidSetBackend(&table);
}

// A report the key sends: n bytes of the report (the rest of the 1024 is zero).
inline void QueueReport(const Bytes &report, int n)
{
    Key &key = TheKey();
    std::lock_guard<std::mutex> hold(key.lock);
    key.reports.push_back(report);
    key.reads.push_back(n);
    key.changed.notify_all();
}
inline void QueueError()
{
    Key &key = TheKey();
    std::lock_guard<std::mutex> hold(key.lock);
    key.reads.push_back(-1);
    key.changed.notify_all();
}
// Reads wait for what the test queues next (see holdEmptyReads); false lets them time out again.
inline void HoldEmptyReads(bool on)
{
    Key &key = TheKey();
    std::lock_guard<std::mutex> hold(key.lock);
    key.holdEmptyReads = on;
    key.changed.notify_all();
}
struct HeldReads {
    HeldReads() { HoldEmptyReads(true); }
    ~HeldReads() { HoldEmptyReads(false); }
    HeldReads(const HeldReads &) = delete;
    HeldReads &operator=(const HeldReads &) = delete;
};
inline bool ReadsTaken()
{
    std::lock_guard<std::mutex> hold(TheKey().lock);
    return TheKey().reads.empty();
}
inline std::vector<Bytes> Writes()
{
    std::lock_guard<std::mutex> hold(TheKey().lock);
    return TheKey().writes;
}
inline void ClearWrites()
{
    std::lock_guard<std::mutex> hold(TheKey().lock);
    TheKey().writes.clear();
}

inline uint32_t U16(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}

// A report from the key in wire form: report id 0, message id at 1, header fields given at their
// engine offsets (+1 on the wire), payload at 24.
inline Bytes KeyReport(uint16_t msgId, const Bytes &payload = {}, uint32_t last = 0, uint32_t chunkLen = 0)
{
    Bytes r(1024, 0);
    r[1] = static_cast<uint8_t>(msgId);
    r[2] = static_cast<uint8_t>(msgId >> 8);
    std::memcpy(&r[1 + 12], &last, 4);
    std::memcpy(&r[1 + 16], &chunkLen, 4);
    if (!payload.empty()) {
        std::memcpy(&r[24], payload.data(), payload.size() < 1000 ? payload.size() : 1000);
    }
    return r;
}

} // namespace hidtest

#endif

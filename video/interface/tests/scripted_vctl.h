// The stand-in video service of the client's tests: a task "VCTL" on the real bus of this
// process that records every request it receives and answers by script, and a little-endian
// encoder for the headers and bodies the tests expect, written from the request tables (it
// shares nothing with the library's code).
#ifndef VIDEO_SCRIPTED_VCTL_H
#define VIDEO_SCRIPTED_VCTL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vctl_test {

using Bytes = std::vector<uint8_t>;

class Le {
public:
    Le &U16(uint16_t v) { return Put(v, 2); }
    Le &U32(uint32_t v) { return Put(v, 4); }
    Le &U64(uint64_t v) { return Put(v, 8); }
    Le &Zero(size_t n)
    {
        b_.insert(b_.end(), n, 0u);
        return *this;
    }
    Le &Raw(const void *p, size_t n)
    {
        const auto *c = static_cast<const uint8_t *>(p);
        b_.insert(b_.end(), c, c + n);
        return *this;
    }
    operator Bytes() const { return b_; }
    Bytes Get() const { return b_; }

private:
    Le &Put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes b_;
};

// The 16-byte north header as the tables give it: reserved 0, id, sub, p1, p2.
inline Bytes Head(uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    return Le().U32(0).U16(id).U16(sub).U32(p1).U32(p2);
}
// A reply: header with the result in sub, then the record.
inline Bytes Reply(uint16_t id, uint16_t result, const Bytes &record = {})
{
    Bytes b = Head(id, result, 0, 0);
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

struct Request {
    uint32_t msgType = 0;
    uint32_t msgId = 0;
    std::string sendProc;
    std::string sendTask;
    std::string recvProc;
    std::string recvTask;
    Bytes data;
};

// Sends notification id from the stand-in ("VIDEO", sendTask) to the client's task "VAPI":
// the north header with p1 and p2, then body; dataLen cuts or pads the message data.
void Notify(uint32_t id, uint32_t p1, uint32_t p2, const Bytes &body, const char *sendTask = "VCTL",
            size_t dataLen = SIZE_MAX);

// Computes the reply to one request (called on the stand-in's task, outside its lock).
using RequestHandler = std::function<Bytes(const Request &)>;

class Vctl {
public:
    // Answers every request of id with reply (repeatable); without a script no answer is sent.
    static void Answer(uint32_t id, const Bytes &reply);
    // Answers every request of id with what handler returns; replaces a fixed answer of id and
    // is replaced by one.
    static void AnswerWith(uint32_t id, RequestHandler handler);
    static void Silence(uint32_t id);
    static void Reset();
    static std::vector<Request> Requests();
    static std::vector<Request> RequestsOf(uint32_t id);
    static bool WaitRequests(uint32_t id, size_t n, int ms = 5000);
};

} // namespace vctl_test

#endif

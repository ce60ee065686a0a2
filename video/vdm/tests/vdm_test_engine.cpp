#include "vdm_test_engine.h"

#include <cstdlib>
#include <cstring>

#include "vdm_internal.h"

TestEngine &TestEngine::Get()
{
    static TestEngine e;
    return e;
}

void TestEngine::Reset()
{
    std::lock_guard<std::mutex> g(lock_);
    msgs_.clear();
    events_.clear();
    lines_.clear();
    failSend = false;
    failMalloc = false;
    failItems = false;
    closed = false;
    callsWhileClosed = 0;
    record = true;
}

int TestEngine::Init()
{
    return VideoDeviceInit(Om, Msg, Malloc, Free, 0u);
}

std::vector<RecordedMsg> TestEngine::Msgs()
{
    std::lock_guard<std::mutex> g(lock_);
    return msgs_;
}

std::vector<std::string> TestEngine::Items()
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    for (const RecordedEvent &e : events_) {
        if (e.msgIndex < 0) {
            out.push_back(e.item);
        }
    }
    return out;
}

std::vector<RecordedEvent> TestEngine::Events()
{
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

std::vector<std::string> TestEngine::Lines()
{
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
}

int TestEngine::Om(const char *key, int value)
{
    TestEngine &e = Get();
    if (e.closed.load()) {
        ++e.callsWhileClosed;
    }
    if (e.record.load()) {
        std::lock_guard<std::mutex> g(e.lock_);
        e.events_.push_back({std::string(key) + "=" + std::to_string(value), -1});
    }
    return e.failItems.load() ? 1 : 0;
}

int TestEngine::Msg(VdmMsgInfo *msg)
{
    TestEngine &e = Get();
    if (e.closed.load()) {
        ++e.callsWhileClosed;
    }
    if (e.failSend.load()) {
        return 1;
    }
    RecordedMsg r{msg->ulSendMode, msg->usMsgID, msg->usSubMsgID, 0u, msg->ulParam2, {}};
    if (msg->ulSendMode == VDM_SEND_MODE_BUFFER) {
        // The engine owns the buffer once the send succeeded; its size follows from the id.
        size_t size = msg->usMsgID == VIDEO_HDMI_VI_PLUG_STATUS ? sizeof(VideoVdmViInfo)
                      : msg->usMsgID == VIDEO_VO_DDC_INFO       ? sizeof(VdmVoCapability)
                                                                : sizeof(VdmInPortInfo);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(msg->ulParam1);
        r.bytes.assign(p, p + size);
        Free(reinterpret_cast<void *>(msg->ulParam1), static_cast<unsigned>(size));
    } else {
        r.param1 = static_cast<uint32_t>(msg->ulParam1);
    }
    if (e.record.load()) {
        std::lock_guard<std::mutex> g(e.lock_);
        e.msgs_.push_back(r);
        e.events_.push_back({std::string(), static_cast<int>(e.msgs_.size() - 1)});
    }
    return 0;
}

void *TestEngine::Malloc(unsigned size)
{
    TestEngine &e = Get();
    if (e.failMalloc.load()) {
        return nullptr;
    }
    // The size is kept before the block so that a return with another size is caught.
    auto *p = static_cast<uint8_t *>(std::malloc(size + 16u));
    std::memcpy(p, &size, sizeof size);
    ++e.outstanding_;
    return p + 16;
}

void TestEngine::Free(void *buffer, unsigned size)
{
    TestEngine &e = Get();
    auto *p = static_cast<uint8_t *>(buffer) - 16;
    unsigned got = 0;
    std::memcpy(&got, p, sizeof got);
    if (got != size) {
        std::abort();  // a buffer returned with a size it was not obtained with
    }
    std::free(p);
    --e.outstanding_;
}

void TestEngine::Tap(uint32_t level, const char *text)
{
    (void)level;
    TestEngine &e = Get();
    std::lock_guard<std::mutex> g(e.lock_);
    e.lines_.emplace_back(text);
}

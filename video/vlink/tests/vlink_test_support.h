// What the capture graph tests share: a log tap that keeps the library's log lines.
#ifndef VLINK_TEST_SUPPORT_H
#define VLINK_TEST_SUPPORT_H

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vlink_log.h"
#include "vyra_video_vlink_node.h"

// Gives tests two observers: a log capture and a sink node that holds on to frames. The capture
// routes the library's log lines into one list shared by the whole process, cleared when a capture
// starts, so only one may live at a time: a second would empty the first's list, and the end of
// either removes the tap. The sink takes over the reference that comes with each frame, and the
// test decides when to give it back, oldest or newest first.
class VlinkLogCapture {
public:
    VlinkLogCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        VlinkSeamSetLogTap(&VlinkLogCapture::Tap);
    }
    ~VlinkLogCapture() { VlinkSeamSetLogTap(nullptr); }

    bool Has(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        for (const std::string &line : Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Counts lines, not occurrences: a line that contains the text twice adds 1.
    size_t Count(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        size_t n = 0;
        for (const std::string &line : Lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    // Runs on whichever thread writes the log line, hence the lock; the text is copied into the
    // list.
    static void Tap(uint32_t, const char *text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(text);
    }
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// A started sink that keeps every frame it gets, with its reference, until the test lets go; its
// requirement is what the test gives it.
class VlinkHoldingSink : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x484F4C44u; // "HOLD"
    explicit VlinkHoldingSink(uint32_t id, OS_E_MPP_DEV_TYPE kind = MPP_DEV_VENC) : VideoVlinkNode(id, kind)
    {
        m_nodeName = "SINK_" + std::to_string(id);
        m_isStart.store(true);
    }
    // Frames still held are given back here, so a test may end without releasing them.
    ~VlinkHoldingSink() override { ReleaseAll(); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        m_held.push_back(buffer);
        ++m_received;
        m_handledOn = std::this_thread::get_id();
        return 0;
    }
    // The thread that handed it its last frame.
    std::thread::id HandledOn()
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        return m_handledOn;
    }
    int StartProcess() override
    {
        m_isStart.store(true);
        return 0;
    }
    // Frames already held stay held; stopping does not release them.
    int StopProcess() override
    {
        VideoVlinkNode::StopProcess();
        m_isStart.store(false);
        return 0;
    }
    void Want(bool process, uint32_t width, uint32_t height, uint32_t format = 0)
    {
        VideoNodeRequirement r{process, width, height, format};
        SetRequirement(r);
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        return m_held.size();
    }
    int Received()
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        return m_received;
    }
    // The newest frame held, still held.
    OsvGraphicBuffer *Newest()
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        return m_held.empty() ? nullptr : m_held.back();
    }
    void ReleaseOldest()
    {
        OsvGraphicBuffer *b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_heldMutex);
            if (m_held.empty()) {
                return;
            }
            b = m_held.front();
            m_held.pop_front();
        }
        // Done after the lock is released: dropping the last reference can run a release in
        // another node, which must not happen under m_heldMutex.
        b->DecreaseRef();
    }
    void ReleaseNewest()
    {
        OsvGraphicBuffer *b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_heldMutex);
            if (m_held.empty()) {
                return;
            }
            b = m_held.back();
            m_held.pop_back();
        }
        b->DecreaseRef();
    }
    void ReleaseAll()
    {
        // Each round locks anew, so a frame that arrives meanwhile is released too, and a list
        // emptied in between is harmless because ReleaseOldest then just returns.
        while (Held() > 0) {
            ReleaseOldest();
        }
    }

private:
    std::mutex m_heldMutex;
    std::deque<OsvGraphicBuffer *> m_held;
    // Never lowered by a release: after three frames in and two released, Received gives 3 and
    // Held gives 1.
    int m_received = 0;
    std::thread::id m_handledOn;
};

#endif

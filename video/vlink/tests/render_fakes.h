// Renderers of the tests' own for the layers above the renderers: they count, record and answer
// what the test says, and can hold a frame until the test lets it go.
#ifndef VLINK_RENDER_FAKES_H
#define VLINK_RENDER_FAKES_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "dev_render_stream_proxy.h"
#include "osv_graphic_buffer.h"

struct FakeRenderLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> frameImgNos;   // image numbers drawn, in order
    std::vector<uint32_t> frameWindows;  // the window of each
    std::vector<RenderFrameMarks> marks; // the marks of each
    std::vector<uint32_t> frameWidths;
    std::vector<std::pair<uint32_t, JbxvRenderParams>> params;
    std::vector<uint32_t> inits;
    int stops = 0;
    int live = 0;
    std::set<uint32_t> failWindows; // Init fails for these
    // Frames stop at the gate while it is closed.
    bool gateOpen = true;
    int waitingAtGate = 0;

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frameImgNos.clear();
        frameWindows.clear();
        marks.clear();
        frameWidths.clear();
        params.clear();
        inits.clear();
        stops = 0;
        failWindows.clear();
        gateOpen = true;
        waitingAtGate = 0;
    }
    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return pred(); });
    }
    void SetGate(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = open;
        }
        changed.notify_all();
    }
};

class FakeRenderer : public IDevRenderStreamProxy {
public:
    FakeRenderer(FakeRenderLog &log, int initResult, std::deque<int> results = {})
        : m_log(log), m_initResult(initResult), m_results(std::move(results))
    {
        std::lock_guard<std::mutex> lock(m_log.mutex);
        ++m_log.live;
    }
    ~FakeRenderer() override
    {
        std::lock_guard<std::mutex> lock(m_log.mutex);
        --m_log.live;
    }
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override
    {
        m_window = param->window;
        m_param = *param;
        {
            std::lock_guard<std::mutex> lock(m_log.mutex);
            m_log.inits.push_back(param->window);
            if (m_log.failWindows.count(param->window) != 0) {
                return -1;
            }
        }
        m_running = m_initResult == 0;
        return m_initResult;
    }
    int RenderStop() override
    {
        m_running = false;
        std::lock_guard<std::mutex> lock(m_log.mutex);
        ++m_log.stops;
        return 0;
    }
    int RenderSetParams(JbxvRenderParams &params) override
    {
        m_param.params = params;
        {
            std::lock_guard<std::mutex> lock(m_log.mutex);
            m_log.params.emplace_back(m_window, params);
        }
        m_log.changed.notify_all();
        return 0;
    }
    int RenderFrame(OsvGraphicBuffer *frame) override
    {
        std::unique_lock<std::mutex> lock(m_log.mutex);
        ++m_log.waitingAtGate;
        m_log.changed.notify_all();
        m_log.changed.wait(lock, [&] { return m_log.gateOpen; });
        --m_log.waitingAtGate;
        if (!m_running) {
            return -1;
        }
        m_log.frameImgNos.push_back(frame != nullptr ? frame->GetSrcImgNo() : 0);
        m_log.frameWindows.push_back(m_window);
        m_log.marks.push_back(m_frameMarks);
        m_log.frameWidths.push_back(frame != nullptr ? frame->GetWidth() : 0);
        int rc = 0;
        if (!m_results.empty()) {
            rc = m_results.front();
            m_results.pop_front();
        }
        lock.unlock();
        m_log.changed.notify_all();
        return rc;
    }
    const tagOS_S_SOFT_VO_CHN_PARAM &Param() const { return m_param; }

private:
    FakeRenderLog &m_log;
    int m_initResult;
    std::deque<int> m_results;
    uint32_t m_window = 0;
    tagOS_S_SOFT_VO_CHN_PARAM m_param{};
};

// The producer of the tests' frames: the last reference deletes the frame.
class DeletingProducer : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override { delete buffer; }
    static std::shared_ptr<DeletingProducer> Get()
    {
        static std::shared_ptr<DeletingProducer> producer = std::make_shared<DeletingProducer>();
        return producer;
    }
};

// An I420 frame of an image number with one reference, the caller's.
inline OsvGraphicBuffer *MakeTestFrame(uint32_t imgNo, uint32_t width = 64, uint32_t height = 32)
{
    auto *frame = new OsvGraphicBuffer(width, height, VLINK_FORMAT_I420, false, true);
    frame->SetSrcImgNo(imgNo);
    frame->SetReleaseTarget(DeletingProducer::Get());
    frame->IncreaseRef();
    return frame;
}

#endif

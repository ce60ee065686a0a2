// What the plug-in's tests share: the log lines the plug-in writes, an encoder record that
// passes every check, and an encoder of the test's own that the manager makes in place of the
// hardware one and that counts what it is asked.
#ifndef H264HE_HARNESS_H
#define H264HE_HARNESS_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec_log.h"
#include "enc_os_adapt.h"
#include "h264he_plugin.h"
#include "vyra_video_codec_plugin.h"

// One process-wide store of log lines: lines stay from test to test until Clear runs. The mutex
// lets lines arrive from a thread other than the one that counts.
class HeardLog {
public:
    static HeardLog &Get()
    {
        static HeardLog log;
        return log;
    }
    // Static, so its address fits the plain function pointer that CodecSeamSetLogTap takes; it
    // reaches the store through Get.
    static void Tap(uint32_t, const char *text)
    {
        HeardLog &h = Get();
        std::lock_guard<std::mutex> lock(h.m_mutex);
        // Copies the text, so the caller may reuse its buffer after the return.
        h.m_lines.emplace_back(text);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Lines that contain text.
    size_t Count(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts lines, not occurrences: a line holding the text twice adds one. Matching is by
        // substring, so "cnt:1" also finds "cnt:10", while "cnt:1!" does not.
        return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string &l) {
            return l.find(text) != std::string::npos;
        }));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

inline int TestOutput(int, VyraVideoCodecEncStreamInfo *, int)
{
    return 0;
}
inline uint32_t TestClock()
{
    return 0;
}

inline VyraVideoEncAdaptInfo MakeHwRecord(uint32_t channel, uint32_t w = 1920, uint32_t h = 1080, uint32_t fps = 30)
{
    VyraVideoEncAdaptInfo a;
    // Must come before the assignments below. It leaves runFlag and iFrmRequest at 0, so a record
    // starts out stopped.
    std::memset(&a, 0, sizeof(a));
    a.deviceId = 7;
    VyraVideoCodecEncParam &p = a.encParam;
    p.codecType = VYRA_VIDEO_CODEC_TYPE_H264_HW;
    p.channel = channel;
    p.encCallback.encDataOutProcess = &TestOutput;
    p.encCallback.getClockTime = &TestClock;
    p.width = w;
    p.height = h;
    p.rcType = 1;
    p.frameRate = fps;
    p.bitRate = 2000;
    p.qp[0] = 10;
    p.qp[1] = 48;
    p.profile = 100;
    return a;
}

// Stands outside CountingEncoder because a nested struct's default member initialisers cannot be
// used until the enclosing class is complete, and the static member there needs them.
struct CountingBehaviour {
    int initResult = 0;
    bool throwInInit = false;
    bool failImages = false;
    bool throwInImage = false;
};

// The encoder the manager makes while a test has set the factory below.
class CountingEncoder : public BaseEncoder {
public:
    using Behaviour = CountingBehaviour;
    // Shared by all instances and read at each call, so a change also affects encoders already
    // made and lasts until a test resets it.
    static inline Behaviour behaviour;
    static inline std::mutex mutex;
    // Non-owning pointers, guarded by mutex; each is valid only until its encoder's destructor
    // removes it.
    static inline std::vector<CountingEncoder *> live;

    CountingEncoder(uint32_t deviceId, uint32_t channel) : BaseEncoder(deviceId, channel)
    {
        std::lock_guard<std::mutex> lock(mutex);
        live.push_back(this);
    }
    ~CountingEncoder() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        live.erase(std::find(live.begin(), live.end(), this));
    }
    static std::shared_ptr<BaseEncoder> Make(uint32_t deviceId, uint32_t channel)
    {
        return std::make_shared<CountingEncoder>(deviceId, channel);
    }
    int Init(const VyraVideoCodecEncParam &) override
    {
        // Counted before the throw, so failed attempts show up too.
        ++inits;
        if (behaviour.throwInInit) {
            throw std::bad_alloc();
        }
        return behaviour.initResult;
    }
    int UpdateParams(const VyraVideoCodecEncParam &p) override
    {
        ++updates;
        // Any flag other than exactly 1 means stopped.
        running = p.runFlag == 1;
        return 0;
    }
    int ProcessInputBuffer(void *) override
    {
        ++images;
        if (behaviour.throwInImage) {
            throw std::runtime_error("image work");
        }
        // The image is neither read nor released, even on 0.
        return behaviour.failImages ? -1 : 0;
    }
    int StartProcess() override { return 0; }
    int StopProcess() override { return 0; }

    int inits = 0, updates = 0, images = 0;
    bool running = false;
};

#endif

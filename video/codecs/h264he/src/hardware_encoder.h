// One hardware H.264 encoder channel: turns the engine's parameters into the core's settings,
// starts and stops the core, feeds it one picture at a time (scaled to the configured size,
// dropped above the configured rate), hands every input back to the engine on the channel's
// graphic looper, delivers every access unit to the engine's output callback, forwards the core's
// errors, and asks the engine for the software encoder when the core stalls.
#ifndef H264HE_HARDWARE_ENCODER_H
#define H264HE_HARDWARE_ENCODER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "enc_plugin_frame.h"
#include "h26x_encoder_core.h"
#include "input_pacing.h"
#include "osv_graphic_buffer.h"
#include "osv_handler.h"

/* The platform's own settings of the core (profile, level, interval and the fixed H.264 words);
 * the adaptation type is not used on this platform. */
void ConfigHardEncParamByOs(const VyraVideoCodecEncParam &param, VideoCodec &codec, uint32_t adaptEncType);

/* Event the channel raises for each core error. */
constexpr int kHardEncErrorEvent = 0x2033;
/* The engine numbers its encoder streams from 96. */
constexpr uint32_t kEncStreamNoBase = 96;

class HardwareEncoder : public BaseEncoder {
public:
    static constexpr uint32_t kResizeWaitMs = 200;
    static constexpr uint32_t kDelayQueueMs = 300;

    HardwareEncoder(uint32_t deviceId, uint32_t channel);
    ~HardwareEncoder() override;

    int Init(const VyraVideoCodecEncParam &param) override;
    int UpdateParams(const VyraVideoCodecEncParam &param) override;
    int ProcessInputBuffer(void *image) override;
    int StartProcess() override;
    int StopProcess() override;

    int ConvertEncParams(const VyraVideoCodecEncParam &param, VideoCodec &codec);
    CodecStatus SendOutStream(EncodedImage *image);
    CodecStatus HandleEncError(int err);

    /* For the tests: counters and state. */
    uint32_t NotStartCount() const { return m_notStartCnt; }
    uint32_t NotStartedCount() const { return m_notStartedCnt; }
    bool Started() const { return m_started; }
    bool HasCore();
    OsvGraphicBuffer *YuvScaleBuffer();

private:
    int DeInit();
    int RecreateEnc(const VyraVideoCodecEncParam &param);
    int StatusCheck();
    bool CheckIsNeedRecreateToSw();
    int ConvertImgParams(tagVyraVideoCodecImgInfo *record, RawImage &raw);
    int YuvScale(OsvGraphicBuffer *&buffer, OsvGraphicBufferInfo &info, uint32_t &width, uint32_t &height);
    int ArgbScale(OsvGraphicBuffer *&buffer, OsvGraphicBufferInfo &info, uint32_t &width, uint32_t &height);
    void ReportRealSize(const EncodedImage *image);
    void Deliver(const EncodedImage &image);
    void ReleaseInput(tagVyraVideoCodecImgInfo *record);
    void SetParam(const VyraVideoCodecEncParam &param);
    VyraVideoCodecEncParam OutParam();
    void StopGraphicLooper();
    void StopStreamLooperLocked();
    void FreeScaleBuffers();
    int EncQiCreate();
    int EncQiDestory();

    struct QueuedImage {
        EncodedImage image;
        std::unique_ptr<uint8_t[]> data;
    };

    uint32_t m_coreChannel;
    uint32_t m_inputCnt = 0;
    bool m_started = false;
    VyraVideoCodecEncParam m_param{};
    std::shared_ptr<H26xEncoderCore> m_encoder;
    OsvGraphicBuffer *m_yuvScaleBuffer = nullptr;
    OsvGraphicBuffer *m_argbScaleBuffer = nullptr;
    std::atomic<bool> m_requestIdr{true};
    bool m_resizing = false;
    std::mutex m_paramMutex;
    std::unique_ptr<Handler> m_graphicHandler;
    std::unique_ptr<Handler> m_streamHandler;
    std::mutex m_outMutex;
    std::deque<QueuedImage> m_outQueue;
    bool m_paused = false;
    FrameRateRecorder m_frameRateRecorder;
    uintptr_t m_streamQi = 0;
    uint32_t m_notStartCnt = 0;
    uint32_t m_notStartedCnt = 0;
    std::atomic<bool> m_stopping{false};
    StallWatchdog m_watchdog;
    /* The core as the output path sees it: set while a core exists (its threads call in only
     * then), cleared before the core is dropped. */
    std::atomic<H26xEncoderCore *> m_outputCore{nullptr};
    /* What the output path reads of the parameters, copied whenever they change (a leaf lock:
     * nothing is called while it is held). */
    std::mutex m_outParamMutex;
    VyraVideoCodecEncParam m_outParam{};
    uint32_t m_reportedWidth = 0;
    uint32_t m_reportedHeight = 0;
    /* The (device id, channel) pair whose address the event callback gets. */
    uint32_t m_eventHandle[2];
};

/* ---- Seams for the tests ------------------------------------------------------------------------ */
/* The core each channel makes (null: the Intel encoder core). */
void H264HeSeamSetCoreFactory(H26xEncoderCoreFactory factory);
/* The system kind and terminal type the channel acts on (null: the adapter library's answers). */
struct H264HePlatformAnswers {
    int (*systemOs)(void);
    int (*termType)(void);
};
void H264HeSeamSetPlatform(const H264HePlatformAnswers *answers);

#endif

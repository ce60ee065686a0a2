// The flat interface of the external rate controller: a pool of 30 handles under one mutex and
// the setters, each applying the whole record again with one field changed.
#include <mutex>

#include "codec_log.h"
#include "external_rc.h"
#include "external_rc_control.h"

namespace {

// Guards g_poolTaken in ExternalRcGetHandle and ExternalRcFreeHandle. The calls that work on a
// handle do not take it, so calls on one handle need an order kept by the caller.
std::mutex g_poolMutex;
// Indexed by the controller's id. Static storage starts as false, so all slots are free at load.
bool g_poolTaken[kExtRcPoolSize];

// A plain cast with no check of its own: the exported functions test for null before they come
// here.
ExternalBitRateControl *Ctl(ExtRcHandle h)
{
    return static_cast<ExternalBitRateControl *>(h);
}

// Reads the record, changes one field and applies it; messages by the caller's texts.
template <typename Change>
int SetField(ExtRcHandle h, Change change, const char *failText)
{
    ExternalBitRateControl *c = Ctl(h);
    tagRcInitParam p;
    // The copy is of the record as it stands now, including what the controller changed itself,
    // such as a frame rate lowered by page detection. Fields the setter does not touch keep those
    // values.
    if (c->GetRcCreatParameter(&p) != 0) {
        CODEC_ERR("ExtRc [%u] fail to get RcInitParam from extern rate control!", c->Id());
        return 1;
    }
    change(p);
    // The whole record is checked again, so a change can fail because of a field it does not
    // touch. To move a QP range from 20..40 to 42..50, raise the maximum first: a minimum of 42
    // against a maximum of 40 is refused and the old record stays.
    if (c->SetRcCreatParameter(&p) != 0) {
        // failText is itself the format string and must hold exactly one %u, for the id.
        CODEC_ERR(failText, c->Id());
        return 1;
    }
    return 0;
}

// Returns 1 from the function that uses it, so it fits only functions with an int result. The
// do/while makes it a single statement, and #arg prints the parameter's name.
#define EXT_RC_NULL_CHECK(arg)                   \
    do {                                         \
        if ((arg) == nullptr) {                  \
            CODEC_ERR("%s is NULL!", #arg);      \
            return 1;                            \
        }                                        \
    } while (0)

// Shared path of the four QP setters; the member pointer picks the field. The texts are format
// strings: already and success take the id and the QP, fail takes the id alone.
int SetQp(ExtRcHandle rcHandle, uint32_t qp, uint32_t tagRcInitParam::*field, const char *already,
          const char *success, const char *fail)
{
    EXT_RC_NULL_CHECK(rcHandle);
    ExternalBitRateControl *c = Ctl(rcHandle);
    // An unchanged value counts as success and is not applied again, so neither the checks nor the
    // budgets run.
    if (c->Param().*field == qp) {
        CODEC_TRACE(JBXV_TRACE_INFO, already, c->Id(), qp);
        return 0;
    }
    if (SetField(rcHandle, [&](tagRcInitParam &p) { p.*field = qp; }, fail) != 0) {
        return 1;
    }
    CODEC_INFO(success, c->Id(), qp);
    return 0;
}

} // namespace

extern "C" {

// Hands out the lowest free slot, whose index becomes the controller's id. The result is null when
// all slots are taken or memory runs out.
VYRA_CODEC_PLUGIN_EXPORT ExtRcHandle ExternalRcGetHandle(void)
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    for (uint32_t i = 0; i < kExtRcPoolSize; i++) {
        if (g_poolTaken[i]) {
            continue;
        }
        g_poolTaken[i] = true;
        // The nothrow form gives null instead of an exception, which lets the slot marked above be
        // released again. The true argument marks the controller as a pool one, which
        // ExternalRcFreeHandle demands.
        auto *c = new (std::nothrow) ExternalBitRateControl(i, true);
        if (c == nullptr) {
            CODEC_ERR("fail to new rcHandle!");
            g_poolTaken[i] = false;
            return nullptr;
        }
        return c;
    }
    CODEC_ERR("No available handle!");
    return nullptr;
}

// Must be the last call on a handle. The id is read from the object itself, so the handle cannot
// be passed here a second time.
VYRA_CODEC_PLUGIN_EXPORT int ExternalRcFreeHandle(ExtRcHandle rcHandle)
{
    EXT_RC_NULL_CHECK(rcHandle);
    ExternalBitRateControl *c = Ctl(rcHandle);
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // Only a controller that took a pool slot gives one back.
    if (!c->FromPool() || c->Id() >= kExtRcPoolSize) {
        CODEC_ERR("ExtRc id[%u] err", c->Id());
        return 1;
    }
    // The id has to be read before the delete. The lock is held until the return, so no other
    // thread can take the slot before the old controller is gone.
    g_poolTaken[c->Id()] = false;
    delete c;
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcInit(ExtRcHandle rcHandle, const tagRcInitParam *rcInit)
{
    EXT_RC_NULL_CHECK(rcHandle);
    EXT_RC_NULL_CHECK(rcInit);
    if (Ctl(rcHandle)->InitRcParam(rcInit) != 0) {
        CODEC_ERR("ExtRc [%u] Fail to initialize extern rate control!", Ctl(rcHandle)->Id());
        return 1;
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetIFrame(ExtRcHandle rcHandle)
{
    EXT_RC_NULL_CHECK(rcHandle);
    Ctl(rcHandle)->SetIFrame();
    CODEC_INFO("ExtRc [%u] set I frame success", Ctl(rcHandle)->Id());
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetSkipFrame(ExtRcHandle rcHandle)
{
    EXT_RC_NULL_CHECK(rcHandle);
    Ctl(rcHandle)->SetSkipFrame();
    CODEC_INFO("ExtRc [%u] set skip frame success!", Ctl(rcHandle)->Id());
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetPageDetect(ExtRcHandle rcHandle, uint32_t value)
{
    EXT_RC_NULL_CHECK(rcHandle);
    ExternalBitRateControl *c = Ctl(rcHandle);
    // The controller clears this flag itself when a frame does not suit detection, so setting 1
    // again after that is a real change and goes through SetField.
    if (c->Param().enablePageDetect == value) {
        CODEC_TRACE(JBXV_TRACE_INFO, "ExtRc [%u] enablePageDetect is already open/close [%d]", c->Id(),
                    static_cast<int>(value));
        return 0;
    }
    if (SetField(rcHandle, [&](tagRcInitParam &p) { p.enablePageDetect = value; },
                 "ExtRc [%u] fail to set Page Detection!") != 0) {
        return 1;
    }
    CODEC_INFO("ExtRc [%u] set page detection [%u] success!", c->Id(), value);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetBitRate(ExtRcHandle rcHandle, uint32_t bitRate)
{
    EXT_RC_NULL_CHECK(rcHandle);
    if (SetField(rcHandle, [&](tagRcInitParam &p) { p.bitRate = bitRate; }, "ExtRc [%u] fail to set bit rate!") !=
        0) {
        return 1;
    }
    CODEC_INFO("ExtRc [%u] set bitrate [%u] success!", Ctl(rcHandle)->Id(), bitRate);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetFPS(ExtRcHandle rcHandle, uint32_t fps)
{
    EXT_RC_NULL_CHECK(rcHandle);
    // There is no test for an equal value here, so the call also overwrites a rate that page
    // detection has lowered. A rate of 0 is refused by the record check.
    if (SetField(rcHandle, [&](tagRcInitParam &p) { p.frameRate = fps; }, "ExtRc [%u] fail to set frame rate!") !=
        0) {
        return 1;
    }
    CODEC_INFO("ExtRc [%u] set framerate [%u] success!", Ctl(rcHandle)->Id(), fps);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetIQPMin(ExtRcHandle rcHandle, uint32_t qp)
{
    return SetQp(rcHandle, qp, &tagRcInitParam::minIqp, "ExtRc [%u] min I frame QP is already [%u]",
                 "ExtRc [%u] set minIQP [%u] success!", "ExtRc [%u] fail to set min I frame QP!");
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetIQPMax(ExtRcHandle rcHandle, uint32_t qp)
{
    return SetQp(rcHandle, qp, &tagRcInitParam::maxIqp, "ExtRc [%u] max I frame QP is already [%u]",
                 "ExtRc [%u] set maxIQP [%u] success!", "ExtRc [%u] fail to set max I frame QP!");
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetPQPMin(ExtRcHandle rcHandle, uint32_t qp)
{
    return SetQp(rcHandle, qp, &tagRcInitParam::minPqp, "ExtRc [%u] min P frame QP is already [%u]",
                 "ExtRc [%u] set minPQP [%u] success!", "ExtRc [%u] fail to set min P frame QP!");
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetPQPMax(ExtRcHandle rcHandle, uint32_t qp)
{
    return SetQp(rcHandle, qp, &tagRcInitParam::maxPqp, "ExtRc [%u] max P frame QP is already [%u]",
                 "ExtRc [%u] set maxPQP [%u] success!", "ExtRc [%u] fail to set max P frame QP!");
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetLayerRc(ExtRcHandle rcHandle, uint32_t value)
{
    EXT_RC_NULL_CHECK(rcHandle);
    ExternalBitRateControl *c = Ctl(rcHandle);
    if (c->Param().enableSVCRc == value) {
        CODEC_TRACE(JBXV_TRACE_INFO, "ExtRc [%u] enableSVCRc is already open/close [%d]", c->Id(),
                    static_cast<int>(value));
        return 0;
    }
    return SetField(rcHandle, [&](tagRcInitParam &p) { p.enableSVCRc = value; },
                    "ExtRc [%u] fail to set layer rate control!");
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcSetQltyEnhance(ExtRcHandle rcHandle, uint32_t value)
{
    EXT_RC_NULL_CHECK(rcHandle);
    CODEC_INFO("ExtRc [%u] enableQltyEnhance [%d]", Ctl(rcHandle)->Id(), static_cast<int>(value));
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcUpdateParam(ExtRcHandle rcHandle, const tagDoruInParam *rcIn)
{
    EXT_RC_NULL_CHECK(rcHandle);
    EXT_RC_NULL_CHECK(rcIn);
    // A super or big frame also gives 1, but only after the record has been taken into the
    // history. Sending the same feedback again would count the frame twice.
    if (Ctl(rcHandle)->RcPrcStreamInfo(*rcIn) != 0) {
        CODEC_ERR("ExtRc [%u] fail to update previous frame info", Ctl(rcHandle)->Id());
        return 1;
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int ExternalRcGetResult(ExtRcHandle rcHandle, const RcFrameInfo *rcFrameInfo,
                                                 tagRcOutParam *rcOut)
{
    EXT_RC_NULL_CHECK(rcHandle);
    EXT_RC_NULL_CHECK(rcFrameInfo);
    EXT_RC_NULL_CHECK(rcOut);
    ExternalBitRateControl *c = Ctl(rcHandle);
    // Has to run before GetRcResult, which picks up motionType from rcOut. With detection off
    // nothing writes that field here, so the caller's value passes through and should be set
    // beforehand.
    const int r = c->PageDetect(*rcFrameInfo, *rcOut);
    // 2 means the detector wants the picture dropped. This is still a success for the caller, who
    // must look at isDiscardImg; the frame counters do not move, as GetRcResult is not reached.
    if (r == 2) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "ExtRc [%u] discard frame according to the page detection!", c->Id());
        c->GetRcDiscardResult(*rcOut);
        return 0;
    }
    if (r == 1) {
        CODEC_ERR("ExtRc [%u] Page detect fail!", c->Id());
        return 1;
    }
    if (c->GetRcResult(*rcOut) != 0) {
        CODEC_ERR("ExtRc [%u] fail to get rate control result!", c->Id());
        return 1;
    }
    return 0;
}

} // extern "C"

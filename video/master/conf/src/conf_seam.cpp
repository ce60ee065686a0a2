// The calls of the conference media control into main control and the wallpaper streams that a
// test may stand in for: each goes to the test's double when one is installed, else to the part
// itself.
#include "conf_seam.h"

#include <atomic>

#include "conf_internal.h"
#include "conf_send_path.h"
#include "vyra_video_conf.h"

VideoConfSeam &VideoConfSeamTable()
{
    static VideoConfSeam table{};
    return table;
}

VideoConfNeighbours &VideoConfSeamNeighbours()
{
    static VideoConfNeighbours table{};
    return table;
}

// A call main control answers itself: the test's double when one is installed, else main
// control's own.
#define CONF_NEIGHBOUR(ret, name, member, impl, params, args)          \
    ret impl params;                                                   \
    ret name params                                                    \
    {                                                                  \
        auto fn = VideoConfSeamNeighbours().member;                    \
        return fn != nullptr ? fn args : impl args;                    \
    }
#define CONF_NEIGHBOUR_VOID(name, member, impl, params, args)          \
    void impl params;                                                  \
    void name params                                                   \
    {                                                                  \
        auto fn = VideoConfSeamNeighbours().member;                    \
        if (fn != nullptr) {                                           \
            fn args;                                                   \
            return;                                                    \
        }                                                              \
        impl args;                                                     \
    }

// Main control.
CONF_NEIGHBOUR(uint32_t, JBXV_McDealDecOneStm, mcDealDecOneStm, JbxvMcDealDecOneStm,
               (uint32_t stm, uint32_t inner, uint32_t queHandle), (stm, inner, queHandle))
CONF_NEIGHBOUR(uint32_t, JBXV_IsInConf, isInConf, JbxvMcIsInConf, (), ())
CONF_NEIGHBOUR(uint32_t, JbxvMcUseCallback, useCallback, JbxvMcGetUseCallback, (), ())
CONF_NEIGHBOUR(uint32_t, JBXV_SetAddMoreSkipIcon, setAddMoreSkipIcon, JbxvMcSetAddMoreSkipIcon, (uint32_t v), (v))
CONF_NEIGHBOUR(uint32_t, JBXV_SetReDecModeIcon, setReDecModeIcon, JbxvMcSetReDecModeIcon, (uint32_t v), (v))
CONF_NEIGHBOUR_VOID(JBXV_SetSvcConfIcon, setSvcConfIcon, JbxvMcSetSvcConfIcon, (uint32_t v), (v))
// The codec layer's test settings.
CONF_NEIGHBOUR(uint32_t, JBXV_IsInLocalLoop, isInLocalLoop, JbxvMcIsInLocalLoop, (), ())
CONF_NEIGHBOUR_VOID(JBXV_SetConfType, setConfType, JbxvMcSetConfType, (uint32_t v), (v))
CONF_NEIGHBOUR(uint32_t, JBXV_GetConfType, getConfType, JbxvMcGetConfType, (), ())
CONF_NEIGHBOUR_VOID(JBXV_SetInConfIcon, setInConfIcon, JbxvMcSetInConfIcon, (uint32_t v), (v))
CONF_NEIGHBOUR(uint32_t, JBXV_McSetRemLoopInConf, mcSetRemLoopInConf, JbxvMcSetRemLoopInConf,
               (uint32_t stm, uint32_t enable), (stm, enable))
CONF_NEIGHBOUR(uint32_t, JBXV_IsSvcConf, isSvcConf, JbxvMcIsSvcConf, (), ())
CONF_NEIGHBOUR(uint32_t, JBXV_McDealDecReportLoopFmt, mcDealDecReportLoopFmt, JbxvMcDealDecReportLoopFmt,
               (uint32_t stm, uint32_t w, uint32_t h), (stm, w, h))
// The codec layer's test settings (its own call has C linkage and a signed word).
extern "C" int32_t JBXV_CodecGetTestValue(uint32_t n);
uint32_t JbxvConfCodecTestValue(uint32_t index)
{
    auto fn = VideoConfSeamNeighbours().codecGetTestValue;
    return fn != nullptr ? fn(index) : static_cast<uint32_t>(JBXV_CodecGetTestValue(index));
}

// Encoder and decoder creation through main control, the send path, the loops and the
// conference API of the conference media control.

// The wallpaper streams own this call; until they are built it deletes VRMS's wallpaper timer.
int Jbxv_DeleteWallpaperTime(void)
{
    auto fn = VideoConfSeamTable().deleteWallpaperTime;
    return fn != nullptr ? fn() : JbxvStmDeleteWallpaperTimer();
}

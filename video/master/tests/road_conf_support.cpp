// The start-up of the roads that run in a conference, apart from road_support.cpp: the
// conference's seams come with headers some of the roads' programs cannot take beside theirs.
#include "conf_internal.h"
#include "road_support.h"
#include "video_service_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl.h"

namespace video_master_road {

namespace {
void QuickSleep(uint32_t) {}

uint32_t InConf()
{
    return 1u;
}
}  // namespace

void StartUpInConf()
{
    JBXV_InitMcSemaphore();
    JbxvInitCommAdp();
    JbxvInitStm();
    JBXV_StmInit();
    JBXV_InitMsgQue();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamNeighbours().isInConf = InConf;
}

void EndQuickStart()
{
    (void)VideoServiceSeamSetSleep(nullptr);
}

}  // namespace video_master_road

// The debug shell's switches and test flags, plain data the shell writes and the paths read.
#include "vyra_video_debug_switches.h"

uint32_t g_bCloseEnc = 0u;
uint32_t g_bCloseDec = 0u;
uint32_t g_bCodecRunTime = 1u;
uint32_t g_ulJbxvAuxPageDetect = 1u;

uint32_t g_bTestIsSvcCodec = 0u;
uint32_t g_ulJbxvTestSecCap = JBXV_TEST_SEC_CAP_NONE;
uint32_t g_udwJBXVSAVEEncSTM = 0u;
uint32_t g_udwJBXVSAVEDecSTM = 0u;

uint32_t m_udwJbxvTestQPMinI = JBXV_TEST_QP_NONE;
uint32_t m_udwJbxvTestQPMaxI = JBXV_TEST_QP_NONE;
uint32_t m_udwJbxvTestQPMinP = JBXV_TEST_QP_NONE;
uint32_t m_udwJbxvTestQPMaxP = JBXV_TEST_QP_NONE;

int32_t m_asdwJBXVTestValue[JBXV_TEST_VALUE_NUM] = {0};

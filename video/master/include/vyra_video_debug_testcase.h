/*
 * The "test" command of the "jbxv" debug group: its dispatcher, its help, and the tests (the
 * group's handler contract; a test's own words start after the test number, argv[0]). Tests 42,
 * 81, 82 and 93 are not reached through the command's table; they are called directly.
 */
#ifndef VYRA_VIDEO_DEBUG_TESTCASE_H
#define VYRA_VIDEO_DEBUG_TESTCASE_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

VYRA_VIDEO_MASTER_API int JBXV_DbgTest(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* The short list on a terminal of type 13, else the help built from the dispatch table. */
VYRA_VIDEO_MASTER_API void JBXV_dbgVidPrintTestHelp(uint32_t replyA, uint32_t replyB);

#define JBXV_DBG_TEST_HANDLER(n) \
    VYRA_VIDEO_MASTER_API int JBXV_dbgVidTest##n(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
JBXV_DBG_TEST_HANDLER(37)
JBXV_DBG_TEST_HANDLER(38)
JBXV_DBG_TEST_HANDLER(39)
JBXV_DBG_TEST_HANDLER(40)
JBXV_DBG_TEST_HANDLER(41)
JBXV_DBG_TEST_HANDLER(42)
JBXV_DBG_TEST_HANDLER(43)
JBXV_DBG_TEST_HANDLER(44)
JBXV_DBG_TEST_HANDLER(46)
JBXV_DBG_TEST_HANDLER(50)
JBXV_DBG_TEST_HANDLER(51)
JBXV_DBG_TEST_HANDLER(81)
JBXV_DBG_TEST_HANDLER(82)
JBXV_DBG_TEST_HANDLER(83)
JBXV_DBG_TEST_HANDLER(84)
JBXV_DBG_TEST_HANDLER(85)
JBXV_DBG_TEST_HANDLER(87)
JBXV_DBG_TEST_HANDLER(91)
JBXV_DBG_TEST_HANDLER(93)
#undef JBXV_DBG_TEST_HANDLER

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_TESTCASE_H */

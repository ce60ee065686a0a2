#include "master_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_video_log.h"

namespace video_master_test {

namespace {

void Tap(uint32_t, const char *text)
{
    Lines().Add(text);
}

void TracePrintf(const char *format, ...)
{
    char line[JBXV_TRACE_LINE_LEN];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::vsnprintf(line, sizeof line, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    Lines().Add(line);
}

}  // namespace

vyra::test::LineLog &Lines()
{
    static vyra::test::LineLog log(200000);
    return log;
}

void CaptureLines()
{
    Lines().Clear();
    VideoMasterSeamSetLogTap(Tap);
    (void)JBXV_SetVideoTracLevel(JBXV_TRACE_DEBUG);
    __atomic_store_n(&g_sshFuns.tracePrintf, &TracePrintf, __ATOMIC_RELEASE);
}

void StopCapture()
{
    VideoMasterSeamSetLogTap(nullptr);
    __atomic_store_n(&g_sshFuns.tracePrintf, static_cast<VyraVideoSshTracePrintfFunc>(nullptr), __ATOMIC_RELEASE);
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void VideoConfigDirTest::SetUp()
{
    CaptureLines();
    VideoDeviceInfoSeamReset();
    ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
}

void VideoConfigDirTest::TearDown()
{
    VideoDeviceInfoSeamReset();
    StopCapture();
}

}  // namespace video_master_test

/*
 * Gathers the library's log and trace output in one line store that tests can search, and writes
 * the configuration files they start from. CaptureLines installs two hooks, Tap and TracePrintf,
 * which both add to the store behind Lines(); StopCapture takes them out again. The store and the
 * hooks belong to the whole process, so captures cannot be kept apart per test. VideoConfigDirTest
 * ties this to a test's lifetime, starting the capture before it points the library at the test's
 * folder.
 */
#include "master_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"

namespace video_master_test {

namespace {

void Tap(uint32_t, const char *text)
{
    Lines().Add(text);
}

// A line longer than the buffer is cut by vsnprintf, still terminated, so a test cannot match text
// beyond that length.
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

// Built on first use, which the language makes safe against several threads arriving together, and
// shared by every caller afterwards.
vyra::test::LineLog &Lines()
{
    static vyra::test::LineLog log(200000);
    return log;
}

void CaptureLines()
{
    // Cleared before the hooks go in, so nothing they deliver is thrown away.
    Lines().Clear();
    VideoMasterSeamSetLogTap(Tap);
    (void)JBXV_SetVideoTracLevel(JBXV_TRACE_DEBUG);
    // The slot is written atomically because other threads may read it while a test changes it.
    __atomic_store_n(&g_sshFuns.tracePrintf, &TracePrintf, __ATOMIC_RELEASE);
}

// The lines stay readable afterwards, and the trace level stays at debug.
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

std::vector<uint8_t> TakeMessageBuffer(uintptr_t buffer, uint32_t length, uint32_t bufType)
{
    const auto *p = reinterpret_cast<const uint8_t *>(buffer);
    // The bytes must be copied before the buffer goes back, since its owner may reuse it at once.
    std::vector<uint8_t> bytes(p, p + length);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(buffer), length, bufType, __func__, __LINE__);
    return bytes;
}

std::string WriteServiceConfig(const std::string &root, const std::string &shippedDir,
                               const std::vector<std::string> &tasks)
{
    const std::string cfg = root + "/video";
    std::filesystem::create_directories(cfg);
    // A file the test wrote before (its own codec list, say) stands in for the shipped one.
    for (const auto &f : std::filesystem::directory_iterator(shippedDir)) {
        std::filesystem::copy_file(f.path(), cfg + "/" + f.path().filename().string(),
                                   std::filesystem::copy_options::skip_existing);
    }
    std::string list = "<video_start_tasks><chip isMaster=\"true\"><tasks>";
    for (const auto &t : tasks) {
        list += "<task>" + t + "</task>";
    }
    list += "</tasks></chip></video_start_tasks>";
    // The copied file can carry over read-only permissions, and opening it for truncation could
    // then fail. Unlike the other files, the start list is replaced even if the test wrote its
    // own.
    std::filesystem::remove(cfg + "/vyra_video_start_tasks.xml");
    WriteText(cfg + "/vyra_video_start_tasks.xml", list);
    return cfg;
}

// type is written as the heapId element. The name goes in unescaped, so it must hold no XML
// special characters.
std::string QueueItem(const char *name, uint32_t type, uint32_t count, uint32_t size)
{
    return std::string("<item name=\"") + name + "\"><needInit>1</needInit><heapId>" + std::to_string(type) +
           "</heapId><count>" + std::to_string(count) + "</count><size>" + std::to_string(size) +
           "</size><isMsc>0</isMsc></item>";
}

void WriteMemoryQueues(const std::string &cfgDir, const std::string &items)
{
    std::filesystem::remove(cfgDir + "/vyra_video_memory_queue.xml");
    WriteText(cfgDir + "/vyra_video_memory_queue.xml",
              "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" + items +
                  "</platform></video_memmory_queue>");
}

void VideoConfigDirTest::SetUp()
{
    // Capturing starts first, so that lines logged by the reset and the path setup are kept too.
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

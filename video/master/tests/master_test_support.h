// What every test of the video service library shares: the lines it logs and traces, and the
// files a test writes.
#ifndef VIDEO_MASTER_TEST_SUPPORT_H
#define VIDEO_MASTER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"

namespace video_master_test {

// Log lines (through the library's tap) and trace lines (through the debug-shell slot), both.
vyra::test::LineLog &Lines();
// Starts capturing at the highest trace level, the lines cleared.
void CaptureLines();
void StopCapture();

void WriteText(const std::string &path, const std::string &text);

// What a test task does with the buffer a message hands it (`length` bytes at `buffer`, of
// pool `bufType`): the bytes copied and the buffer given back, as the task it stands in for.
std::vector<uint8_t> TakeMessageBuffer(uintptr_t buffer, uint32_t length, uint32_t bufType);

// A service's configuration for a test that boots it: the files of `shippedDir` copied into
// <root>/video, the start list naming only `tasks`, in their order. Gives the folder.
std::string WriteServiceConfig(const std::string &root, const std::string &shippedDir,
                               const std::vector<std::string> &tasks);
// One preallocated queue of the memory file (buffers of `type`, `count` of `size` bytes).
std::string QueueItem(const char *name, uint32_t type, uint32_t count, uint32_t size);
// The memory file of the folder replaced by one holding only `items` (QueueItem's).
void WriteMemoryQueues(const std::string &cfgDir, const std::string &items);

// A test whose video configuration directory is a fresh folder, with the lines captured.
class VideoConfigDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vyra::test::TempDir dir_;
};

}  // namespace video_master_test

#endif

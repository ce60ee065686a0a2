// The video service booted in the test program from a start list of its codec tasks VCODEC,
// VENCIMG and VDECSTM, with test tasks on the real bus for the tasks they report to (VCTL, VSPC,
// VSPR, VIO, VLKSCFG) and copies of the recording test plug-in named by the codec list.
#ifndef VIDEO_CODEC_TASK_FIXTURE_H
#define VIDEO_CODEC_TASK_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "task_inbox.h"
#include "vyra_video_codec_plugin.h"
#include "vyra_video_task_msg.h"

namespace codec_task_test {

// One message a test task received; a buffer's bytes are copied before the buffer goes back.
struct Got {
    JBXV_S_MESSAGE msg;
    std::vector<uint8_t> data;
};

using Inbox = video_master_test::TaskInbox<Got>;

Inbox &InboxOf(uint32_t taskIdx);
// The capability report VCTL received when VCODEC started.
const Got &BootCapability();

// The plug-in copy of a slot ("enc_<n>.so" or "dec_<n>.so") and one of its test exports.
void *PluginHandle(bool encoder, uint32_t slot);
void *PluginExport(bool encoder, uint32_t slot, const char *name);
template <typename F>
F PluginFn(bool encoder, uint32_t slot, const char *name)
{
    return reinterpret_cast<F>(PluginExport(encoder, slot, name));
}
int PluginCalls(bool encoder, uint32_t slot, int kind);
// The calls of a plug-in copy loaded from that path (-1 when it is not loaded).
int PluginCallsAt(const std::string &path, int kind);
void PluginSetResult(bool encoder, uint32_t slot, int kind, int value);
// Call kinds of the test plug-in.
enum PluginCall { kInit, kPool, kAbility, kCapReport, kCreEnc, kDelEnc, kPauseEnc, kUpdateEnc, kEncImage, kCreDec,
                  kDelDec, kPauseDec, kUpdateDec, kDecStream, kRelease };

// The configuration directory of the booted service, and the folder of the plug-in copies.
const std::string &ConfigDir();
const std::string &PluginDir();

// Sends a task message to a codec task and waits until that task has handled it.
void SendAndWait(uint32_t taskIdx, uint16_t msgId, uint16_t subId = 0u, uintptr_t param1 = 0u, uint32_t param2 = 0u);

// What a test task received up to a marker the test sends it now; the inbox is then empty.
std::vector<Got> UpToMarker(uint32_t taskIdx);

// Takes a test task off the bus until the end of the test (its sends then fail).
void RemoveTestTask(uint32_t taskIdx);
// Installs a loader of another codec list until the end of the test.
void InstallLoader(const std::string &listText);
void RestoreBootLoader();
// A copy of a test plug-in variant under a name of its own, opened as a library of its own.
std::string CopyPlugin(const char *variant, const std::string &as);

class CodecTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t outstanding_[32] = {};
};

}  // namespace codec_task_test

#endif

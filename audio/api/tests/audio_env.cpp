// The process every test of the audio client runs in: the bus "sysctrl", a stand-in log service
// that creates module logs, the timer manager, the scripted "AUDIOCTRL" and the library's seams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "audio_api_internal.h"
#include "scripted_audioctrl.h"
#include "vyra_om_log_client.h"
#include "vyra_os_log.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_log_stand_in.h"
#include "vyra_test_temp_dir.h"

namespace audtest {
namespace {

struct Line {
    uint32_t level;
    std::string text;
};
struct Shared {
    std::mutex mu;
    std::vector<Line> lines;
    std::vector<Bytes> createdLogs;
    std::vector<uint32_t> sleeps;
    bool fastSleep = false;
};
Shared &S()
{
    static Shared *s = new Shared;
    return *s;
}

void Tap(uint32_t level, const char *, const char *text)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().lines.size() < 200000u) {
        S().lines.push_back({level, text});
    }
}

void Sleep(uint32_t ms)
{
    bool fast;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        if (S().sleeps.size() < 100000u) {
            S().sleeps.push_back(ms);
        }
        fast = S().fastSleep;
    }
    if (!fast) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

int LogServiceHandler(TagMsgBlock *msg)
{
    return vyra::test::AnswerLogServiceRequest(msg, [](const CreateLogConfig &c) {
        const auto *p = reinterpret_cast<const uint8_t *>(&c);
        std::lock_guard<std::mutex> lock(S().mu);
        S().createdLogs.emplace_back(p, p + sizeof(c));
    });
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string dir = vyra::test::MakeTempDir("audioapi");
        ASSERT_FALSE(dir.empty());
        setenv("HOME", dir.c_str(), 1);
        (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        AudApiSeamSetLogTap(Tap);
        AudApiSeamSetSleep(Sleep);
        AudLayerSeamSetTimerTicks(0);
        ASSERT_EQ(OsMsgInit("sysctrl"), OS_MSG_OK);
        task_.reset(new vyra::test::BusTask(PLOG_SERVER_TASK_NAME, 0, LogServiceHandler));
        initTask_.reset(new vyra::test::BusTask(PLOG_SERVER_INIT_TASK_NAME, 0, LogServiceHandler));
        ASSERT_EQ(task_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(initTask_->RegResult(), OS_MSG_OK);
        const char *client = "AudioApiTest";
        ASSERT_EQ(VyraOmLogClientInit(client, static_cast<uint32_t>(strlen(client))), 0u);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        IKARST_NEWTIME_Resume();
        AudioCtrl::Start();
    }
    void TearDown() override
    {
        (void)VyraAudioClientUninit();
        AudioCtrl::Stop();
        (void)VyraOmLogClientUnInit();
        (void)OsMsgUninit();
        task_.reset();
        initTask_.reset();
    }

private:
    std::unique_ptr<vyra::test::BusTask> task_;
    std::unique_ptr<vyra::test::BusTask> initTask_;
};

const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

bool HasLine(const std::string &part)
{
    return CountLines(part) != 0u;
}

size_t CountLines(const std::string &part)
{
    std::lock_guard<std::mutex> lock(S().mu);
    size_t n = 0;
    for (const Line &l : S().lines) {
        n += l.text.find(part) != std::string::npos ? 1u : 0u;
    }
    return n;
}

void ClearLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().lines.clear();
}

std::vector<std::string> Lines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    std::vector<std::string> out;
    for (const Line &l : S().lines) {
        out.push_back(l.text);
    }
    return out;
}

int LevelOf(const std::string &part)
{
    std::lock_guard<std::mutex> lock(S().mu);
    for (const Line &l : S().lines) {
        if (l.text.find(part) != std::string::npos) {
            return static_cast<int>(l.level);
        }
    }
    return -1;
}

void SetFastSleep(bool on)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().fastSleep = on;
    S().sleeps.clear();
}

std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().sleeps;
}

size_t CreatedLogCount()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().createdLogs.size();
}

Bytes LastCreatedLog()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().createdLogs.empty() ? Bytes() : S().createdLogs.back();
}

}  // namespace audtest

// What the test programs share that boot the video service once, in the program's own process,
// and take it down after their last test: the end of the program, the service's end, and the
// configuration several of them write. Header only: a program that never boots the service
// does not link what it calls.
#ifndef VIDEO_MASTER_SERVICE_PROGRAM_SUPPORT_H
#define VIDEO_MASTER_SERVICE_PROGRAM_SUPPORT_H

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "master_test_support.h"
#include "timer_seam.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_task_msg.h"

namespace video_master_test {

// Runs `end` after the program's last test, when `booted` is true by then (a program whose boot
// failed has nothing to take down). For a namespace-scope initialiser of the program.
inline bool AtProgramEnd(const bool &booted, std::function<void()> end)
{
    class End : public ::testing::Environment {
    public:
        End(const bool &booted, std::function<void()> end) : booted_(booted), end_(std::move(end)) {}
        void TearDown() override
        {
            if (booted_) {
                end_();
            }
        }

    private:
        const bool &booted_;
        std::function<void()> end_;
    };
    (void)::testing::AddGlobalTestEnvironment(new End(booted, std::move(end)));
    return true;
}

// Ends the booted service: the timer manager back on its own ticks (where the program had taken
// them over), the process's bus destroyed, which ends every task loop, the service's too, and the
// service's thread joined.
inline void EndService(std::thread &service, bool manualTicks = true)
{
    if (manualTicks) {
        vyra_timer::ManagerSetManualTickForTest(false);
    }
    (void)OsMsgDestroy(VYRA_VIDEO_PROC_NAME);
    if (service.joinable()) {
        service.join();
    }
}

// The switch's two task threads end after their loops: their last lines (generous bound), so that
// the capture of the lines may go.
inline void AwaitSwitchTaskExit()
{
    (void)vyra::test::WaitFor(
        [] { return Lines().Contains("SWHV Task exit") && Lines().Contains("SWHV_TIMER Task exit"); }, 30000);
}

// A fresh configuration root in `root` (the one before gone): the service's configuration of
// `shippedDir` for `tasks` (WriteServiceConfig) with the memory file holding only `queues`
// (QueueItem's). Gives the configuration folder.
inline std::string NewServiceConfig(std::unique_ptr<vyra::test::TempDir> &root, const std::string &shippedDir,
                                    const std::vector<std::string> &tasks, const std::string &queues)
{
    root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = WriteServiceConfig(root->path(), shippedDir, tasks);
    WriteMemoryQueues(cfg, queues);
    return cfg;
}

// The configuration root of the service is `root` (its folder "video" holds the files).
inline void UseConfigRoot(const std::string &root)
{
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(root.c_str(), static_cast<uint32_t>(root.size())), 0u);
}

// The codec list naming one plug-in `lib` for its encoder slots `enc` and decoder slots `dec`
// (the list's codec types, in order), on CPU 0.
inline std::string CodecLibList(const std::string &lib, std::initializer_list<uint32_t> enc,
                                std::initializer_list<uint32_t> dec)
{
    const auto slots = [&lib](std::initializer_list<uint32_t> types) {
        std::string s;
        for (uint32_t t : types) {
            s += "<lib codecType=\"" + std::to_string(t) + "\">" + lib + "</lib>";
        }
        return s;
    };
    return "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc>" + slots(enc) + "</enc><dec>" + slots(dec) +
           "</dec></cpu></codecLibs>\n";
}

// The libavcodec test plug-in of pluginDir, copied into root, as the one plug-in of the codec list
// written to listPath for its encoder slots enc and decoder slots dec (CodecLibList): the copy's
// path.
inline std::string UseAvcodecTestPlugin(const vyra::test::TempDir &root, const std::string &listPath,
                                        const std::string &pluginDir, std::initializer_list<uint32_t> enc,
                                        std::initializer_list<uint32_t> dec)
{
    const std::string plugin = root.path() + "/avcodec_codec.so";
    std::filesystem::copy_file(pluginDir + "/vcodec_test_avcodec.so", plugin);
    WriteText(listPath, CodecLibList(plugin, enc, dec));
    return plugin;
}

// A function of a library the program has already loaded (null when it is not loaded or has none
// of the name); the library stays as its loader keeps it.
inline void *LoadedSymbol(const std::string &lib, const char *name)
{
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return nullptr;
    }
    void *f = dlsym(h, name);
    (void)dlclose(h);
    return f;
}

}  // namespace video_master_test

#endif

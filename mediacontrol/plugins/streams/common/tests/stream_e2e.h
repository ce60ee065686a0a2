// What the stream plug-ins' end-to-end programs share: the real media-process service started
// on a thread of the test, the real server loading the plug-ins named, the control plug-in's
// script, a stream's channel status read on the server task, the wait for the service to give a
// channel's port pair up, and the server's lines printed when the program failed.
#ifndef STREAM_E2E_H
#define STREAM_E2E_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_service.h"
#include "media.h"
#include "media_capability.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "strmtest_controls.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace strm_e2e {

inline StrmTestScript &Script()
{
    return *static_cast<StrmTestScript *>(IMedia::GetMedia(static_cast<int>(kStrmTestScriptType))->Interfaces());
}

inline MediaStream *Stream(uint32_t id)
{
    return IMediaStream::QueryStreamById(id);
}

// Starts the service and waits until it answers.
inline void StartService()
{
    std::thread([] { (void)VyraMediaProcessTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(rtp_test::ServiceAnswers, 30000));
}

// Initialises the server with a library list of the plug-ins named, in a configuration folder
// below dir; the control plug-in's codecs then make real queues in the server's queue map.
inline void StartServer(const vyra::test::TempDir &dir, const std::vector<std::string> &libraries)
{
    const std::string cfg = dir.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::string list = "<r>";
    for (const std::string &library : libraries) {
        list += "<lib>" + library + "</lib>";
    }
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << list << "</r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaInitialize("./"), 0);
    EXPECT_TRUE(server_test::HasLine("init succeed!")) << "the service attached the server's queue map";
    std::lock_guard<std::mutex> guard(Script().lock);
    Script().realQueues = true;
}

inline int ChannelStatus(uint32_t stream)
{
    int status = -1;
    SyncCallback callback;
    callback.SetCallback([&] { status = Stream(stream)->GetControl(static_cast<int>(kMediaChannelRtp))->ControlStatus(); });
    callback.Run();
    return status;
}

// Whether the service gave the pair starting at port up.
inline bool PairFreed(uint16_t port)
{
    return vyra::test::WaitFor(
        [port] { return rtp_test::PortFree(port) && rtp_test::PortFree(static_cast<uint16_t>(port + 1)); }, 30000);
}

inline void PrintLinesOnFailure()
{
    if (::testing::Test::HasFailure()) {
        for (const std::string &line : server_test::Lines()) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
}

} // namespace strm_e2e

#endif

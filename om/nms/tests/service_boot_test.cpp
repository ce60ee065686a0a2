// The service started as the system starts it: the boot reads a signed boot list made of the
// shipped list's lines (the log, configuration, key-management, inspection, device-management,
// diagnostics and certificate services, then this one, last) from a copy of the shipped configuration, loads the libraries by name and runs
// their task mains. The case runs in a child process of its own (one bus per process) and reports
// what it saw through its exit code.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signed_boot_root.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_om_nms_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_paths.h"

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()> &cond)
{
    for (int i = 0; i < 1500; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The shipped boot list's lines of the services named, in the shipped order.
std::string ShippedLines(const std::vector<std::string> &procs)
{
    std::ifstream in(std::string(NMS_SHIPPED_CONFIG) + "/os/bootfile");
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        const std::string proc = line.substr(0, line.find(' '));
        for (const std::string &p : procs) {
            if (proc == p) {
                out += line + "\n";
            }
        }
    }
    return out;
}

// The list of every task with its waiting messages; each active task has its line.
std::string TaskListing()
{
    std::vector<char> buf(1 << 20);
    uint32_t size = static_cast<uint32_t>(buf.size());
    if (SimpleMsgGetAllMsgInfo(nullptr, buf.data(), &size) != OS_MSG_OK) {
        return std::string();
    }
    return std::string(buf.data(), size);
}

// A request of the table's "no handling" rows, answered at once by a serving REST task.
bool RestTaskAnswers()
{
    uint8_t data[8] = {};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, NMS_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, NMS_SERVER_TASK_NAME);
    msg.msgId = 0x02211119u;
    msg.data = data;
    msg.dataLen = sizeof(data);
    TagMsgBlock *rsp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &rsp, 10000u);
    if (rsp != nullptr) {
        (void)OsMsgSynRespFree(rsp);
    }
    return ret == OS_MSG_OK;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether every line of a module log names the module: "[date][level][module][pid:tid]...".
bool EveryLineNames(const std::string &text, const std::string &module)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t level = line.find("][");
        const size_t name = level == std::string::npos ? level : line.find("][", level + 2);
        if (name == std::string::npos || line.compare(name + 2, module.size() + 2, module + "][") != 0) {
            std::fprintf(stderr, "not a line of %s: %s\n", module.c_str(), line.c_str());
            return false;
        }
    }
    return !text.empty();
}

// Child side: 0 when every expectation held, else the number of the first that failed.
int RunBoot()
{
    signing::BootRoot boot = signing::MakeBootRoot("nmsboot_", NMS_SERVICE_LIB_DIR);
    if (!boot.ok) {
        return 1;
    }
    std::error_code ec;
    fs::copy(NMS_SHIPPED_CONFIG, boot.cfg, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return 2;
    }
    const std::string lines = ShippedLines(
        {"omlog", "omconfig", "omkeymserver", "ominspect", "omdevm", "om_diagnostics", "omcertificate", "omnms"});
    if (lines.rfind("omnms libvyra_om_nms_server VyraNmsTaskMain 1 0\n") != lines.size() - 48u) {
        std::fprintf(stderr, "shipped lines:\n%s", lines.c_str());
        return 3;  // the service's line is missing or not last
    }
    boot.WriteBootList(lines);
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 4;
    std::strncpy(props.appDataPath, boot.app.c_str(), sizeof(props.appDataPath) - 1);
    if (VyraOmLogForceSetProperties(&props) != 0u ||
        VyraOmCustUtilSetCfgPath(boot.cfg.c_str(), static_cast<uint32_t>(boot.cfg.size())) != 0u ||
        VyraOmCustUtilSetStoragePath(boot.store.c_str(), static_cast<uint32_t>(boot.store.size())) != 0u) {
        return 4;
    }
    // Each service of the list reports up within its 10 s, or the boot fails.
    if (OsSysctrlSystemBoot(boot.cfg.c_str(), static_cast<uint32_t>(boot.cfg.size())) != 0u) {
        return 5;
    }
    // Right after the start, before the start-up task need have finished: the REST task serves
    // from empty settings, through the bus and through the client.
    if (!RestTaskAnswers()) {
        return 6;
    }
    if (VyraOmNmsInit() != 0 || VyraOmNmsSetHttpsTlsVerifyMode(1u) != 0) {
        return 7;
    }
    const std::string tasks = TaskListing();
    // The process task and the REST task on the bus; the start-up task takes no messages (no
    // handler, no queue): that it ran shows in the module log below.
    if (tasks.find("task[omnms] ") == std::string::npos || tasks.find("task[omRestTask] ") == std::string::npos) {
        std::fprintf(stderr, "tasks:\n%s", tasks.c_str());
        return 8;
    }
    // The module log the start-up opens through the log client.
    if (!WaitFor([&] { return fs::exists(boot.app + "/vyralog/logout/nmsys.log"); })) {
        return 9;
    }
    // The process hosts several modules, each with its log: the service's, the key-management
    // client's (started by the certificate service and again by this one) and those of the
    // services before it. Each line of a log names the module that keeps it.
    const std::string logs = boot.app + "/vyralog/logout/";
    if (!WaitFor([&] { return ReadText(logs + "nmsys.log").find("[nms log start now]") != std::string::npos; }) ||
        !WaitFor([&] { return !ReadText(logs + "keym.log").empty(); })) {
        return 10;
    }
    // Every service the shipped list boots keeps the log it creates: the shipped log configuration
    // names each of them (a log it does not name is refused, and that service then logs nothing).
    if (!WaitFor([&] { return !ReadText(logs + "inspect.log").empty(); })) {
        return 12;
    }
    const struct {
        const char *file;
        const char *module;
    } kLogs[] = {{"nmsys.log", "nms"}, {"keym.log", "keym"}, {"cert.log", "omcertificate"}, {"OmConfig.log", "omconfig"}};
    for (const auto &l : kLogs) {
        if (!EveryLineNames(ReadText(logs + l.file), l.module)) {
            return 11;
        }
    }
    // The start-up read the model's files as shipped: the secure-element switch and the port map.
    const auto logged = [&](const char *line) {
        return WaitFor([&] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogCacheToFile();
            std::ifstream in(boot.app + "/vyralog/logout/nmsys.log");
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find(line) != std::string::npos;
        });
    };
    if (!logged("get config isSupportSm:0")) {
        return 13;
    }
    if (!logged("ParseEquipDisplayInfo return : 0!")) {
        return 14;
    }
    fs::remove_all(boot.root, ec);
    return 0;
}

TEST(NmsServiceBoot, BootsLastFromTheSignedShippedList)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int rc = RunBoot();
        std::fprintf(stderr, "boot case: %d\n", rc);
        std::fflush(stderr);
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the booted child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

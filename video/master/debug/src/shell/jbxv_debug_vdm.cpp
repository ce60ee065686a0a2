// The debug shell's device-manager commands: each passes one query to the video device manager
// and relays its text answer in pieces of at most 3500 characters; and JbxvSrLoomer, main
// control's super-resolution report.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "jbxv_debug_vdm.h"
#include "video_master_internal.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_timer.h"
#include "vyra_video_vdm_interface.h"

namespace osv {
// The OS layer's loader of the capture graph library: one of its names, null when it is absent.
void *ResolveVlinkName(const char *name);
}  // namespace osv

namespace {

const char *const kSource = "jbxv_debug";
constexpr size_t kPiece = JBXV_VDM_PIECE_LEN;
constexpr size_t kOverlayReportRoom = 2097152u;
constexpr uint32_t kSrLoomerLine = 2025u;

const char kDumpProcUsage[] = "example:\r\njbxv dumpproc <desensitization>: [0|1], 0: off, 1: on\r\n";
const char kExtvpUsage[] = "example:\r\njbxv extvp deviceinfo\r\njbxv extvp streaminfo\r\njbxv extvp halinfo\r\n"
                           "jbxv extvp debugdot help\r\njbxv extvp debugdot count\r\njbxv extvp debugdot log <enum>\r\n"
                           " >> <enum>: [50|100|500|1000|2000|3000|5000|null], log print line number\r\n";
const char kSetUiUsage[] = "example:\r\njbxv setui <port> <enable>: set ui state to show or hide ui\r\n"
                           "parameter description:\r\n<port>: [0|1], 0:main screen, 1:sub screen\r\n"
                           "<enable>: [0|1], 0:hide ui, 1:show ui\r\n";
const char kLogLevelUsage[] = "example:\r\njbxv setVideoProxyLoglevel <level> : [0|1|2|3|4|5], 0:verbose, 1:debug, "
                              "2:info, 3:warn, 4:error, 5:fatal\r\n";
const char kVpInfoUsage[] = "example:\r\njbxv catVpInfo link\r\njbxv catVpInfo jitter\r\njbxv catVpInfo venc\r\n"
                            "jbxv catVpInfo node\r\n";

// A reply accumulated with the group's printer and sent at once.
void Say(uint32_t replyA, uint32_t replyB, const char *text)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "%s", text);
    if (ctx.used > 0) {
        JbxvDbgSend(&ctx, JbxvDbgOutBuf());
    }
}

int Query(const char *name, const std::vector<std::string> &args, std::string *out, std::string *result)
{
    return VyraVideoVdmGetExeCommand(name, args, *out, *result);
}

// The banner, the output and the success text of dumpproc and extvp.
void RelayWithBanner(uint32_t replyA, uint32_t replyB, const std::string &out, const char *successFormat,
                     const std::string &result)
{
    const std::string banner = "************* outInfo size [" + std::to_string(out.size()) + "]*************\n";
    JbxvVdmSendPieces(replyA, replyB, banner);
    JbxvVdmSendPieces(replyA, replyB, out);
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)JbxvDbgPrintHelp(&ctx, successFormat, result.c_str());
#pragma GCC diagnostic pop
    if (ctx.used > 0) {
        JbxvDbgSend(&ctx, JbxvDbgOutBuf());
    }
}

// A query without arguments whose output is the reply (getPcieOutInfo, getInnerCameraStmInfo).
int PlainQuery(uint32_t argc, uint32_t replyA, uint32_t replyB, const char *word, const char *usage,
               const char *failure)
{
    if (argc != 0u) {
        Say(replyA, replyB, usage);
        JbxvDbgOperLog(0, kSource, "jbxv %s", word);
        return 1;
    }
    std::string out;
    std::string result;
    if (Query(word, {}, &out, &result) != 0) {
        Say(replyA, replyB, failure);
        JbxvDbgOperLog(0, kSource, "jbxv %s", word);
        return 1;
    }
    JbxvVdmSendPieces(replyA, replyB, out);
    JbxvDbgOperLog(1, kSource, "jbxv %s", word);
    return 0;
}

using OverlayReportFn = int (*)(std::string &info);

}  // namespace

void JbxvVdmSendPieces(uint32_t replyA, uint32_t replyB, const std::string &text)
{
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t n = text.size() - at < kPiece ? text.size() - at : kPiece;
        JBXV_DebugSendToClient(replyA, replyB, text.data() + at, static_cast<int32_t>(n));
    }
}

int JbxvDumpProc(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t on = 0u;
    if (argc != 1u || argv == nullptr || !jbxv_dbg::Digits(argv[0], 1u, &on)) {
        Say(replyA, replyB, kDumpProcUsage);
        return 1;
    }
    std::string out;
    std::string result;
    if (Query("dumpproc", {argv[0]}, &out, &result) != 0) {
        Say(replyA, replyB, "dump proc fail.");
        return 1;
    }
    RelayWithBanner(replyA, replyB, out, "dump proc success: %s", result);
    return 0;
}

int JbxvExtvpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc == 0u || argv == nullptr || argv[0] == nullptr) {
        Say(replyA, replyB, kExtvpUsage);
        return 1;
    }
    const std::string word = argv[0];
    std::vector<std::string> args;
    if (word == "debugdot") {
        if (argc < 2u) {
            Say(replyA, replyB, kExtvpUsage);
            return 1;
        }
        for (uint32_t i = 1; i < argc; ++i) {
            args.emplace_back(argv[i] != nullptr ? argv[i] : "");
        }
    } else if (argc != 1u || (word != "deviceinfo" && word != "streaminfo" && word != "halinfo")) {
        Say(replyA, replyB, kExtvpUsage);
        return 1;
    }
    std::string out;
    std::string result;
    if (Query(("extvp_" + word).c_str(), args, &out, &result) != 0) {
        Say(replyA, replyB, "ExtvpDebugdotInfo fail.");
        return 1;
    }
    RelayWithBanner(replyA, replyB, out, "ExtvpInfo result: %s", result);
    return 0;
}

int JbxvSetUi(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t port = 0u;
    uint32_t enable = 0u;
    if (argc != 2u || argv == nullptr || !jbxv_dbg::Digits(argv[0], 1u, &port) || !jbxv_dbg::Digits(argv[1], 1u, &enable)) {
        Say(replyA, replyB, kSetUiUsage);
        JbxvDbgOperLog(0, kSource, "jbxv setui");
        return 1;
    }
    std::string out;
    std::string result;
    if (Query("setui", {argv[0], argv[1]}, &out, &result) != 0) {
        Say(replyA, replyB, "set ui state fail.");
        JbxvDbgOperLog(0, kSource, "jbxv setui");
        return 1;
    }
    Say(replyA, replyB, "set ui state success.");
    JbxvDbgOperLog(1, kSource, "jbxv setui %d", static_cast<int>(enable));
    return 0;
}

int JbxvSetVideoProxyLogLevel(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t level = 0u;
    if (argc != 1u || argv == nullptr || !jbxv_dbg::Digits(argv[0], 5u, &level)) {
        Say(replyA, replyB, kLogLevelUsage);
        JbxvDbgOperLog(0, kSource, "jbxv setVideoProxyLoglevel");
        return 1;
    }
    std::string out;
    std::string result;
    if (Query("debuglevel", {argv[0]}, &out, &result) != 0) {
        Say(replyA, replyB, "set video proxy log level fail.");
        JbxvDbgOperLog(0, kSource, "jbxv setVideoProxyLoglevel");
        return 1;
    }
    char text[64];
    (void)std::snprintf(text, sizeof text, "set video proxy log level to %d success.", static_cast<int>(level));
    Say(replyA, replyB, text);
    JbxvDbgOperLog(1, kSource, "jbxv setVideoProxyLoglevel %d", static_cast<int>(level));
    return 0;
}

int JbxvGetNameplateInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 0u) {
        Say(replyA, replyB, "example:\njbxv getNameplateInfo\r\n");
        JbxvDbgOperLog(0, kSource, "jbxv getNameplateInfo");
        return 1;
    }
    JbxvVdmSendPieces(replyA, replyB,
                      "--------------------------- Show nameplate begin ---------------------------\n");
    std::string out;
    std::string result;
    if (Query("getNameplateInfo", {}, &out, &result) != 0) {
        Say(replyA, replyB, "get nameplate info fail.");
        JbxvDbgOperLog(0, kSource, "jbxv getNameplateInfo");
        return 1;
    }
    JbxvVdmSendPieces(replyA, replyB, out);
    std::string overlay;
    overlay.reserve(kOverlayReportRoom);
    if (auto fn = reinterpret_cast<OverlayReportFn>(osv::ResolveVlinkName("VyraVideoPrintOverlayCacheInfo"));
        fn != nullptr) {
        (void)fn(overlay);
    }
    JbxvVdmSendPieces(replyA, replyB, overlay);
    JbxvVdmSendPieces(replyA, replyB, "--------------------------- Show nameplate end ---------------------------\n");
    JbxvDbgOperLog(1, kSource, "jbxv getNameplateInfo");
    return 0;
}

int JbxvGetPcieOutInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    return PlainQuery(argc, replyA, replyB, "getPcieOutInfo", "example:\njbxv getPcieOutInfo\r\n",
                      "get pcieout info fail.");
}

int JbxvGetInnerCameraStmInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    return PlainQuery(argc, replyA, replyB, "getInnerCameraStmInfo", "example:\njbxv getInnerCameraStmInfo\r\n",
                      "inner camera not support or not open");
}

bool JbxvGetVpInfoCheckParam(const char *word)
{
    static const std::vector<std::string> kAccepted = {"link", "jitter", "venc", "node"};
    if (word == nullptr) {
        return false;
    }
    for (const std::string &a : kAccepted) {
        if (a == word) {
            return true;
        }
    }
    return false;
}

int JbxvGetVpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u || argv == nullptr || !JbxvGetVpInfoCheckParam(argv[0])) {
        Say(replyA, replyB, kVpInfoUsage);
        JbxvDbgOperLog(0, kSource, "jbxv catVpInfo");
        return 1;
    }
    std::string out;
    std::string result;
    if (Query("getVpInfo", {argv[0]}, &out, &result) != 0) {
        Say(replyA, replyB, "get videoproxy info fail.");
        JbxvDbgOperLog(0, kSource, "jbxv catVpInfo");
        return 1;
    }
    JbxvVdmSendPieces(replyA, replyB, out);
    JbxvDbgOperLog(1, kSource, "jbxv catVpInfo");
    return 0;
}

int JbxvSrLoomer(void)
{
    std::string out;
    std::string result;
    if (Query("getSrInfo", {}, &out, &result) != 0) {
        VyraOmLogModuleLogRecord(1u, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), kSource,
                                 static_cast<uint8_t>(std::strlen(kSource)), kSrLoomerLine, "%s",
                                 "jbxv get sr info error");
        if (VyraOmLogTap tap = VideoMasterLogTap(); tap != nullptr) {
            tap(1u, "jbxv get sr info error");
        }
        return 1;
    }
    return 0;
}

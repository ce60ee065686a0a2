// What the controller's files share: their log macros, the limits of the arguments they check
// and the copy into the projection library's fixed buffers.
#ifndef CORVALINK_WRAPPER_CONTROLLER_COMMON_H
#define CORVALINK_WRAPPER_CONTROLLER_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvalink_sdk_log.h"

#define LOGE(...) CORVALINK_LOG(CORVALINK_LOG_ERROR, __VA_ARGS__)
#define LOGI(...) CORVALINK_LOG(CORVALINK_LOG_INFO, __VA_ARGS__)
#define LOGD(...) CORVALINK_LOG(CORVALINK_LOG_DEBUG, __VA_ARGS__)

namespace device {
namespace vyra {
namespace controller {

constexpr size_t kAppIdMax = 127;
constexpr size_t kAppExtraMax = 128;
constexpr size_t kLogPathLimit = 226;   // the log path must be shorter
constexpr size_t kLogPathBuffer = 255;
constexpr size_t kCodeBuffer = 128;
constexpr size_t kAddressBuffer = 256;
constexpr int kPortLimit = 65536;
constexpr size_t kPasswordMax = 128;
constexpr int kVolumeMax = 100;
constexpr size_t kVersionBuffer = 128;
constexpr uint32_t kChannelMsgMax = 4096;
constexpr int kScreenTypeLimit = 3;
constexpr int kRawFormatLimit = 10;
constexpr uint32_t kThumbWidthMax = 3840;
constexpr uint32_t kThumbHeightMax = 2160;

// True (with its log line) when the text holds one of the characters codes, addresses and
// passwords may not hold.
bool IsAbnormal(const std::string &text);
// Copies text with its zero into a buffer of size bytes; false when it does not fit.
bool CopyText(char *dst, size_t size, const std::string &text);
// A mirror or device control: its entry line, then the library's own result.
int Raw(const char *entry, uint32_t (*call)());

}  // namespace controller
}  // namespace vyra
}  // namespace device

#endif

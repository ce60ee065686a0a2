// What the event translator's files share: their log source, and the reads of texts, words and
// the projection library's records from a notification's data block.
#ifndef CORVALINK_WRAPPER_CALLBACK_COMMON_H
#define CORVALINK_WRAPPER_CALLBACK_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "corvalink_sdk_log.h"

#define CB_LOG(level, ...) CorvalinkDebugPrintf((level), "CorvalinkCallBackDef", __LINE__, __VA_ARGS__)
#define LOGE(...) CB_LOG(CORVALINK_LOG_ERROR, __VA_ARGS__)
#define LOGI(...) CB_LOG(CORVALINK_LOG_INFO, __VA_ARGS__)
#define LOGD(...) CB_LOG(CORVALINK_LOG_DEBUG, __VA_ARGS__)

namespace device {
namespace vyra {
namespace callback {

// Texts in data blocks carry no length; none of them is longer than this.
constexpr size_t kTextBound = 65536;

inline std::string Text(const char *text, size_t bound = kTextBound)
{
    return std::string(text, strnlen(text, bound));
}

inline int32_t Word(const void *data, size_t index)
{
    int32_t value;
    memcpy(&value, static_cast<const uint8_t *>(data) + index * sizeof(int32_t), sizeof(value));
    return value;
}

// The library's records, read by copy: the data block need not be aligned for them.
template <typename Record>
Record ReadRecord(const void *data)
{
    Record record;
    memcpy(&record, data, sizeof(record));
    return record;
}

// The one value of the events that carry a single result or state.
inline int32_t Value(const void *data)
{
    return static_cast<int32_t>(ReadRecord<CorvalinkEventValue>(data).value);
}

inline ShareAppErr Err(uint32_t code)
{
    return static_cast<ShareAppErr>(static_cast<int32_t>(code));
}

}  // namespace callback
}  // namespace vyra
}  // namespace device

#endif

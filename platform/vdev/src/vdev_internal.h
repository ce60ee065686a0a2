/* Test seams of the virtual-device layer (hidden). */
#ifndef VYRA_VDEV_INTERNAL_H
#define VYRA_VDEV_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyra::vdev {

/* Reads the video4linux tree below root instead of "/sys"; empty gives the system back. */
void SetSysRootForTest(const std::string &root);

/* Replaces the sound server's sink list (names; false: not readable); empty gives it back. */
void SetSinkListForTest(std::function<bool(std::vector<std::string> *names)> list);

/* Sink names from the short sink list of the sound server's tool: the second tab-separated
 * field of every line. */
std::vector<std::string> ParseShortSinkList(const std::string &text);

/* The service's reply: exactly "VDEV1 <int32>\n" within len bytes (the line may be followed by
 * nothing else). False for anything else. */
bool ParseServiceReply(const char *data, size_t len, int32_t *result);

/* The request line of an operation (with its end of line); empty for a refused argument. */
std::string ServiceRequestLine(const char *operation, const char *argument);

/* Longest reply line taken, end of line included. */
constexpr size_t kServiceReplyMax = 32;

}  // namespace vyra::vdev

#endif

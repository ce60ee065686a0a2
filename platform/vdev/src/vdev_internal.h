/* Test seams of the virtual-device layer (hidden). */
#ifndef VYRA_VDEV_INTERNAL_H
#define VYRA_VDEV_INTERNAL_H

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

}  // namespace vyra::vdev

#endif

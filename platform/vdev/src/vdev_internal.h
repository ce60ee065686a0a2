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

/* ---- The service's side of the same lines ---- */

/* The system service's socket, used when neither VYRA_VDEV_SOCKET nor a per-user socket is
 * there; its directory is root-owned 0755. */
constexpr char kSystemSocketDir[] = "/run/Corvalink";
constexpr char kSystemSocketPath[] = "/run/Corvalink/vdev.sock";
/* Reads the system service's socket below root instead of "/" (the per-user path keeps its own
 * environment); empty gives the system back. */
void SetSystemRootForTest(const std::string &root);

/* Longest request line the service takes, end of line included, and longest name in it. */
constexpr size_t kServiceRequestMax = 4096;
constexpr size_t kServiceNameMax = 1024;

/* The three requests, numbered as the service's clients have always numbered them. */
enum ServiceOperation : uint32_t {
    kSetVisibility = 1,
    kCreateVirtualDisplay = 2,
    kDestroyVirtualDisplay = 3,
};

struct ServiceRequest {
    ServiceOperation operation = kSetVisibility;
    int32_t visible = 0;  /* SetVisibility: non-zero shows */
    std::string name;     /* CreateVirtualDisplay's name; DestroyVirtualDisplay's, ignored */
};

/* One request line without its end of line: "VDEV1 SetVisibility <int32>",
 * "VDEV1 CreateVirtualDisplay <name>" or "VDEV1 DestroyVirtualDisplay[ <name>]", the name
 * 1..kServiceNameMax bytes of valid UTF-8 without control characters. False for anything else. */
bool ParseServiceRequest(const char *line, size_t len, ServiceRequest *out);

/* The reply line of a result, "VDEV1 <result>\n". */
std::string ServiceReplyLine(int32_t result);

}  // namespace vyra::vdev

#endif

// Helpers of the library's interface functions.
#ifndef VLINK_EXPORTS_INTERNAL_H
#define VLINK_EXPORTS_INTERNAL_H

#include <cstdint>
#include <string>

// "Node[<engine node id>]PresentParam".
std::string VlinkContainerName(uint32_t nodeId);
// The image number the engine stored for its node: 0, or 1 with the log line.
int VlinkGetImgNoFromNodeId(uint32_t nodeId, uint32_t &imgNo);
// True in the ODM builds (system kinds 8 and 9).
bool VlinkIsOdmBuild();

#endif

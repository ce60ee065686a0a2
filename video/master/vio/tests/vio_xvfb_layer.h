// The OS video layer's side of the share-road test, kept apart from the logic's headers (the
// layer's records and the north interface's share names).
#ifndef VIDEO_VIO_XVFB_LAYER_H
#define VIDEO_VIO_XVFB_LAYER_H

#include <cstdint>
#include <vector>

namespace vio_xvfb {

// Loads the built capture graph library and starts the layer as a master: null on success, else
// the step that failed.
const char *StartLayer();
void StopLayer();
// The layer's node of an OS input or output number; ~0u when there is none.
unsigned NodeOfVi(uint32_t osPort);
unsigned NodeOfVo(uint32_t osPort);
// The node's sources as (node, sub-picture) pairs, and whether it is open.
std::vector<std::pair<unsigned, unsigned>> Parents(unsigned node);
bool NodeOpen(unsigned node);

}  // namespace vio_xvfb

#endif

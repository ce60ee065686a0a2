// Output nodes: the encoder input's image format and record, encoder creation and update, the
// output ports' work types, and the default image of an output.
#ifndef OSV_VO_NODE_H
#define OSV_VO_NODE_H

#include <cstdint>

#include "vlink_records.h"

// The encoder input format of an output node: 0 with the format, else 1.
int VlinkGetNodeEncNodeFormat(unsigned node, uint32_t layerType, unsigned voPort, uint32_t *format);
// Fills an encoder record from the node's output port: 0, else 1 or the lookup's code.
int VyraVideoSetEncParam(uint32_t layerType, unsigned node, tagVyraVideoVEncParam *record);
int VyraVideoCreateEncNode(unsigned node);
int VyraVideoUpdateEncNode(unsigned node);
// Creates the virtual-camera node: 0 (an open node too), else 1 or the lookup's or library's code.
int VyraVideoCreateVirCamNode(unsigned node);
// Output channels: attr's first word is the output port. At most 40 sub-pictures are passed; the
// node's picture description is written only after the library accepted the node.
int VyraVideoCreateVoChnNode(unsigned node, const uint32_t *attr);
int VyraVideoUpdateVoChnNode(unsigned node, const uint32_t *attr);
// The plain output node (layer type 21) has no node in the graph library: its creation fails there.
int VyraVideoCreateOutputNode(unsigned node);
// The work type of an output port: 0 with it, 1 for port 7, ports above 57 or a null output.
int OsvGetVoWorkTypeByVoPort(unsigned voPort, uint32_t *workType);
int VyraVideoVoSetDefaultImageInAdapt(unsigned videoPort, unsigned reserved, const char *imagePath);

#endif

// Run control of the render graph: the library's start-up and trace hooks, and creation, update,
// binding, unbinding and destruction of the graph nodes that stand for the layer's nodes, each
// dispatched through the library's function table of the node's graph type; and the run-time
// services forwarded to the library (frames, snapshots, camera on/off, dumps).
#ifndef OSV_RUN_CTRL_H
#define OSV_RUN_CTRL_H

#include <cstdint>

#define OSV_GRAPH_TYPE_NONE 31u // a layer type without a graph type
#define OSV_DEC_NODE_BASE 27u   // the library numbers its decoders from this layer node up
#define OSV_SNAPSHOT_REQ_WORDS 14u
#define OSV_MSG_BG_READY 0x2073u // to the main control: the background pictures are loaded

// The graph type the library's tables are keyed by, for a layer node type.
uint32_t OsvConvertNodeType(uint32_t layerType);

int VideoVlinkInit();
void VlinkRegisterOSVLinkTraceCallBack();
int VlinkDebugSetTraceLevel(uint32_t level);
int VlinkCreateNode(unsigned node, void *param);
int VlinkUpdateNode(unsigned node, void *param);
int VlinkDestroyNode(unsigned node);
int VlinkBindNode(unsigned child, unsigned parent);
int VlinkUnBindNode(unsigned child, unsigned parent);
int OSV_DumpNode(unsigned videoPort, uint32_t layerNodeType, char *buffer, unsigned length);
// request: the layer's snapshot record of 14 words; word 5 is cleared when the library fails.
int OSV_Snapshot(unsigned viPort, uint32_t *request, unsigned number);
int VlinkChangeCameraStatus(unsigned viPort, unsigned enableOpen);
// The library owns and frees the frame from this call on, whatever the result.
int VlinkReleaseEncFrame(void *frame);
int VlinkReceiveDecFrame(unsigned node, unsigned imgNo, void *frame);
int VlinkSetDecAntiJitterSwitch(unsigned decoder, unsigned status);
// An encoder's error to the encoder node behind the output port.
int VlinkReportEncError(unsigned encPort, int error);

// Called by the library when its background resources are loaded: tells the main control.
void NotifyMainControlIsBgReadyCb();
// The library's three output callbacks.
void OSV_VLinkTracePrint(int logType, char *text);
void OSV_VLinkLogOut(int logType, char *text);
void OSV_VLinkDebugOut(int level, char *text);

#endif

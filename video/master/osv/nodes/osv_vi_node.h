// Input nodes: the lookups the node builders share, the picture description recorded in a
// node's property record, the notifications the desktop capture node sends from the library's
// capture thread, and the application-sharing, filter-window and overlay requests forwarded to
// the graph library.
#ifndef OSV_VI_NODE_H
#define OSV_VI_NODE_H

#include <cstdint>
#include <vector>

#include "vlink_records.h"
#include "vyra_video_os_config.h"

struct VyraVideoOverlayHeader;

// The input port of a node, its new record and its input table row: 0, else 1 or the lookup's
// code. The record pointer is valid under the configuration lock only.
int VyraVideoGetViNodeParam(unsigned node, unsigned *viPort, tagOS_S_VI_PARAM **viParam, const uint32_t **viTable);
// The node's number within its kind, by its layer type.
int VyraVideoGetInputPortByNode(unsigned node, unsigned *port);
// Records the input's picture description in the node's property record.
int VyraVideoReFreshViNodeParam(unsigned node, const tagOS_S_VI_PARAM *viParam, const uint32_t *viTable);

// Creates the desktop capture node of a cast input (its layer type becomes 9 first): 0, else the
// failing step's code; 1 when only the picture description could not be recorded (the graph node
// stays created).
int VyraVideoCreateCastIn(unsigned node);

// Creators of the other input kinds: 0, else the failing step's code (1 when only the picture
// description could not be recorded). Data-aux, application-window and outside inputs become
// layer types 4, 5 and 1 first; outside and virtual inputs have no node in the graph library.
int VyraVideoCreateCameraNode(unsigned node);
int VyraVideoCreateTestNode(unsigned node);
int VyraVideoCreateDecNode(unsigned node);
int VyraVideoCreateDataAuxInNode(unsigned node);
int VyraVideoCreateScreenInNode(unsigned node);
int VyraVideoCreateExternInNode(unsigned node);
int VyraVideoCreateVirtualInNode(unsigned node);
// A camera's update carries only the mirror flag; a decoder's its picture without colour words.
int VyraVideoUpdateCameraNode(unsigned node);
int VyraVideoUpdateDecNode(unsigned node);

// Called by the desktop capture node: one task message to the main control each.
void VyraVideoViCaptureStatusNotify(unsigned port, unsigned status);
void VyraVideoViMotionNotify(unsigned port, unsigned status);
void VyraVideoViCaptureContentNotify(unsigned port, unsigned type);

int VyraVideoGetQueHandleFromDataAuxInAdapt(unsigned node, unsigned *queHandle);
int VyraVideoViFreezeAppShareNodeInAdapt(unsigned node, bool freeze, std::vector<VyraVideoDefreezeStrategy> &strategies);
int VyraVideoViAddFilterWindowInAdapt(unsigned imgNo, unsigned count, unsigned *windows);
int VyraVideoViDeleteFilterWindowInAdapt(unsigned imgNo, unsigned count, unsigned *windows);
int VyraVideoSetAnnotationStatusAppShareNodeInAdapt(unsigned node, int status, bool enable);
int VyraVideoReFreshAppShareNodeParamInAdapt(unsigned node, tagVyraVideoAppPositionParam position);
// overlayType 0..5 (5 the banner), converted to the library's kinds; above 5 refused.
int VyraVideoOverlayParamCreateInNode(unsigned node, unsigned channelId, unsigned *queId, unsigned overlayType);
int VyraVideoOverlayParamDestroyInNode(unsigned channelId);
int VyraVideoOverlayParamEnableInNode(unsigned channelId, bool enable);
int VyraVideoOverlayParamUpdateInNode(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                      unsigned char *data);

#endif

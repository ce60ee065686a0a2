// Inside the device description: the records the loaders fill and the queries read, the
// file loader, and the seams of the tests.
#ifndef VIDEO_DEVICE_INFO_INTERNAL_H
#define VIDEO_DEVICE_INFO_INTERNAL_H

#include <tinyxml2.h>

#include "vyra_video_device_info.h"

VideoTermInfo &DeviceTermInfo();
int LoadVideoXmlFile(const char *fileName, tinyxml2::XMLDocument &doc);
// Loads a video XML file by path: a root with at least one child element, or 1 with the
// failure logged. The LED capability file words its open failure and success lines its own way.
int LoadVideoXmlPath(const char *path, tinyxml2::XMLDocument &doc, bool ledFile);
int ParseTerminalInfoCfg(VideoTermInfo &info);
int ParseViPortInfo(VideoChipPortInfo &info);
int ParseVoPortInfo(VideoChipPortInfo &info);
void ParseViPortExtraItem(const tinyxml2::XMLElement *item, VideoViPortInfo &entry);

// Parses a terminal file or a chip file already in memory (the fuzz targets read them so).
int ParseTerminalInfoDoc(const tinyxml2::XMLDocument &doc, VideoTermInfo &info);
int ParseViPortDoc(const tinyxml2::XMLDocument &doc, VideoChipPortInfo &info);
int ParseVoPortDoc(const tinyxml2::XMLDocument &doc, VideoChipPortInfo &info);

// Zeroes the terminal and chip records, the switches and the variant flags.
void ResetDeviceRecords();

// ---- Seams for the tests ---------------------------------------------------------------------
// Forgets the configuration directory, the records and the switches.
void VideoDeviceInfoSeamReset();

#endif

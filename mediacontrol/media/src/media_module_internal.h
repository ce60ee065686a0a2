// Seams of the module loader for the tests (not exported).
#ifndef MEDIA_MODULE_INTERNAL_H
#define MEDIA_MODULE_INTERNAL_H

#include <string>

// Replaces the lookup of the plug-in directory (null: the library's own directory again).
using MediaPluginDirectorySeam = std::string (*)();
void MediaModuleSetPluginDirectorySeamForTest(MediaPluginDirectorySeam seam);

#endif

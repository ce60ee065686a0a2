// Log lines of the RTP channel plug-in: MediaLogger lines naming the function and the source
// unit that writes them.
#ifndef RTP_LOG_H
#define RTP_LOG_H

#include "media_logger.h"

#define RTP_LOG(level, function, unit, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, unit, __LINE__, __VA_ARGS__)

#endif

// The bus handlers of the stream requests.
#ifndef MEDIA_SERVER_STREAM_REQUESTS_H
#define MEDIA_SERVER_STREAM_REQUESTS_H

#include <string>

#include "vyra_os_msg.h"

int MediaSrvCreateStreamHandler(TagMsgBlock *msg);
int MediaSrvCreateStreamFromSrcHandler(TagMsgBlock *msg);
int MediaSrvCreateStreamFromDeviceIdHandler(TagMsgBlock *msg);
int MediaSrvCreateForkStreamHandler(TagMsgBlock *msg);
int MediaSrvCreateForkStreamFromStreamIdHandler(TagMsgBlock *msg);
int MediaSrvStreamUpdateSourceHandler(TagMsgBlock *msg);
int MediaSrvStreamUpdateSourceByStreamIdHandler(TagMsgBlock *msg);
int MediaSrvStreamStartHandler(TagMsgBlock *msg);
int MediaSrvStreamStopHandler(TagMsgBlock *msg);
int MediaSuspendStreamHandler(TagMsgBlock *msg);
int MediaSrvFreeStreamHandler(TagMsgBlock *msg);
int MediaSrvStartStreamPreviewHandler(TagMsgBlock *msg);
int MediaSrvStopStreamPreviewHandler(TagMsgBlock *msg);
int MediaSrvStartStreamsDisplayHandler(TagMsgBlock *msg);
int MediaSrvStopStreamsDisplayHandler(TagMsgBlock *msg);
int MediaSrvNotifyViewChangeHandler(TagMsgBlock *msg);
int MediaSrvStreamSetParamHandler(TagMsgBlock *msg);
int MediaSrvStreamGetParamHandler(TagMsgBlock *msg);
int MediaSrvStreamGetParametersHandler(TagMsgBlock *msg);
int MediaSrvStreamCtrlHandler(TagMsgBlock *msg);
int MediaSrvStreamGetStateHandler(TagMsgBlock *msg);
int MediaSrvStreamGetTypeHandler(TagMsgBlock *msg);
int MediaSrvGetStreamDevTypeHandler(TagMsgBlock *msg);
int MediaSrvSetCryptoParamHandler(TagMsgBlock *msg);

// History texts of the stream requests: the params text of a catalogue row (at most 127
// characters) and the detail texts of three requests (at most 6143 characters).
std::string MediaSrvStreamParamsText(const TagMsgBlock *msg);
std::string MediaSrvSetParamDetail(const TagMsgBlock *msg);
std::string MediaSrvStreamCtrlDetail(const TagMsgBlock *msg);
std::string MediaSrvStartPreviewDetail(const TagMsgBlock *msg);
// False for a request the history leaves out (a mouse-decoder parameter text).
bool MediaSrvStreamRecorded(const TagMsgBlock *msg);

#endif

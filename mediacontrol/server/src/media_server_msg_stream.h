// The bus handlers of the stream requests.
#ifndef MEDIA_SERVER_MSG_STREAM_H
#define MEDIA_SERVER_MSG_STREAM_H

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

#endif

/*
 * Functions of other engine modules that the stream open, close and pump tasks call: the
 * conference channels and codec set-up of the engine manager, the output port state, and the
 * start synchronisation and task record of the engine service control task.
 */
#ifndef IAE_STREAM_EXTERN_H
#define IAE_STREAM_EXTERN_H

#include <cstdint>

#include "audio_device.h"
#include "audm_conf.h"
#include "auds_ctrltask.h"

/* The conference module's send and receive channel directions. */
#define IAE_CONF_DIRECT_SEND AUD_CONF_DIRECT_SEND
#define IAE_CONF_DIRECT_RCV AUD_CONF_DIRECT_RCV

#endif

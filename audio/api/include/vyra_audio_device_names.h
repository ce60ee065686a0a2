/*
 * Names of the audio engine's devices that the media-control device plug-ins look for by exact
 * text: the engine must name these devices exactly so, or the features bound to them stay inert.
 */
#ifndef VYRA_AUDIO_DEVICE_NAMES_H
#define VYRA_AUDIO_DEVICE_NAMES_H

/* The product's virtual microphones (the remapped capture of the projection). */
#define VYRA_AUDIO_DEV_VIRTUAL_MIC "VyraByom"
#define VYRA_AUDIO_DEV_VIRTUAL_MIC_PRODUCT "Corvalink"
/* The speakerphone, never muted with the other microphones. */
#define VYRA_AUDIO_DEV_SPEAKERPHONE "Sonelle"
/* The analogue line input and the automatic microphone of the local loop. */
#define VYRA_AUDIO_DEV_LINE_IN "LINE IN"
#define VYRA_AUDIO_DEV_AUTOMIC "AUTOMIC"
/* The wireless-audio input. */
#define VYRA_AUDIO_DEV_WIRELESS "WIRELESS"
/* The audio inputs of the two Type-C capture ports. */
#define VYRA_AUDIO_DEV_TYPE_C "Type-C"
#define VYRA_AUDIO_DEV_TYPE_C_2 "Type-C 2"

#endif /* VYRA_AUDIO_DEVICE_NAMES_H */

// The binding of the audio client: audio events handed to the server task and routed to the
// microphone manager, the speaker manager or the audio encoder.
#ifndef MEDIA_AUDIO_SERVER_H
#define MEDIA_AUDIO_SERVER_H

#include <cstdint>
#include <vector>

// The audio events subscribed, in subscription order.
const std::vector<uint32_t> &MediaAudioEventIds();
// The audio client's event function: returns once the server task has handled the event (or
// the hand-over gave up).
void AudioCallBack(uint32_t eventId, uint32_t userData, void *data);
// Runs the handler of one event; on the server task.
void OnAudioCallBack(uint32_t eventId, uint32_t userData, void *data);

// The audio client's subscription call that SubscribeAudioEvent makes (null: the client's own).
using MediaAudioSubscribeFn = uint32_t (*)(uint32_t eventId, uint8_t subscribe,
                                           void (*callback)(uint32_t, uint32_t, void *), uint32_t userData);
void MediaAudioSetSubscribeForTest(MediaAudioSubscribeFn subscribe);

#endif

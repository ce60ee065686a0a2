/* The seed of the sound seal's pattern generator. The embedder and whatever looks for the seal in
   the audio later must use the same value: changing it makes every seal already played
   unreadable. */
#ifndef SOUNDSEAL_SEED_H
#define SOUNDSEAL_SEED_H

#include <stdint.h>

#define SOUNDSEAL_MARK_SEED ((uint32_t)0x5EA1C0DEu)

#endif

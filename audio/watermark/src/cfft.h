// The transform pair that the host registers once for the whole process.
#ifndef SOUNDSEAL_CFFT_H
#define SOUNDSEAL_CFFT_H

#include "soundseal.h"

namespace AWM {

// All four words null until the first registration.
const FftMethods &RegisteredFft();

}  // namespace AWM

#endif

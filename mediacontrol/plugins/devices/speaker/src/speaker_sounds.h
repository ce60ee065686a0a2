// The built-in prompt sounds: compound id and file name in the sound folder of the
// configuration directory. The build makes the files from this table too.
#ifndef SPEAKER_SOUNDS_H
#define SPEAKER_SOUNDS_H

#include <cstdint>

namespace speaker_sounds {

struct BuiltIn {
    uint32_t id;
    const char *file;
};

constexpr BuiltIn kBuiltIns[] = {
    {1, "aitalk.wav"},       {2, "button.wav"},  {3, "capture_hint.wav"}, {4, "dial.wav"},
    {5, "dtmf.wav"},         {6, "finish.wav"},  {7, "home.wav"},         {8, "info.wav"},
    {9, "manager.wav"},      {10, "music.wav"},  {11, "mute.wav"},        {12, "notify_info.wav"},
    {13, "notify_warn.wav"}, {14, "reboot.wav"}, {15, "ring.wav"},        {16, "ring1.wav"},
    {17, "ring2.wav"},       {18, "ring3.wav"},  {19, "ring4.wav"},       {20, "ring5.wav"},
    {21, "snap.wav"},        {22, "start.wav"},  {23, "test.wav"},        {24, "volume.wav"},
    {25, "warn.wav"},        {26, "hold.wav"},   {27, "sintone.wav"},
};
constexpr uint32_t kBuiltInCount = sizeof kBuiltIns / sizeof kBuiltIns[0];
static_assert(kBuiltInCount == 27, "27 built-in sounds");

// Below the configuration directory.
constexpr const char kSoundFolder[] = "audio/raw/";

} // namespace speaker_sounds

#endif

// The stand-in graph library and an initialised layer for test sources that include the
// input/output logic's records (which cannot meet the library's record header in one source).
#ifndef OSV_FAKE_VLINK_CALLS_H
#define OSV_FAKE_VLINK_CALLS_H

#include <cstdint>
#include <string>

namespace osv_test {

// What a test of the layer on the stand-in library starts and ends with (osv_fake_vlink_test.h).
void FakeLayerUp();
void FakeLayerDown();
// Every library call since the last reset, in order, separated by spaces.
std::string FakeCallOrder();
void FakeReset();
uint64_t FakeArg(const char *name, unsigned idx);
void FakeScript(const char *name, int result);
// The crop rectangle the library reports: left, top, right, bottom and the mode word.
void FakeSetCropRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, int32_t mode);

} // namespace osv_test

#endif

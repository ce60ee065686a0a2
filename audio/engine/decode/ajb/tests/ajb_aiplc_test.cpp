/*
 * The adaptive buffer's binding to the outside concealment library, against a stand-in that
 * exports its five entry points (found through LD_LIBRARY_PATH): the instance lives in the
 * first block, type 2 runs while it exists, its refusal to conceal falls back to the decoder,
 * and destroying the block that holds it ends it for every buffer.
 */
#include <dlfcn.h>

#include "ajb_test_rig.h"

namespace {

using namespace ajb_rig;

int Calls(int which)
{
    void *lib = dlopen("libvyra_audiocore_aiplc.so", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) {
        return -1;
    }
    auto fn = reinterpret_cast<int (*)(int)>(dlsym(lib, "TestAiplcCalls"));
    const int n = fn != nullptr ? fn(which) : -1;
    dlclose(lib);
    return n;
}

TEST(AjbAiPlc, TheInstanceLivesInTheFirstBlockAndEndsWithIt)
{
    const uint32_t full = JBX_JB_GetMemorySize();
    EXPECT_EQ(full, sizeof(JbxJbBlock) + JBX_JB_AIPLC_INSTANCE_SIZE);
    auto *owner = new Rig(1, 40);
    void *instance = nullptr;
    ASSERT_EQ(JBX_JB_GetAiPlcInstance(&instance), 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance, owner->memory.get() + sizeof(JbxJbBlock));
    EXPECT_EQ(Calls(0), 1);
    EXPECT_EQ(Calls(4), 1);
    /* A second buffer needs the instance's area less. */
    EXPECT_EQ(JBX_JB_GetMemorySize(), full - JBX_JB_AIPLC_INSTANCE_SIZE);
    Rig second(1, 40);
    EXPECT_EQ(Calls(0), 1);

    /* Type 2 initialises the instance once and runs. */
    second.init.ulPlcType = 2;
    ASSERT_EQ(JBX_JB_Init(second.jb, &second.init, 8000, 0, 1), 0);
    EXPECT_EQ(second.init.ulPlcType, 2u);
    uint32_t type = 0;
    uint32_t active = 0;
    EXPECT_EQ(JBX_JB_GetPlcType(second.jb, &type), 0);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(JBX_JB_GetAiPlcActive(&active), 0);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(Calls(1), 1);

    /* A lost packet: the library is asked and refuses, the decoder conceals. */
    std::vector<std::vector<int16_t>> out;
    uint16_t seq = 1;
    for (int read = 0; read < 60; ++read) {
        if (read % 2 == 0) {
            if (seq != 12) {
                ASSERT_EQ(second.Add(seq), 0);
            }
            ++seq;
        }
        EXPECT_EQ(second.Read(&out), 0);
    }
    EXPECT_GT(Calls(2), 0);
    size_t concealed = 0;
    for (int16_t s : out[0]) {
        concealed += s == kConcealed;
    }
    EXPECT_EQ(concealed, 160u);

    /* The owner goes: AI ends for all buffers, blocks need the area again. */
    delete owner;
    EXPECT_EQ(Calls(3), 1);
    EXPECT_EQ(JBX_JB_GetAiPlcInstance(&instance), 0);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(JBX_JB_GetAiPlcActive(&active), 0);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(JBX_JB_GetMemorySize(), full);
    second.init.ulPlcType = 2;
    ASSERT_EQ(JBX_JB_Init(second.jb, &second.init, 8000, 0, 1), 0);
    EXPECT_EQ(second.init.ulPlcType, 0u);
    EXPECT_EQ(g_badFrees, 0);
}

}  // namespace

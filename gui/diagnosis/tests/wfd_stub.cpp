// Stand-ins for the Wi-Fi display support library: answering true, answering false, or without
// the function.
#ifndef WFD_STUB_nosym
extern "C" __attribute__((visibility("default"))) bool IsMiracastSupportedByWlan(void)
{
#ifdef WFD_STUB_true
    return true;
#else
    return false;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse(void)
{
    return 0;
}
#endif

#include "builder_link.h"

int VlinkBuilderBindVo(uint32_t srcImgNo, uint32_t childImgNo)
{
    (void)srcImgNo;
    (void)childImgNo;
    return kVlinkNoBuilder;
}

int VlinkBuilderUnBindVo(uint32_t srcImgNo, uint32_t childImgNo)
{
    (void)srcImgNo;
    (void)childImgNo;
    return kVlinkNoBuilder;
}

int VlinkBuilderUpdateVoParam(uint32_t srcImgNo, uint32_t childImgNo, OS_E_MPP_DEV_TYPE childKind, void *compParam)
{
    (void)srcImgNo;
    (void)childImgNo;
    (void)childKind;
    (void)compParam;
    return kVlinkNoBuilder;
}

void VlinkBuilderDelete(uint32_t srcImgNo)
{
    (void)srcImgNo;
}

void VlinkBuilderPrintLinks() {}

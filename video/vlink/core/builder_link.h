// What the node function tables ask of the link builders: one builder per source image number,
// which links the source to its consumers (with an image-process node where needed), starts and
// stops them, and re-adapts a link when a consumer's parameters change (vyra_video_vlink_builder.h).
// A source of a kind without a builder, or no source at all, has none: binds and unbinds are then
// refused.
#ifndef VLINK_BUILDER_LINK_H
#define VLINK_BUILDER_LINK_H

#include <cstdint>

#include "vlink_records.h"

// The answer of a builder operation when the source has no builder.
constexpr int kVlinkNoBuilder = -1;

// Links the consumer childImgNo behind the source srcImgNo (making the source's builder when it
// has none): 0, the builder's failure, or kVlinkNoBuilder.
int VlinkBuilderBindVo(uint32_t srcImgNo, uint32_t childImgNo);
int VlinkBuilderUnBindVo(uint32_t srcImgNo, uint32_t childImgNo);
// Re-adapts the link from the source srcImgNo to the consumer childImgNo of kind childKind to the
// consumer's new parameter block, through the source's builder if it has one (none is made):
// 0, the builder's failure, or kVlinkNoBuilder.
int VlinkBuilderUpdateVoParam(uint32_t srcImgNo, uint32_t childImgNo, OS_E_MPP_DEV_TYPE childKind, void *compParam);
// Forgets the builder of a source that is being destroyed.
void VlinkBuilderDelete(uint32_t srcImgNo);
// Logs every builder's links.
void VlinkBuilderPrintLinks();

#endif

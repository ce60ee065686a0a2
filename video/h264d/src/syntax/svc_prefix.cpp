// The SVC prefix NAL unit (type 14) that some encoders put before base-layer slices. Only a
// prefix that describes the base layer itself is accepted; its idr_flag is all that matters
// later.
#include "syntax/h264d_nal.h"

namespace h264d {

// Decodes a type 14 prefix NAL unit into NalFields. DecodeSvcNalHeaders is the entry: it checks
// the first byte and the extension flag, has DecodeSvcPrefixHeaderExtension unpack the next three
// bytes, then points the Bitstream behind these four bytes for DecodeSvcPrefixNalunitRbsp. The
// extension's fields are stored before they are judged, so a refused prefix still leaves its
// values in NalFields.
uint32_t DecodeSvcPrefixHeaderExtension(const LogSink &log, NalFields *common, const uint8_t ext[3])
{
    common->idrFlag = (ext[0] >> 6) & 1;
    common->priorityId = ext[0] & 0x3F;
    common->noInterLayerPredFlag = (ext[1] >> 7) & 1;
    common->dependencyId = (ext[1] >> 4) & 7;
    common->qualityId = ext[1] & 0x0F;
    // An IDR prefix gets temporal layer 0 whatever its bits say.
    common->temporalId = common->idrFlag ? 0 : (ext[2] >> 5) & 7;
    common->useRefBasePicFlag = (ext[2] >> 4) & 1;
    common->discardableFlag = (ext[2] >> 3) & 1;
    common->outputFlag = (ext[2] >> 2) & 1;
    common->reservedThree2bits = ext[2] & 3;

    // The first failing test picks the message, so one refusal is logged even if several fields
    // are wrong.
    const char *refusal = nullptr;
    if (common->noInterLayerPredFlag != 1) {
        refusal = "DecodeSvcPrefixHeaderExtension : no_inter_layer_pred_flag is 0!\n";
    } else if (common->dependencyId != 0) {
        refusal = "DecodeSvcPrefixHeaderExtension : dependency_id is not 0!\n";
    } else if (common->qualityId != 0) {
        refusal = "DecodeSvcPrefixHeaderExtension : quality_id is not 0!\n";
    } else if (common->useRefBasePicFlag != 0) {
        refusal = "DecodeSvcPrefixHeaderExtension : use_ref_base_pic_flag is not 0!\n";
    }
    if (refusal != nullptr) {
        log.logFxn(log.userData, 0, refusal);
        return IQV264D_ERR_NAL;
    }
    return IQV264D_OK;
}

uint32_t DecodeSvcPrefixNalunitRbsp(const LogSink &log, NalFields *common, Bitstream *bs)
{
    uint32_t bit = 0;
    // The two flags are present only for a reference NAL unit; with nalRefIdc at 0 reading goes
    // straight to the extension data test.
    if (common->nalRefIdc != 0) {
        BsRead1Bits(bs, &bit);
        common->storeRefBasePicFlag = static_cast<int32_t>(bit);
        if (bit == 1) {
            log.logFxn(log.userData, 0, "DecodeSvcPrefixNalunitRbsp : store_ref_base_pic_flag is 1!\n");
            return IQV264D_OK;
        }
        BsRead1Bits(bs, &bit);
        common->additionalPrefixNalUnitExtensionFlag = static_cast<int32_t>(bit);
        if (bit == 0) {
            return IQV264D_OK;
        }
    }
    if (MoreRbspData(bs)) {
        BsRead1Bits(bs, &bit);
        common->additionalPrefixNalUnitExtensionDataFlag = static_cast<int32_t>(bit);
    }
    DecodeRbspTrailingBits(bs);
    return IQV264D_OK;
}

uint32_t DecodeSvcNalHeaders(const LogSink &log, NalFields *common, Bitstream *bs, uint8_t *nal,
                             int32_t length)
{
    // One NAL header byte and three extension bytes are indexed below. A length of exactly 4
    // passes and leaves an empty payload.
    if (length < 4) {
        return IQV264D_ERR_NAL;
    }
    common->forbiddenZeroBit = (nal[0] >> 7) & 1;
    common->nalRefIdc = (nal[0] >> 5) & 3;
    // Must come before the next assignment, which overwrites the old type.
    common->prevNalUnitType = common->nalUnitType;
    common->nalUnitType = nal[0] & 0x1F;
    if (common->nalUnitType != 14) {
        log.logFxn(log.userData, 0, "DecodeSvcNalHeaders : svc nal_unit_type is not 14!\n");
        return IQV264D_ERR_NAL;
    }
    common->svcExtensionFlag = (nal[1] >> 7) & 1;
    if (common->svcExtensionFlag != 1) {
        log.logFxn(log.userData, 0, "DecodeSvcNalHeaders : svcExtensionFlag is not 1!\n");
        return IQV264D_ERR_NAL;
    }
    // The top bit of nal[1] is the extension flag tested above; the callee reads the six bits for
    // priority and the IDR flag below it.
    const uint32_t status = DecodeSvcPrefixHeaderExtension(log, common, nal + 1);
    if (status != IQV264D_OK) {
        return status;
    }
    BsInit(bs, nal + 4, length - 4);
    // The result is not needed, as each path through that function returns IQV264D_OK.
    DecodeSvcPrefixNalunitRbsp(log, common, bs);
    return IQV264D_OK;
}

}  // namespace h264d

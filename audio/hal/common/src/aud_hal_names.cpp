// The twelve name tables of the audio enumerations: each row's text at its value; rows
// written as nullptr have no name and never match. The last row of each is its _BUTT value.
#include "aud_hal_names.h"

#include <cstring>

namespace {

// Scans the rows from 0 up and answers the index of the first one whose text equals the name
// exactly, case included. N is deduced from the table argument, so both the end of the scan and
// the answer for a miss follow the declared row count.
template <size_t N>
uint32_t NameToEnum(const char *const (&table)[N], const char *name)
{
    if (name != nullptr) {
        for (size_t i = 0; i < N; ++i) {
            // The null test has to come first, since strcmp must not be given an unnamed row. In
            // kPortTypeNames the search for "AUDIO_PORT_AO_UAC" steps over the empty row 13 and
            // ends at 15.
            if (table[i] != nullptr && strcmp(table[i], name) == 0) {
                return static_cast<uint32_t>(i);
            }
        }
    }
    // A null name and an unmatched one both end here with the last row's index, which is also what
    // the _BUTT text itself gets, so the caller can't tell the three apart. With the 28 port
    // types, null, "HDMI" and "AUDIO_PORT_BUTT" each give 27.
    return static_cast<uint32_t>(N - 1);
}

// Values come from callers' signed enumerations: negative ones are refused like those past the end.
template <size_t N>
const char *EnumToName(const char *const (&table)[N], int32_t value)
{
    // The cast is reached only by values of 0 and up. N itself is refused because the rows end at
    // N - 1: of the 28 port types, 27 still gives the _BUTT text and 28 gives kAudUnknowName.
    if (value < 0 || static_cast<size_t>(value) >= N) {
        return kAudUnknowName;
    }
    // An unnamed row hands its nullptr on, so a value within the table can give null while one
    // outside it gives kAudUnknowName. The texts are string literals that live as long as the
    // library is loaded; the caller must not free them.
    return table[value];
}

// A row's position alone gives its value; the compiler does not check the numbers beside the rows.
// The nullptr at 13 keeps that place: without it TYPEC3 and the rows after it would each move down
// by one. Inputs and outputs are mixed, with AI at 0 to 8 and 14 and AO at 9 to 12 and 15, so a
// single range of values does not tell the direction.
const char *const kPortTypeNames[28] = {
    "AUDIO_PORT_AI_HDAI", /* 0 */
    "AUDIO_PORT_AI_LINEIN", /* 1 */
    "AUDIO_PORT_AI_HDMI1", /* 2 */
    "AUDIO_PORT_AI_HDMI2", /* 3 */
    "AUDIO_PORT_AI_HDMI3", /* 4 */
    "AUDIO_PORT_AI_HDMI4", /* 5 */
    "AUDIO_PORT_AI_MAIN", /* 6 */
    "AUDIO_PORT_AI_TYPEC", /* 7 */
    "AUDIO_PORT_AI_UAC", /* 8 */
    "AUDIO_PORT_AO_LINEOUT", /* 9 */
    "AUDIO_PORT_AO_HDMI1", /* 10 */
    "AUDIO_PORT_AO_HDMI2", /* 11 */
    "AUDIO_PORT_AO_HDMI3", /* 12 */
    nullptr, /* 13 */
    "AUDIO_PORT_AI_TYPEC3", /* 14 */
    "AUDIO_PORT_AO_UAC", /* 15 */
    "AUDIO_PORT_USB_MIC", /* 16 */
    "AUDIO_PORT_USB_SPK", /* 17 */
    "AUDIO_PORT_UAC_PCM", /* 18 */
    "AUDIO_PORT_UAC_OPS", /* 19 */
    "AUDIO_PORT_SHARE", /* 20 */
    "AUDIO_PORT_BYOM", /* 21 */
    "AUDIO_PORT_SOFT_MIC", /* 22 */
    "AUDIO_PORT_SOFT_SPK", /* 23 */
    "AUDIO_PORT_SHARE_KEY", /* 24 */
    "AUDIO_PORT_SOFT_VIRTURE", /* 25 */
    "AUDIO_PORT_ULTRA_MIC", /* 26 */
    "AUDIO_PORT_BUTT", /* 27 */
};

// HDMI_IN_n stands at 3 + n and USB_MICn at 7 + n, so USB_MIC1 is 8 and USB_MIC6 is 13. The last
// text ends in "BUT" with one T and is matched just as it is written here.
const char *const kPcmInNames[24] = {
    "AUDIO_E_PCM_DEV_IIS_IN_1", /* 0 */
    "AUDIO_E_PCM_DEV_IIS_IN_2", /* 1 */
    "AUDIO_E_PCM_DEV_IIS_IN_3", /* 2 */
    "AUDIO_E_PCM_DEV_UAC_IN", /* 3 */
    "AUDIO_E_PCM_DEV_HDMI_IN_1", /* 4 */
    "AUDIO_E_PCM_DEV_HDMI_IN_2", /* 5 */
    "AUDIO_E_PCM_DEV_HDMI_IN_3", /* 6 */
    "AUDIO_E_PCM_DEV_HDMI_IN_4", /* 7 */
    "AUDIO_E_PCM_DEV_USB_MIC1", /* 8 */
    "AUDIO_E_PCM_DEV_USB_MIC2", /* 9 */
    "AUDIO_E_PCM_DEV_USB_MIC3", /* 10 */
    "AUDIO_E_PCM_DEV_USB_MIC4", /* 11 */
    "AUDIO_E_PCM_DEV_USB_MIC5", /* 12 */
    "AUDIO_E_PCM_DEV_USB_MIC6", /* 13 */
    "AUDIO_E_PCM_DEV_DORU_CAST_IN", /* 14 */
    "AUDIO_E_PCM_DEV_OPS_IN", /* 15 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_1", /* 16 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_2", /* 17 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_3", /* 18 */
    "AUDIO_E_PCM_DEV_SHARE", /* 19 */
    "AUDIO_E_PCM_DEV_BYOM_IN", /* 20 */
    "AUDIO_E_PCM_DEV_SOFT_MIC", /* 21 */
    "AUDIO_E_PCM_DEV_ULTRA_MIC", /* 22 */
    "AUDIO_E_PCM_DEV_IN_BUT", /* 23 */
};

// Some rows differ by only a few letters: UAC_OUT is 5 and UVAC_OUT 8, SOFT_OUT is 7 and
// SOFT_SPK_OUT 11. The values are not those of kPcmInNames either: 5 is the UAC output here and
// the second HDMI input there.
const char *const kPcmOutNames[14] = {
    "AUDIO_E_PCM_DEV_IIS_OUT_1", /* 0 */
    "AUDIO_E_PCM_DEV_IIS_OUT_2", /* 1 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_1", /* 2 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_2", /* 3 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_3", /* 4 */
    "AUDIO_E_PCM_DEV_UAC_OUT", /* 5 */
    "AUDIO_E_PCM_DEV_USB_SPK", /* 6 */
    "AUDIO_E_PCM_DEV_SOFT_OUT", /* 7 */
    "AUDIO_E_PCM_DEV_UVAC_OUT", /* 8 */
    "AUDIO_E_PCM_DEV_OPS_OUT", /* 9 */
    "AUDIO_E_PCM_DEV_BYOM_OUT", /* 10 */
    "AUDIO_E_PCM_DEV_SOFT_SPK_OUT", /* 11 */
    "AUDIO_E_PCM_DEV_MAIN_FAKE", /* 12 */
    "AUDIO_E_PCM_DEV_OUT_BUTT", /* 13 */
};

// The long runs follow simple sums, handy for checking an edit: MICn is n - 1, USBn is 23 + n,
// MICARRa_b is 36 + 3a + b, and DECn takes 98 + 2n for L and 99 + 2n for R, so DEC40_R is 179. The
// declared size catches only an extra row, which does not compile; a dropped one moves the later
// rows down and leaves a null at 180. Row 49 is kept empty for the same reason as the gaps in the
// other tables.
const char *const kInputEquipNames[181] = {
    "AUD_INPUT_E_MIC1", /* 0 */
    "AUD_INPUT_E_MIC2", /* 1 */
    "AUD_INPUT_E_MIC3", /* 2 */
    "AUD_INPUT_E_MIC4", /* 3 */
    "AUD_INPUT_E_MIC5", /* 4 */
    "AUD_INPUT_E_MIC6", /* 5 */
    "AUD_INPUT_E_MIC7", /* 6 */
    "AUD_INPUT_E_MIC8", /* 7 */
    "AUD_INPUT_E_MIC9", /* 8 */
    "AUD_INPUT_E_MIC10", /* 9 */
    "AUD_INPUT_E_MIC11", /* 10 */
    "AUD_INPUT_E_MIC12", /* 11 */
    "AUD_INPUT_E_MIC13", /* 12 */
    "AUD_INPUT_E_MIC14", /* 13 */
    "AUD_INPUT_E_MIC15", /* 14 */
    "AUD_INPUT_E_MIC16", /* 15 */
    "AUD_INPUT_E_MIC17", /* 16 */
    "AUD_INPUT_E_MIC18", /* 17 */
    "AUD_INPUT_E_MIC19", /* 18 */
    "AUD_INPUT_E_MIC20", /* 19 */
    "AUD_INPUT_E_MIC21", /* 20 */
    "AUD_INPUT_E_MIC22", /* 21 */
    "AUD_INPUT_E_MIC23", /* 22 */
    "AUD_INPUT_E_MIC24", /* 23 */
    "AUD_INPUT_E_USB1", /* 24 */
    "AUD_INPUT_E_USB2", /* 25 */
    "AUD_INPUT_E_USB3", /* 26 */
    "AUD_INPUT_E_USB4", /* 27 */
    "AUD_INPUT_E_USB5", /* 28 */
    "AUD_INPUT_E_USB6", /* 29 */
    "AUD_INPUT_E_SOFT_MIC_1", /* 30 */
    "AUD_INPUT_E_AUTO_MIC", /* 31 */
    "AUD_INPUT_E_TRS1_L", /* 32 */
    "AUD_INPUT_E_TRS1_R", /* 33 */
    "AUD_INPUT_E_TRS2_L", /* 34 */
    "AUD_INPUT_E_TRS2_R", /* 35 */
    "AUD_INPUT_E_TRS3_L", /* 36 */
    "AUD_INPUT_E_TRS3_R", /* 37 */
    "AUD_INPUT_E_RCA_L", /* 38 */
    "AUD_INPUT_E_RCA_R", /* 39 */
    "AUD_INPUT_E_MICARR1_1", /* 40 */
    "AUD_INPUT_E_MICARR1_2", /* 41 */
    "AUD_INPUT_E_MICARR1_3", /* 42 */
    "AUD_INPUT_E_MICARR2_1", /* 43 */
    "AUD_INPUT_E_MICARR2_2", /* 44 */
    "AUD_INPUT_E_MICARR2_3", /* 45 */
    "AUD_INPUT_E_MICARR3_1", /* 46 */
    "AUD_INPUT_E_MICARR3_2", /* 47 */
    "AUD_INPUT_E_MICARR3_3", /* 48 */
    nullptr, /* 49 */
    "AUD_INPUT_E_HDMI1_L", /* 50 */
    "AUD_INPUT_E_HDMI1_R", /* 51 */
    "AUD_INPUT_E_HDMI2_L", /* 52 */
    "AUD_INPUT_E_HDMI2_R", /* 53 */
    "AUD_INPUT_E_HDMI3_L", /* 54 */
    "AUD_INPUT_E_HDMI3_R", /* 55 */
    "AUD_INPUT_E_HDMI4_L", /* 56 */
    "AUD_INPUT_E_HDMI4_R", /* 57 */
    "AUD_INPUT_E_ANDROID_L", /* 58 */
    "AUD_INPUT_E_ANDROID_R", /* 59 */
    "AUD_INPUT_E_CAST_L", /* 60 */
    "AUD_INPUT_E_CAST_R", /* 61 */
    "AUD_INPUT_E_SCO_L", /* 62 */
    "AUD_INPUT_E_UAC_L", /* 63 */
    "AUD_INPUT_E_UAC_R", /* 64 */
    "AUD_INPUT_E_TYPEC_L", /* 65 */
    "AUD_INPUT_E_TYPEC_R", /* 66 */
    "AUD_INPUT_E_TYPEC2_L", /* 67 */
    "AUD_INPUT_E_TYPEC2_R", /* 68 */
    "AUD_INPUT_E_TYPEC3_L", /* 69 */
    "AUD_INPUT_E_TYPEC3_R", /* 70 */
    "AUD_INPUT_E_OPS_L", /* 71 */
    "AUD_INPUT_E_OPS_R", /* 72 */
    "AUD_INPUT_E_SOFT_L", /* 73 */
    "AUD_INPUT_E_SOFT_R", /* 74 */
    "AUD_INPUT_E_SHARE_L", /* 75 */
    "AUD_INPUT_E_SHARE_R", /* 76 */
    "AUD_INPUT_E_BYOM_L", /* 77 */
    "AUD_INPUT_E_BYOM_R", /* 78 */
    "AUD_INPUT_E_ULTRA_MIC", /* 79 */
    "AUD_INPUT_E_ASR", /* 80 */
    "AUD_INPUT_E_AUX", /* 81 */
    "AUD_INPUT_E_WA_L", /* 82 */
    "AUD_INPUT_E_WA_R", /* 83 */
    "AUD_INPUT_E_WA2_L", /* 84 */
    "AUD_INPUT_E_WA2_R", /* 85 */
    "AUD_INPUT_E_RCV_L", /* 86 */
    "AUD_INPUT_E_RCV_C", /* 87 */
    "AUD_INPUT_E_RCV_R", /* 88 */
    "AUD_INPUT_E_LOOP_L", /* 89 */
    "AUD_INPUT_E_LOOP_C", /* 90 */
    "AUD_INPUT_E_LOOP_R", /* 91 */
    "AUD_INPUT_E_LOCALIN_L", /* 92 */
    "AUD_INPUT_E_LOCALIN_C", /* 93 */
    "AUD_INPUT_E_LOCALIN_R", /* 94 */
    "AUD_INPUT_E_MIN_LTN", /* 95 */
    "AUD_INPUT_E_MOUT_LTN", /* 96 */
    "AUD_INPUT_E_TTS", /* 97 */
    "AUD_INPUT_E_PCM", /* 98 */
    "AUD_INPUT_E_COMPOUND", /* 99 */
    "AUD_INPUT_E_DEC01_L", /* 100 */
    "AUD_INPUT_E_DEC01_R", /* 101 */
    "AUD_INPUT_E_DEC02_L", /* 102 */
    "AUD_INPUT_E_DEC02_R", /* 103 */
    "AUD_INPUT_E_DEC03_L", /* 104 */
    "AUD_INPUT_E_DEC03_R", /* 105 */
    "AUD_INPUT_E_DEC04_L", /* 106 */
    "AUD_INPUT_E_DEC04_R", /* 107 */
    "AUD_INPUT_E_DEC05_L", /* 108 */
    "AUD_INPUT_E_DEC05_R", /* 109 */
    "AUD_INPUT_E_DEC06_L", /* 110 */
    "AUD_INPUT_E_DEC06_R", /* 111 */
    "AUD_INPUT_E_DEC07_L", /* 112 */
    "AUD_INPUT_E_DEC07_R", /* 113 */
    "AUD_INPUT_E_DEC08_L", /* 114 */
    "AUD_INPUT_E_DEC08_R", /* 115 */
    "AUD_INPUT_E_DEC09_L", /* 116 */
    "AUD_INPUT_E_DEC09_R", /* 117 */
    "AUD_INPUT_E_DEC10_L", /* 118 */
    "AUD_INPUT_E_DEC10_R", /* 119 */
    "AUD_INPUT_E_DEC11_L", /* 120 */
    "AUD_INPUT_E_DEC11_R", /* 121 */
    "AUD_INPUT_E_DEC12_L", /* 122 */
    "AUD_INPUT_E_DEC12_R", /* 123 */
    "AUD_INPUT_E_DEC13_L", /* 124 */
    "AUD_INPUT_E_DEC13_R", /* 125 */
    "AUD_INPUT_E_DEC14_L", /* 126 */
    "AUD_INPUT_E_DEC14_R", /* 127 */
    "AUD_INPUT_E_DEC15_L", /* 128 */
    "AUD_INPUT_E_DEC15_R", /* 129 */
    "AUD_INPUT_E_DEC16_L", /* 130 */
    "AUD_INPUT_E_DEC16_R", /* 131 */
    "AUD_INPUT_E_DEC17_L", /* 132 */
    "AUD_INPUT_E_DEC17_R", /* 133 */
    "AUD_INPUT_E_DEC18_L", /* 134 */
    "AUD_INPUT_E_DEC18_R", /* 135 */
    "AUD_INPUT_E_DEC19_L", /* 136 */
    "AUD_INPUT_E_DEC19_R", /* 137 */
    "AUD_INPUT_E_DEC20_L", /* 138 */
    "AUD_INPUT_E_DEC20_R", /* 139 */
    "AUD_INPUT_E_DEC21_L", /* 140 */
    "AUD_INPUT_E_DEC21_R", /* 141 */
    "AUD_INPUT_E_DEC22_L", /* 142 */
    "AUD_INPUT_E_DEC22_R", /* 143 */
    "AUD_INPUT_E_DEC23_L", /* 144 */
    "AUD_INPUT_E_DEC23_R", /* 145 */
    "AUD_INPUT_E_DEC24_L", /* 146 */
    "AUD_INPUT_E_DEC24_R", /* 147 */
    "AUD_INPUT_E_DEC25_L", /* 148 */
    "AUD_INPUT_E_DEC25_R", /* 149 */
    "AUD_INPUT_E_DEC26_L", /* 150 */
    "AUD_INPUT_E_DEC26_R", /* 151 */
    "AUD_INPUT_E_DEC27_L", /* 152 */
    "AUD_INPUT_E_DEC27_R", /* 153 */
    "AUD_INPUT_E_DEC28_L", /* 154 */
    "AUD_INPUT_E_DEC28_R", /* 155 */
    "AUD_INPUT_E_DEC29_L", /* 156 */
    "AUD_INPUT_E_DEC29_R", /* 157 */
    "AUD_INPUT_E_DEC30_L", /* 158 */
    "AUD_INPUT_E_DEC30_R", /* 159 */
    "AUD_INPUT_E_DEC31_L", /* 160 */
    "AUD_INPUT_E_DEC31_R", /* 161 */
    "AUD_INPUT_E_DEC32_L", /* 162 */
    "AUD_INPUT_E_DEC32_R", /* 163 */
    "AUD_INPUT_E_DEC33_L", /* 164 */
    "AUD_INPUT_E_DEC33_R", /* 165 */
    "AUD_INPUT_E_DEC34_L", /* 166 */
    "AUD_INPUT_E_DEC34_R", /* 167 */
    "AUD_INPUT_E_DEC35_L", /* 168 */
    "AUD_INPUT_E_DEC35_R", /* 169 */
    "AUD_INPUT_E_DEC36_L", /* 170 */
    "AUD_INPUT_E_DEC36_R", /* 171 */
    "AUD_INPUT_E_DEC37_L", /* 172 */
    "AUD_INPUT_E_DEC37_R", /* 173 */
    "AUD_INPUT_E_DEC38_L", /* 174 */
    "AUD_INPUT_E_DEC38_R", /* 175 */
    "AUD_INPUT_E_DEC39_L", /* 176 */
    "AUD_INPUT_E_DEC39_R", /* 177 */
    "AUD_INPUT_E_DEC40_L", /* 178 */
    "AUD_INPUT_E_DEC40_R", /* 179 */
    "AUD_INPUT_E_BUTT", /* 180 */
};

// STREAMn stands at 44 + n, so STREAM1 is 45 and STREAM40 is 84. Left and right are mostly
// neighbours, but not everywhere: MAINOUT has C between them at 1, and the inner speakers take
// four rows, 27 to 30, low before high on each side. Adding 1 to a left channel is therefore no
// general way to its right one.
const char *const kOutputEquipNames[91] = {
    "AUD_OUTPUT_E_MAINOUT_L", /* 0 */
    "AUD_OUTPUT_E_MAINOUT_C", /* 1 */
    "AUD_OUTPUT_E_MAINOUT_R", /* 2 */
    "AUD_OUTPUT_E_AUXOUT_L", /* 3 */
    "AUD_OUTPUT_E_AUXOUT_R", /* 4 */
    "AUD_OUTPUT_E_COMPOUND", /* 5 */
    "AUD_OUTPUT_E_LOCAL_AUXOUT_R", /* 6 */
    "AUD_OUTPUT_E_RCA1_L", /* 7 */
    "AUD_OUTPUT_E_RCA1_R", /* 8 */
    "AUD_OUTPUT_E_RCA2_L", /* 9 */
    "AUD_OUTPUT_E_RCA2_R", /* 10 */
    "AUD_OUTPUT_E_TRS1_L", /* 11 */
    "AUD_OUTPUT_E_TRS1_R", /* 12 */
    "AUD_OUTPUT_E_TRS2_L", /* 13 */
    "AUD_OUTPUT_E_TRS2_R", /* 14 */
    "AUD_OUTPUT_E_TRS3_L", /* 15 */
    "AUD_OUTPUT_E_TRS3_R", /* 16 */
    "AUD_OUTPUT_E_HDMI1_L", /* 17 */
    "AUD_OUTPUT_E_HDMI1_R", /* 18 */
    "AUD_OUTPUT_E_HDMI2_L", /* 19 */
    "AUD_OUTPUT_E_HDMI2_R", /* 20 */
    "AUD_OUTPUT_E_HDMI3_L", /* 21 */
    "AUD_OUTPUT_E_HDMI3_R", /* 22 */
    "AUD_OUTPUT_E_HEADSET_L", /* 23 */
    "AUD_OUTPUT_E_HEADSET_R", /* 24 */
    "AUD_OUTPUT_E_USB_SPK_L", /* 25 */
    "AUD_OUTPUT_E_USB_SPK_R", /* 26 */
    "AUD_OUTPUT_E_SPK_L_LOW", /* 27 */
    "AUD_OUTPUT_E_SPK_L_HIGH", /* 28 */
    "AUD_OUTPUT_E_SPK_R_LOW", /* 29 */
    "AUD_OUTPUT_E_SPK_R_HIGH", /* 30 */
    "AUD_OUTPUT_E_UAC_L", /* 31 */
    "AUD_OUTPUT_E_UAC_R", /* 32 */
    "AUD_OUTPUT_E_OPS_L", /* 33 */
    "AUD_OUTPUT_E_OPS_R", /* 34 */
    "AUD_OUTPUT_E_ANDROID_L", /* 35 */
    "AUD_OUTPUT_E_ANDROID_R", /* 36 */
    "AUD_OUTPUT_E_ALL", /* 37 */
    "AUD_OUTPUT_E_BYOM_L", /* 38 */
    "AUD_OUTPUT_E_BYOM_R", /* 39 */
    "AUD_OUTPUT_E_SOFT_SPK_L", /* 40 */
    "AUD_OUTPUT_E_SOFT_SPK_R", /* 41 */
    "AUD_OUTPUT_E_UVAC_L", /* 42 */
    "AUD_OUTPUT_E_UVAC_R", /* 43 */
    "AUD_OUTPUT_E_SOFT_JBXA", /* 44 */
    "AUD_OUTPUT_E_STREAM1", /* 45 */
    "AUD_OUTPUT_E_STREAM2", /* 46 */
    "AUD_OUTPUT_E_STREAM3", /* 47 */
    "AUD_OUTPUT_E_STREAM4", /* 48 */
    "AUD_OUTPUT_E_STREAM5", /* 49 */
    "AUD_OUTPUT_E_STREAM6", /* 50 */
    "AUD_OUTPUT_E_STREAM7", /* 51 */
    "AUD_OUTPUT_E_STREAM8", /* 52 */
    "AUD_OUTPUT_E_STREAM9", /* 53 */
    "AUD_OUTPUT_E_STREAM10", /* 54 */
    "AUD_OUTPUT_E_STREAM11", /* 55 */
    "AUD_OUTPUT_E_STREAM12", /* 56 */
    "AUD_OUTPUT_E_STREAM13", /* 57 */
    "AUD_OUTPUT_E_STREAM14", /* 58 */
    "AUD_OUTPUT_E_STREAM15", /* 59 */
    "AUD_OUTPUT_E_STREAM16", /* 60 */
    "AUD_OUTPUT_E_STREAM17", /* 61 */
    "AUD_OUTPUT_E_STREAM18", /* 62 */
    "AUD_OUTPUT_E_STREAM19", /* 63 */
    "AUD_OUTPUT_E_STREAM20", /* 64 */
    "AUD_OUTPUT_E_STREAM21", /* 65 */
    "AUD_OUTPUT_E_STREAM22", /* 66 */
    "AUD_OUTPUT_E_STREAM23", /* 67 */
    "AUD_OUTPUT_E_STREAM24", /* 68 */
    "AUD_OUTPUT_E_STREAM25", /* 69 */
    "AUD_OUTPUT_E_STREAM26", /* 70 */
    "AUD_OUTPUT_E_STREAM27", /* 71 */
    "AUD_OUTPUT_E_STREAM28", /* 72 */
    "AUD_OUTPUT_E_STREAM29", /* 73 */
    "AUD_OUTPUT_E_STREAM30", /* 74 */
    "AUD_OUTPUT_E_STREAM31", /* 75 */
    "AUD_OUTPUT_E_STREAM32", /* 76 */
    "AUD_OUTPUT_E_STREAM33", /* 77 */
    "AUD_OUTPUT_E_STREAM34", /* 78 */
    "AUD_OUTPUT_E_STREAM35", /* 79 */
    "AUD_OUTPUT_E_STREAM36", /* 80 */
    "AUD_OUTPUT_E_STREAM37", /* 81 */
    "AUD_OUTPUT_E_STREAM38", /* 82 */
    "AUD_OUTPUT_E_STREAM39", /* 83 */
    "AUD_OUTPUT_E_STREAM40", /* 84 */
    "AUD_OUTPUT_E_SUBMIX_L", /* 85 */
    "AUD_OUTPUT_E_SUBMIX_R", /* 86 */
    "AUD_OUTPUT_E_ANDROID_HDMI_L", /* 87 */
    "AUD_OUTPUT_E_ANDROID_HDMI_R", /* 88 */
    "AUD_OUTPUT_E_SCO_L", /* 89 */
    "AUD_OUTPUT_E_BUTT", /* 90 */
};

// Rows 14 and 15 have no name but must stay, since they hold ASSISTANT_ASR at 16 and the _BUTT row
// at 17. No text reaches these two values, and looking them up gives null.
const char *const kInputDevNames[18] = {
    "VYRA_AUD_INPUT_DEV_TRS", /* 0 */
    "VYRA_AUD_INPUT_DEV_HDMI", /* 1 */
    "VYRA_AUD_INPUT_DEV_HDAI", /* 2 */
    "VYRA_AUD_INPUT_DEV_TYPEC", /* 3 */
    "VYRA_AUD_INPUT_DEV_USB_MIC", /* 4 */
    "VYRA_AUD_INPUT_DEV_INNER_MIC", /* 5 */
    "VYRA_AUD_INPUT_DEV_OPS", /* 6 */
    "VYRA_AUD_INPUT_DEV_RCA", /* 7 */
    "VYRA_AUD_INPUT_DEV_XLR", /* 8 */
    "VYRA_AUD_INPUT_DEV_ANDROID", /* 9 */
    "VYRA_AUD_INPUT_DEV_CAST", /* 10 */
    "VYRA_AUD_INPUT_DEV_AUTO_MIC", /* 11 */
    "VYRA_AUD_INPUT_DEV_PROJECTION", /* 12 */
    "VYRA_AUD_INPUT_DEV_SOFT_MIC", /* 13 */
    nullptr, /* 14 */
    nullptr, /* 15 */
    "VYRA_AUD_INPUT_DEV_ASSISTANT_ASR", /* 16 */
    "VYRA_AUD_INPUT_DEV_BUTT", /* 17 */
};

// Here the unnamed values are 12 and 13, ahead of TTS at 14. The numbering is separate from that
// of the input devices, even where the kinds agree: USB_SPK is 2 while USB_MIC is 4, and TYPEC is
// 9 here but 3 there.
const char *const kOutputDevNames[16] = {
    "VYRA_AUD_OUTPUT_DEV_TRS", /* 0 */
    "VYRA_AUD_OUTPUT_DEV_HDMI", /* 1 */
    "VYRA_AUD_OUTPUT_DEV_USB_SPK", /* 2 */
    "VYRA_AUD_OUTPUT_DEV_INNER_SPK", /* 3 */
    "VYRA_AUD_OUTPUT_DEV_OPS", /* 4 */
    "VYRA_AUD_OUTPUT_DEV_RCA", /* 5 */
    "VYRA_AUD_OUTPUT_DEV_LOCAL_OUT", /* 6 */
    "VYRA_AUD_OUTPUT_DEV_ANDROID", /* 7 */
    "VYRA_AUD_OUTPUT_DEV_ANDROID_HDMI", /* 8 */
    "VYRA_AUD_OUTPUT_DEV_TYPEC", /* 9 */
    "VYRA_AUD_OUTPUT_DEV_SUBMIX", /* 10 */
    "VYRA_AUD_OUTPUT_DEV_SOFT_SPK", /* 11 */
    nullptr, /* 12 */
    nullptr, /* 13 */
    "VYRA_AUD_OUTPUT_DEV_TTS", /* 14 */
    "VYRA_AUD_OUTPUT_DEV_BUTT", /* 15 */
};

// A port takes one row where kInputEquipNames has one per channel. Rows 0 to 31 run alike in both
// tables, from MIC1 to AUTO_MIC, but at 32 they part: TRS1 is one row here and two there, so HDMI1
// is 45 here and HDMI1_L is 50 there. A port value must not be used as an equipment value. DECn
// stands at 68 + n, which puts DEC40 at 108.
const char *const kInPortNames[110] = {
    "AUDIO_INPORT_MIC1", /* 0 */
    "AUDIO_INPORT_MIC2", /* 1 */
    "AUDIO_INPORT_MIC3", /* 2 */
    "AUDIO_INPORT_MIC4", /* 3 */
    "AUDIO_INPORT_MIC5", /* 4 */
    "AUDIO_INPORT_MIC6", /* 5 */
    "AUDIO_INPORT_MIC7", /* 6 */
    "AUDIO_INPORT_MIC8", /* 7 */
    "AUDIO_INPORT_MIC9", /* 8 */
    "AUDIO_INPORT_MIC10", /* 9 */
    "AUDIO_INPORT_MIC11", /* 10 */
    "AUDIO_INPORT_MIC12", /* 11 */
    "AUDIO_INPORT_MIC13", /* 12 */
    "AUDIO_INPORT_MIC14", /* 13 */
    "AUDIO_INPORT_MIC15", /* 14 */
    "AUDIO_INPORT_MIC16", /* 15 */
    "AUDIO_INPORT_MIC17", /* 16 */
    "AUDIO_INPORT_MIC18", /* 17 */
    "AUDIO_INPORT_MIC19", /* 18 */
    "AUDIO_INPORT_MIC20", /* 19 */
    "AUDIO_INPORT_MIC21", /* 20 */
    "AUDIO_INPORT_MIC22", /* 21 */
    "AUDIO_INPORT_MIC23", /* 22 */
    "AUDIO_INPORT_MIC24", /* 23 */
    "AUDIO_INPORT_USB1", /* 24 */
    "AUDIO_INPORT_USB2", /* 25 */
    "AUDIO_INPORT_USB3", /* 26 */
    "AUDIO_INPORT_USB4", /* 27 */
    "AUDIO_INPORT_USB5", /* 28 */
    "AUDIO_INPORT_USB6", /* 29 */
    "AUDIO_INPORT_SOFT_MIC", /* 30 */
    "AUDIO_INPORT_AUTO_MIC", /* 31 */
    "AUDIO_INPORT_TRS1", /* 32 */
    "AUDIO_INPORT_TRS2", /* 33 */
    "AUDIO_INPORT_TRS3", /* 34 */
    "AUDIO_INPORT_RCA", /* 35 */
    "AUDIO_INPORT_MICARR1_1", /* 36 */
    "AUDIO_INPORT_MICARR1_2", /* 37 */
    "AUDIO_INPORT_MICARR1_3", /* 38 */
    "AUDIO_INPORT_MICARR2_1", /* 39 */
    "AUDIO_INPORT_MICARR2_2", /* 40 */
    "AUDIO_INPORT_MICARR2_3", /* 41 */
    "AUDIO_INPORT_MICARR3_1", /* 42 */
    "AUDIO_INPORT_MICARR3_2", /* 43 */
    "AUDIO_INPORT_MICARR3_3", /* 44 */
    "AUDIO_INPORT_HDMI1", /* 45 */
    "AUDIO_INPORT_HDMI2", /* 46 */
    "AUDIO_INPORT_HDMI3", /* 47 */
    "AUDIO_INPORT_HDMI4", /* 48 */
    "AUDIO_INPORT_ANDROID", /* 49 */
    "AUDIO_INPORT_CAST", /* 50 */
    "AUDIO_INPORT_SCO", /* 51 */
    "AUDIO_INPORT_UAC", /* 52 */
    "AUDIO_INPORT_TYPE_C", /* 53 */
    "AUDIO_INPORT_TYPEC2", /* 54 */
    "AUDIO_INPORT_TYPEC3", /* 55 */
    "AUDIO_INPORT_OPS", /* 56 */
    "AUDIO_INPORT_SOFT", /* 57 */
    "AUDIO_INPORT_SHARE", /* 58 */
    "AUDIO_INPORT_BYOM", /* 59 */
    "AUDIO_INPORT_ULTRA_MIC", /* 60 */
    "AUDIO_INPORT_ASR", /* 61 */
    "AUDIO_INPORT_WA", /* 62 */
    "AUDIO_INPORT_WA2", /* 63 */
    "AUDIO_INPORT_LOOP", /* 64 */
    "AUDIO_INPORT_LOCALIN", /* 65 */
    "AUDIO_INPORT_MIN_LTN", /* 66 */
    "AUDIO_INPORT_MOUT_LTN", /* 67 */
    "AUDIO_INPORT_AUX", /* 68 */
    "AUDIO_INPORT_DEC01", /* 69 */
    "AUDIO_INPORT_DEC02", /* 70 */
    "AUDIO_INPORT_DEC03", /* 71 */
    "AUDIO_INPORT_DEC04", /* 72 */
    "AUDIO_INPORT_DEC05", /* 73 */
    "AUDIO_INPORT_DEC06", /* 74 */
    "AUDIO_INPORT_DEC07", /* 75 */
    "AUDIO_INPORT_DEC08", /* 76 */
    "AUDIO_INPORT_DEC09", /* 77 */
    "AUDIO_INPORT_DEC10", /* 78 */
    "AUDIO_INPORT_DEC11", /* 79 */
    "AUDIO_INPORT_DEC12", /* 80 */
    "AUDIO_INPORT_DEC13", /* 81 */
    "AUDIO_INPORT_DEC14", /* 82 */
    "AUDIO_INPORT_DEC15", /* 83 */
    "AUDIO_INPORT_DEC16", /* 84 */
    "AUDIO_INPORT_DEC17", /* 85 */
    "AUDIO_INPORT_DEC18", /* 86 */
    "AUDIO_INPORT_DEC19", /* 87 */
    "AUDIO_INPORT_DEC20", /* 88 */
    "AUDIO_INPORT_DEC21", /* 89 */
    "AUDIO_INPORT_DEC22", /* 90 */
    "AUDIO_INPORT_DEC23", /* 91 */
    "AUDIO_INPORT_DEC24", /* 92 */
    "AUDIO_INPORT_DEC25", /* 93 */
    "AUDIO_INPORT_DEC26", /* 94 */
    "AUDIO_INPORT_DEC27", /* 95 */
    "AUDIO_INPORT_DEC28", /* 96 */
    "AUDIO_INPORT_DEC29", /* 97 */
    "AUDIO_INPORT_DEC30", /* 98 */
    "AUDIO_INPORT_DEC31", /* 99 */
    "AUDIO_INPORT_DEC32", /* 100 */
    "AUDIO_INPORT_DEC33", /* 101 */
    "AUDIO_INPORT_DEC34", /* 102 */
    "AUDIO_INPORT_DEC35", /* 103 */
    "AUDIO_INPORT_DEC36", /* 104 */
    "AUDIO_INPORT_DEC37", /* 105 */
    "AUDIO_INPORT_DEC38", /* 106 */
    "AUDIO_INPORT_DEC39", /* 107 */
    "AUDIO_INPORT_DEC40", /* 108 */
    "AUDIO_INPORT_BUTT", /* 109 */
};

// STREAMn stands at 26 + n, from 27 to 66, against 44 + n in kOutputEquipNames, so the two sets of
// values are not interchangeable. The _BUTT row follows directly at 67; a new port put in before
// it changes the value that a failed lookup gives.
const char *const kOutPortNames[68] = {
    "AUDIO_OUTPORT_MAIN", /* 0 */
    "AUDIO_OUTPORT_AUXOUT", /* 1 */
    "AUDIO_OUTPORT_COMPOUND", /* 2 */
    "AUDIO_OUTPORT_LOCAL_AUX", /* 3 */
    "AUDIO_OUTPORT_RCA1", /* 4 */
    "AUDIO_OUTPORT_RCA2", /* 5 */
    "AUDIO_OUTPORT_TRS1", /* 6 */
    "AUDIO_OUTPORT_TRS2", /* 7 */
    "AUDIO_OUTPORT_TRS3", /* 8 */
    "AUDIO_OUTPORT_HDMI1", /* 9 */
    "AUDIO_OUTPORT_HDMI2", /* 10 */
    "AUDIO_OUTPORT_HDMI3", /* 11 */
    "AUDIO_OUTPORT_HEADSET", /* 12 */
    "AUDIO_OUTPORT_USB_SPK", /* 13 */
    "AUDIO_OUTPORT_INNER_SPK", /* 14 */
    "AUDIO_OUTPORT_UAC", /* 15 */
    "AUDIO_OUTPORT_OPS", /* 16 */
    "AUDIO_OUTPORT_BYOM", /* 17 */
    "AUDIO_OUTPORT_SOFT_SPK", /* 18 */
    "AUDIO_OUTPORT_ANDROID", /* 19 */
    "AUDIO_OUTPORT_LOCAL_ALL", /* 20 */
    "AUDIO_OUTPORT_UVAC", /* 21 */
    "AUDIO_OUTPORT_SOFT_JBXA", /* 22 */
    "AUDIO_OUTPORT_SUBMIX", /* 23 */
    "AUDIO_OUTPORT_ANDROID_HDMI", /* 24 */
    "AUDIO_OUTPORT_SCO", /* 25 */
    "AUDIO_OUTPORT_TTS", /* 26 */
    "AUDIO_OUTPORT_STREAM1", /* 27 */
    "AUDIO_OUTPORT_STREAM2", /* 28 */
    "AUDIO_OUTPORT_STREAM3", /* 29 */
    "AUDIO_OUTPORT_STREAM4", /* 30 */
    "AUDIO_OUTPORT_STREAM5", /* 31 */
    "AUDIO_OUTPORT_STREAM6", /* 32 */
    "AUDIO_OUTPORT_STREAM7", /* 33 */
    "AUDIO_OUTPORT_STREAM8", /* 34 */
    "AUDIO_OUTPORT_STREAM9", /* 35 */
    "AUDIO_OUTPORT_STREAM10", /* 36 */
    "AUDIO_OUTPORT_STREAM11", /* 37 */
    "AUDIO_OUTPORT_STREAM12", /* 38 */
    "AUDIO_OUTPORT_STREAM13", /* 39 */
    "AUDIO_OUTPORT_STREAM14", /* 40 */
    "AUDIO_OUTPORT_STREAM15", /* 41 */
    "AUDIO_OUTPORT_STREAM16", /* 42 */
    "AUDIO_OUTPORT_STREAM17", /* 43 */
    "AUDIO_OUTPORT_STREAM18", /* 44 */
    "AUDIO_OUTPORT_STREAM19", /* 45 */
    "AUDIO_OUTPORT_STREAM20", /* 46 */
    "AUDIO_OUTPORT_STREAM21", /* 47 */
    "AUDIO_OUTPORT_STREAM22", /* 48 */
    "AUDIO_OUTPORT_STREAM23", /* 49 */
    "AUDIO_OUTPORT_STREAM24", /* 50 */
    "AUDIO_OUTPORT_STREAM25", /* 51 */
    "AUDIO_OUTPORT_STREAM26", /* 52 */
    "AUDIO_OUTPORT_STREAM27", /* 53 */
    "AUDIO_OUTPORT_STREAM28", /* 54 */
    "AUDIO_OUTPORT_STREAM29", /* 55 */
    "AUDIO_OUTPORT_STREAM30", /* 56 */
    "AUDIO_OUTPORT_STREAM31", /* 57 */
    "AUDIO_OUTPORT_STREAM32", /* 58 */
    "AUDIO_OUTPORT_STREAM33", /* 59 */
    "AUDIO_OUTPORT_STREAM34", /* 60 */
    "AUDIO_OUTPORT_STREAM35", /* 61 */
    "AUDIO_OUTPORT_STREAM36", /* 62 */
    "AUDIO_OUTPORT_STREAM37", /* 63 */
    "AUDIO_OUTPORT_STREAM38", /* 64 */
    "AUDIO_OUTPORT_STREAM39", /* 65 */
    "AUDIO_OUTPORT_STREAM40", /* 66 */
    "AUDIO_OUTPORT_BUTT", /* 67 */
};

// These texts carry no common prefix, so a lookup takes "USB_SPK" and not a longer form of it. The
// HDMI outputs count from 0, with HDMI_OUT0 at 3, whereas the RAC outputs count from 1, with
// RAC_OUT1 at 6.
const char *const kAoOutputTypeNames[12] = {
    "INNER_SPK", /* 0 */
    "LINE_OUT", /* 1 */
    "USB_SPK", /* 2 */
    "HDMI_OUT0", /* 3 */
    "HDMI_OUT1", /* 4 */
    "HDMI_OUT2", /* 5 */
    "RAC_OUT1", /* 6 */
    "RAC_OUT2", /* 7 */
    "SEND_MASTER", /* 8 */
    "SOFT_SPK", /* 9 */
    "SCO_OUT", /* 10 */
    "OUT_BUTT", /* 11 */
};

// With only two real kinds, 2 is both the _BUTT value and the answer for an unknown name.
const char *const kInDataTypeNames[3] = {
    "AUD_E_MIC_DATA", /* 0 */
    "AUD_E_LINEIN_DATA", /* 1 */
    "AUD_E_DATA_BUTT", /* 2 */
};

// The HDMI inputs are not in one run: HDMI_IN1 is 2, while HDMI_IN2 and HDMI_IN3 are 7 and 8. The
// value for an input can't be had by adding its number to a base.
const char *const kAndroidUpStreamNames[10] = {
    "AUD_ANDROID_UPSTREAM_DEFAULT", /* 0 */
    "AUD_ANDROID_UPSTREAM_CORVALINK", /* 1 */
    "AUD_ANDROID_UPSTREAM_HDMI_IN1", /* 2 */
    "AUD_ANDROID_UPSTREAM_TYPEC", /* 3 */
    "AUD_ANDROID_UPSTREAM_OPS", /* 4 */
    "AUD_ANDROID_UPSTREAM_CAST_IN", /* 5 */
    "AUD_ANDROID_UPSTREAM_LINE_IN", /* 6 */
    "AUD_ANDROID_UPSTREAM_HDMI_IN2", /* 7 */
    "AUD_ANDROID_UPSTREAM_HDMI_IN3", /* 8 */
    "AUD_ANDROID_UPSTREAM_BUTT", /* 9 */
};

}  // namespace

// Gives 27 for a name that is null or not in the table, so callers should compare with the _BUTT
// value before using the result as an index.
uint32_t AudsGetPortTypeEnum(const char *name)
{
    return NameToEnum(kPortTypeNames, name);
}

// Null for 13, the unnamed row, which a caller has to test for before printing or comparing the
// text; -1 and 28 give kAudUnknowName instead.
const char *AudsGetPortTypeEnumName(int32_t value)
{
    return EnumToName(kPortTypeNames, value);
}

// The whole text is needed: "AUDIO_E_PCM_DEV_UAC_IN" gives 3, while "UAC_IN" matches no row and
// gives 23.
uint32_t AudsGetPcmInIdEnum(const char *name)
{
    return NameToEnum(kPcmInNames, name);
}

// Each row of this table has a text, so 0 to 23 never give null; 23 gives the closing row's text,
// not kAudUnknowName.
const char *AudsGetPcmInEnumName(int32_t value)
{
    return EnumToName(kPcmInNames, value);
}

// A miss gives 13. That differs from the 23 of the input devices, so each result has to be checked
// against the limit of its own direction.
uint32_t AudsGetPcmOutIdEnum(const char *name)
{
    return NameToEnum(kPcmOutNames, name);
}

// For 12 this is the MAIN_FAKE text, the last before the closing row, and for 14 kAudUnknowName.
const char *AudsGetPcmOutEnumName(int32_t value)
{
    return EnumToName(kPcmOutNames, value);
}

// Walks up to 181 rows with a string comparison for each named one, so a name near the end, such
// as DEC40_R, costs the most, as does a miss, which gives 180.
uint32_t AudsGetInputEquipEnum(const char *name)
{
    return NameToEnum(kInputEquipNames, name);
}

// Null for 49. The neighbours 48 and 50 give the MICARR3_3 and HDMI1_L texts.
const char *AudsGetInputEquipEnumName(int32_t value)
{
    return EnumToName(kInputEquipNames, value);
}

// The channel suffix is part of the name: "AUD_OUTPUT_E_HDMI1_L" gives 17, while the same text
// without "_L" gives 90, the value for a miss.
uint32_t AudsGetOutputEquipEnum(const char *name)
{
    return NameToEnum(kOutputEquipNames, name);
}

// The full text comes back, prefix included; AudsOutputEquipShortName cuts it for display. No row
// is unnamed, so 0 to 90 give a text.
const char *AudsGetOutputEquipEnumName(int32_t value)
{
    return EnumToName(kOutputEquipNames, value);
}

// Can't answer 14 or 15, as no text stands there; a miss gives 17.
uint32_t AudsGetInputDevEnum(const char *name)
{
    return NameToEnum(kInputDevNames, name);
}

// Null for 14 and 15, unlike 18 and up, which give kAudUnknowName.
const char *AudsGetInputDevEnumName(int32_t value)
{
    return EnumToName(kInputDevNames, value);
}

// Can't answer 12 or 13. A miss gives 15, which is an unnamed row among the input devices, so the
// two results must be kept apart.
uint32_t AudsGetOutputDevEnum(const char *name)
{
    return NameToEnum(kOutputDevNames, name);
}

// Null for 12 and 13; 14 gives the TTS text again.
const char *AudsGetOutputDevEnumName(int32_t value)
{
    return EnumToName(kOutputDevNames, value);
}

// Takes the name of a port, not of a channel: "AUDIO_INPORT_RCA" gives 35, while
// "AUD_INPUT_E_RCA_L" belongs to the equipment table and gives 109 here, as any miss does.
uint32_t AudsGetInPortEnum(const char *name)
{
    return NameToEnum(kInPortNames, name);
}

// Takes a port value; an equipment value within range would give the text of some other port. 50
// is CAST here, for example, but HDMI1_L among the equipment.
const char *AudsGetInPortName(int32_t value)
{
    return EnumToName(kInPortNames, value);
}

// "AUDIO_OUTPORT_SUBMIX" gives 23. The short form made by AudsOutPortShortName, "OUTPORT_SUBMIX",
// can't be turned back: it matches no row and gives 67.
uint32_t AudsGetOutPortEnum(const char *name)
{
    return NameToEnum(kOutPortNames, name);
}

// Goes back and forth with AudsGetOutPortEnum for 0 to 67, as each row has a text of its own: 26
// gives the TTS text, and that text gives 26.
const char *AudsGetOutPortName(int32_t value)
{
    return EnumToName(kOutPortNames, value);
}

// A miss gives 11. Case counts, so "usb_spk" misses although "USB_SPK" gives 2.
uint32_t AudsGetAoOutputTypeEnum(const char *name)
{
    return NameToEnum(kAoOutputTypeNames, name);
}

// The result is already short and has no prefix to cut; 12 and up give kAudUnknowName.
const char *AudsGetAoOutputTypeName(int32_t value)
{
    return EnumToName(kAoOutputTypeNames, value);
}

// Only the microphone and line-in texts give a real kind, 0 and 1; everything else, null included,
// gives 2.
uint32_t AudsGetInDataTypeEnum(const char *name)
{
    return NameToEnum(kInDataTypeNames, name);
}

// 2 gives the closing row's text, and kAudUnknowName starts at 3.
const char *AudsGetInDataTypeName(int32_t value)
{
    return EnumToName(kInDataTypeNames, value);
}

// A miss gives 9 and not the DEFAULT row's 0, so a caller that wants the default for an unknown
// name has to choose it itself.
uint32_t AudsGetAndroidUpStreamPortEnum(const char *name)
{
    return NameToEnum(kAndroidUpStreamNames, name);
}

// Each of the ten rows has a text, so null is not among the answers for 0 to 9; a negative value
// gives kAudUnknowName.
const char *AudsGetAndroidUpStreamPortName(int32_t value)
{
    return EnumToName(kAndroidUpStreamNames, value);
}
namespace {

// Returns a pointer into the caller's own string, with nothing copied, so the result is valid only
// as long as that string is. Null is passed through.
const char *AfterPrefix(const char *name, size_t prefixLen)
{
    if (name == nullptr) {
        return nullptr;
    }
    // strnlen looks at no more than prefixLen characters, so a shorter name is not read past its
    // end and comes back whole. Only the length is tested, not the letters, so the name has to
    // carry the prefix already. A name exactly as long as the prefix gives an empty text.
    return (strnlen(name, prefixLen) == prefixLen) ? name + prefixLen : name;
}

}  // namespace

// "AUDIO_OUTPORT_MAIN" becomes "OUTPORT_MAIN": only the first part goes, and the word for the
// direction stays.
const char *AudsOutPortShortName(const char *name)
{
    return AfterPrefix(name, 6);  // "AUDIO_"
}

// "AUD_OUTPUT_E_MAINOUT_L" becomes "MAINOUT_L", with the channel kept.
const char *AudsOutputEquipShortName(const char *name)
{
    // The 13 must stay equal to the length of the prefix that the rows of kOutputEquipNames share;
    // a change to one needs the same change to the other.
    return AfterPrefix(name, 13);  // "AUD_OUTPUT_E_"
}

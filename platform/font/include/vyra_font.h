/*
 * libvyra_font: text drawn into 24-bit bottom-up pixel blocks (bytes B, G, R; the last row
 * first), without a display. A face is looked up by family name through fontconfig, which
 * answers the closest installed face when the family is missing; glyphs come from FreeType.
 * Text is UTF-8. A face is used by one thread at a time.
 */
#ifndef VYRA_FONT_H
#define VYRA_FONT_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_font_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_FONT_OK 0
#define VYRA_FONT_ERR (-1)

typedef struct VyraFontFace VyraFontFace;

/* A face of family (any installed face when it is missing) whose character cell (ascent plus
 * descent) is cellHeight pixels; weight on the 100..900 scale. Null when no face can be had. */
VYRA_FONT_API VyraFontFace *VyraFontOpen(const char *family, int cellHeight, int weight);
VYRA_FONT_API void VyraFontClose(VyraFontFace *face);

/* The extent of text[0..length): the sum of the advances and the cell height. */
VYRA_FONT_API int VyraFontTextExtent(VyraFontFace *face, const char *text, size_t length, int *width, int *height);

/* Draws text with its cell's top-left corner at (x, y) (y counted from the top) into a block
 * of width x height pixels with rows of stride bytes stored bottom-up: the extent is filled
 * with the background colour, the glyphs are blended over it in the text colour. Colours are
 * 0xRRGGBB. Parts outside the block are cut. */
VYRA_FONT_API int VyraFontTextOut(VyraFontFace *face, uint8_t *bits, int width, int height, int stride, int x,
                                  int y, const char *text, size_t length, uint32_t textColour,
                                  uint32_t backColour);

#ifdef __cplusplus
}
#endif

#endif

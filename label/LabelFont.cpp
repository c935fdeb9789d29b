/*
 * Defines the glyph bitmaps DrawLabel reads, their bytes included as an initializer list.
 */
#include "label/LabelFont.h"

// The header's extern gives this const array external linkage.
const uint8_t LabelFont[256 * 11] = {
#include "label/LabelFontData.h"
};

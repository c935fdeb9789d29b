#include "label/DrawLabel.h"

void DrawLabel(const VideoInfo&, const VideoFrame&, uint8_t*, int, int, const char*) {}

// Framebuffer to window pixels: the fitting scale and the nearest-neighbour
// enlargement the window shows.
#include "platform/present.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// How much of the desktop, in percent each way, a new window may take.
constexpr long long openingshare = 85;

// One framebuffer row, each pixel widened to scale window pixels.
void scalerow(const byte *source, int width, const uint32_t colours[colourcount], uint32_t *dest,
              int scale) {
    for (int x = 0; x < width; x++) {
        uint32_t colour = colours[source[x]];
        for (int copy = 0; copy < scale; copy++)
            *dest++ = colour;
    }
}

} // namespace

int fitscale(int width, int height) {
    return std::max(1, std::min(width / screenwidth, height / screenheight));
}

// In 64 bits: the share times a huge reported size must not overflow.
int openingscale(int usablewidth, int usableheight) {
    long long widthscale = usablewidth * openingshare / (100LL * screenwidth);
    long long heightscale = usableheight * openingshare / (100LL * screenheight);
    return static_cast<int>(std::max(1LL, std::min(widthscale, heightscale)));
}

// Each row is widened once; its scale - 1 copies below are plain memory copies.
void scalerect(const byte *framebuffer, screenrect rect, const uint32_t colours[colourcount],
               uint32_t *dest, int pitch, int scale) {
    int width = rect.right - rect.left + 1;
    size_t rowbytes = static_cast<size_t>(width) * scale * sizeof(uint32_t);
    ptrdiff_t rowstep = static_cast<ptrdiff_t>(pitch);
    for (int y = rect.top; y <= rect.bottom; y++) {
        const byte *source = framebuffer + static_cast<ptrdiff_t>(y) * screenwidth + rect.left;
        uint32_t *first = dest + static_cast<ptrdiff_t>(y) * scale * rowstep + rect.left * scale;
        scalerow(source, width, colours, first, scale);
        for (int copy = 1; copy < scale; copy++)
            std::memcpy(first + copy * rowstep, first, rowbytes);
    }
}

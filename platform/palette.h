// The classic sixteen colours: the one definition that the stock objects, the controls, the
// dialog frames, the icons and the headless display take their colours from.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace plat::palette {

constexpr COLORREF kBlack = RGB(0, 0, 0), kMaroon = RGB(128, 0, 0), kGreen = RGB(0, 128, 0),
                   kOlive = RGB(128, 128, 0), kNavy = RGB(0, 0, 128), kPurple = RGB(128, 0, 128),
                   kTeal = RGB(0, 128, 128), kSilver = RGB(192, 192, 192),
                   kGrey = RGB(128, 128, 128), kRed = RGB(255, 0, 0), kLime = RGB(0, 255, 0),
                   kYellow = RGB(255, 255, 0), kBlue = RGB(0, 0, 255), kFuchsia = RGB(255, 0, 255),
                   kAqua = RGB(0, 255, 255), kWhite = RGB(255, 255, 255);

// A colour as a pixel of the display's surfaces (0x00RRGGBB); a COLORREF keeps red lowest.
constexpr uint32_t pixel(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
static_assert(pixel(kMaroon) == 0x800000 && pixel(kNavy) == 0x000080);

}  // namespace plat::palette

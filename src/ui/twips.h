#pragma once
// The windows are laid out in twips (1/1440 inch), as their designs give
// every place and size; Qt places widgets in pixels.

namespace orvilex {

// Twips to pixels: 15 twips to a pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }

}  // namespace orvilex

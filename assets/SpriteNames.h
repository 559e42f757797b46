#pragma once
// Names of the pictures in the app's resources, as the game code uses them
// in engine::Image::sprite. The window backend maps each to a file under
// assets/ (a name "a/b" is the file assets/a/b.svg or .png).
namespace zepo::sprites {

// Cards: the face background (tinted with the card's colour), the back,
// the dimming overlay, and the symbols.
inline constexpr const char* kCardFace = "cards/face";
inline constexpr const char* kCardBack = "cards/back";
inline constexpr const char* kCardState = "cards/state";
// Rank symbols 0..12: digits 0-9, then skip, reverse, +2.
inline constexpr const char* kRankSymbols[13] = {
    "cards/rank_0", "cards/rank_1", "cards/rank_2", "cards/rank_3", "cards/rank_4",
    "cards/rank_5", "cards/rank_6", "cards/rank_7", "cards/rank_8", "cards/rank_9",
    "cards/skip",   "cards/reverse", "cards/plus2"};
inline constexpr const char* kPlusTwoCorner = "cards/plus2_corner";
inline constexpr const char* kPlusFourCorner = "cards/plus4_corner";
inline constexpr const char* kPlusFourDraw = "cards/plus4";
inline constexpr const char* kWild = "cards/wild";
// The per-colour shape behind the centre symbol, so colours differ by more
// than hue: red circle, green square, blue triangle, yellow diamond.
inline constexpr const char* kColorShapes[4] = {"cards/shape_red", "cards/shape_green", "cards/shape_blue",
                                                "cards/shape_yellow"};

}  // namespace zepo::sprites

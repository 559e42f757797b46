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

// The table.
inline constexpr const char* kBackgrounds[3] = {"BG1", "BG2", "BG3"};
// Tinted with the colour in force; a translucent glow, not a solid fill.
inline constexpr const char* kTableTint = "table/tint";
inline constexpr const char* kPlusTwoBadge = "badges/plus2";
inline constexpr const char* kPlusFourBadge = "badges/plus4";
inline constexpr const char* kSkipBadge = "badges/skip";
inline constexpr const char* kCaughtBadge = "badges/caught";
inline constexpr const char* kZepoCall = "badges/zepo";  // the call shown at a seat
inline constexpr const char* kZepoButton = "ui/zepo_button";
inline constexpr const char* kDirectionCW = "ui/direction_cw";
inline constexpr const char* kDirectionCCW = "ui/direction_ccw";
inline constexpr const char* kTimerRing = "ui/timer_ring";
inline constexpr const char* kSeatGlow = "ui/seat_glow";
inline constexpr const char* kAvatarFrame = "ui/avatar_frame";
inline constexpr const char* kPanel = "ui/panel";
inline constexpr const char* kButton = "ui/button";
inline constexpr const char* kBanner = "ui/banner";
inline constexpr const char* kChatIcon = "ui/chat";
inline constexpr const char* kUnreadBadge = "ui/badge";
inline constexpr const char* kMenuIcon = "ui/menu";
inline constexpr const char* kColorButtons[4] = {"ui/color_red", "ui/color_green", "ui/color_blue", "ui/color_yellow"};
// The two animation clips: frames "anim/wild_0".."anim/wild_7" and
// "anim/color_0".."anim/color_7".
inline constexpr const char* kWildClipPrefix = "anim/wild_";
inline constexpr const char* kColorClipPrefix = "anim/color_";
inline constexpr int kClipFrames = 8;
// Built-in avatars "avatars/1".."avatars/12".
inline constexpr const char* kAvatarPrefix = "avatars/";

// The title screen and the profile editor.
inline constexpr const char* kLogo = "ui/logo";
inline constexpr const char* kNamePlate = "ui/name_plate";
inline constexpr const char* kGreenButton = "buttons/green";
inline constexpr const char* kBlueButton = "buttons/blue";
inline constexpr const char* kYellowButton = "buttons/yellow";
inline constexpr const char* kRedButton = "buttons/red";
inline constexpr const char* kRoundButton = "buttons/round";
inline constexpr const char* kCloseButton = "buttons/close";
inline constexpr const char* kHintArrow = "ui/title/hint_arrow";      // points right
inline constexpr const char* kArrowButton = "ui/title/arrow_button";  // points right
inline constexpr const char* kAvatarMarker = "ui/title/avatar_marker";
inline constexpr const char* kToggleOn = "ui/title/toggle_on";
inline constexpr const char* kGreyButton = "buttons/grey";
// Turned by a Loader while something downloads.
inline constexpr const char* kSpinner = "ui/spinner";

// The result screen.
inline constexpr const char* kPlacePanel = "ui/place_panel";
inline constexpr const char* kCrown = "ui/crown";
inline constexpr const char* kRibbon = "ui/ribbon";

}  // namespace zepo::sprites

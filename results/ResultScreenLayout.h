#pragma once
#include "engine/GameObject.h"
#include "results/ResultScreen.h"

namespace zepo {

// Builds the result screen's object tree under `parent` (laid out in canvas
// units: 1920x1080, origin at the centre, y up), hidden, and returns its
// component. The tree:
//   ResultScreen            the screen (this component)
//     bg                    dims the table and takes its taps
//     Glow                  behind the winner presentation
//     Winner                scaled in when the local player won
//       Image, fb, Border, Crown, Ribbon, Title
//     Targets/target0..3    where the four placing panels go
//     1stPlace .. 4thPlace  placing panels, starting off screen
//       Glow (not on 1stPlace), bg, Image, fb, frame, Name, "Image (2)"/score
//     YouLost               text shown when the local player did not win
//     Continue              the continue button
ResultScreen& buildResultScreen(engine::GameObject& parent);

}  // namespace zepo

#pragma once
#include <vector>

#include "cards/Player.h"
#include "engine/GameObject.h"

namespace zepo {

class GameScene;

// Hands the ranked players to the result screen, and hides it again.
void presentResult(GameScene& table, const std::vector<Player*>& ranked);
void hideResultScreen(GameScene& table);
// Builds the result screen over the table, switched off, its continue
// control wired to the table.
engine::GameObject& buildResultScreenFor(GameScene& table, engine::GameObject& parent);

}  // namespace zepo

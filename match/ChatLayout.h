#pragma once
#include "ui/Look.h"

namespace zepo {

class GameScene;

// The chat button (its closed and opened looks and the unread badge) and the
// chat panel that slides in from the right edge, wired to `gs`.
void buildChat(LookBuilder& b, engine::GameObject& table, GameScene& gs);

}  // namespace zepo

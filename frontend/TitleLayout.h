#pragma once
#include "engine/Device.h"

namespace zepo {

// Builds the title screen under a screen root: the title panel, the profile
// editor, the dialogs, and the persistent services the first screen brings
// (the sound manager and the Facebook component).
void buildTitle(engine::Device& d, engine::GameObject& root);

// Registers "TitleScene".
void registerFrontendScreens(engine::Screens& screens);

}  // namespace zepo

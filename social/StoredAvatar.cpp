/*
 * Names the stored avatar's sprite by profile id: id 7 gives "avatars/7".
 */
#include "data/PreferenceManager.h"
#include "social/FBManager.h"

namespace zepo {

std::string storedAvatarSprite(engine::Device& d) { return "avatars/" + std::to_string(prefs(d).profileID()); }

}  // namespace zepo

#pragma once
#include <string>

#include "engine/Device.h"
#include "ui/Look.h"

namespace zepo {

class GameScene;

// What the share sheet is handed for a private room's invitation.
struct RoomInvitation {
  std::string subject;
  std::string text;
  std::string chooserTitle;
};

// Setting keys of the app's own identity, which the invitation names.
namespace config {
inline constexpr const char* kAppName = "app-name";
inline constexpr const char* kPackageId = "package-id";
inline constexpr const char* kDefaultAppName = "ZEPO";
inline constexpr const char* kDefaultPackageId = "com.zepo.cardgame";
}  // namespace config

// The invitation to the room `code`, from the device's settings.
RoomInvitation privateRoomInvitation(engine::Device& d, const std::string& code);

// The share dialog of the table: the code, a notice line ("copied"), and
// the two controls "share" and "close".
engine::GameObject& buildShareRoomDialog(LookBuilder& b, engine::GameObject& table, GameScene& gs);

}  // namespace zepo

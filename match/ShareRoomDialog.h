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
// The page the invitation links, where a friend plays in a browser; unset,
// the room server's own page (none for a server on this machine only).
inline constexpr const char* kInviteUrl = "invite-url";
}  // namespace config

// The link of the invitation, from the settings; empty: none.
std::string invitationLink(const engine::Settings& s);

// The invitation to the room `code`, from the device's settings.
RoomInvitation privateRoomInvitation(engine::Device& d, const std::string& code);

// The share dialog of the table: the code, a notice line ("copied"), and
// the two controls "share" and "close".
engine::GameObject& buildShareRoomDialog(LookBuilder& b, engine::GameObject& table, GameScene& gs);

}  // namespace zepo

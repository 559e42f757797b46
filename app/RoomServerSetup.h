#pragma once
#include <string>

#include "engine/Device.h"

namespace zepo::app {

// Plugs the network room client into every table of `d`, reaching the
// setting `server`. With the default (127.0.0.1:7420) and nothing answering
// there when a table connects, this process hosts the room server itself on
// loopback, so a second zepo on this machine meets the first. A debug line
// says which happened.
// `defaultServer` is the address that may be hosted (tests give a free port).
void installRoomService(engine::Device& d, const std::string& defaultServer = "127.0.0.1:7420");

}  // namespace zepo::app

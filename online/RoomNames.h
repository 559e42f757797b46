#pragma once
#include <string>

namespace zepo {

// The private room's code: the local time's seconds and hundredths, two
// digits each, then the number of players. 3.05 s past the minute with two
// players is "03052".
std::string makeRoomCode(double secondsOfMinute, int players);
// The local time's seconds within the current minute, with their fraction.
double localSecondsOfMinute();
// A random room's name: "KVRoom", the last frame's duration as a float
// prints, and a suffix so two creators at one frame rate do not collide.
std::string makeRandomRoomName(float lastFrameSeconds);

}  // namespace zepo

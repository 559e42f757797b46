#pragma once
#include <string>

namespace zepo::sim {

// Plays `games` refereed games of `members` members on the in-process hub
// at `latency` s a hop, each member its own device playing honestly through
// its refereed table, and checks every member's view: each game ends, all
// agree on the win order and on what they may all see after each outcome,
// each hand is what the end reveals, no card of another's hand reached a
// member before it was laid, and no move was refused. Prints one line a
// game; 0 when every check held.
int runRefereed(int members, int games, double latency, double maxGameSeconds);

}  // namespace zepo::sim

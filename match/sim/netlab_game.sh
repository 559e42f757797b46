#!/usr/bin/env bash
# One online game through a test network (scripts/netlab): zepo-roomd on a
# host of its own, each zepo-sim member's links through a host of its own
# with the link profile given, and the checks of what every table showed.
#
#   netlab_game.sh ROOMD SIM NETLAB TAG MEMBERS PROFILE EXPECT [zepo-sim args...]
#
# PROFILE: lan, wifi, mobile or bad, for every member's link. EXPECT: "over"
# (every table at game over, alike), "resume" (the same, and every planned
# drop resumed), "departure" (a drop past the seat hold: the member who went
# is told the connection is lost, the others that it left). Exits 77 when
# no test network can be made here. NETLAB_NODES=2: two zepo-roomd nodes
# of one cluster (a lobby in Redis), the members after the first through
# the other node.
#   netlab_game.sh link LAB NETLAB VERB N    what zepo-sim's --link-cmd runs
set -uo pipefail

if [ "${1:-}" = link ]; then
  # zepo-sim numbers member devices from 1; their hosts are m1, m2, ...
  exec "$3" "$4" "$2" "m$5"
fi

roomd=$1 sim=$2 netlab=$3 tag=$4 members=$5 profile=$6 expect=$7
shift 7
"$netlab" check || exit $?

lab="$tag$$"
lab=${lab:0:12}
simpid=
out=$(mktemp)
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null
  "$netlab" down "$lab"
  rm -f "$out" "$out".*
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

hosts=(srv=direct)
for i in $(seq 1 "$members"); do hosts+=("m$i=$profile"); done
t0=$(date +%s.%N)
NETLAB_OWNER=$$ "$netlab" up "$lab" "${hosts[@]}" || { echo "the test network did not come up"; exit 1; }
echo "network up in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
srvaddr=$("$netlab" addr "$lab" srv)
server="$srvaddr:7420"
cluster=()
if [ "${NETLAB_NODES:-1}" = 2 ]; then
  # Two nodes sharing a lobby in Redis, all on the server's host; the first
  # member makes the room on one, the others come through the other.
  "$netlab" exec "$lab" srv redis-server --bind 127.0.0.1 --port 6379 --save '' --appendonly no \
    >"$out.redis" 2>&1 &
  for _ in $(seq 1 50); do
    "$netlab" exec "$lab" srv redis-cli -p 6379 ping 2>/dev/null | grep -q PONG && break
    sleep 0.1
  done
  cluster=(--redis 127.0.0.1:6379)
  "$netlab" exec "$lab" srv "$roomd" --listen "$srvaddr:7421" --threads 2 --log "${cluster[@]}" \
    2>"$out.roomd2" >/dev/null &
  set -- --other-server "$srvaddr:7421" "$@"
fi
"$netlab" exec "$lab" srv "$roomd" --listen "$server" --threads 2 --log "${cluster[@]}" 2>"$out.roomd" >/dev/null &
for _ in $(seq 1 50); do
  grep -q 'listening' "$out.roomd" 2>/dev/null && { [ ${#cluster[@]} -eq 0 ] || grep -q 'listening' "$out.roomd2"; } &&
    break
  sleep 0.1
done
netns=()
for i in $(seq 1 "$members"); do netns+=(--netns "$("$netlab" ns "$lab" "m$i")"); done

"$sim" --online "$members" --server "$server" --games 1 --human computer --max-game-seconds 300 \
  "${netns[@]}" --link-cmd "$0 link $lab $netlab" "$@" >"$out" 2>&1 &
simpid=$!
wait "$simpid"
rc=$?
simpid=
cat "$out"
bytes=0
for i in $(seq 1 "$members"); do bytes=$((bytes + $("$netlab" bytes "$lab" "m$i"))); done
echo "wire_bytes=$bytes"

fail() { echo "FAIL: $*"; exit 1; }
if [ ${#cluster[@]} -gt 0 ]; then
  grep -q 'sent to .* for its room' "$out.roomd2" || fail "no member was sent from the other node to the room's"
fi
[ $rc -eq 0 ] || fail "zepo-sim exited $rc"
grep -q "^games=1 members=$members .*violations=0 digest_mismatches=0" "$out" || fail "a violation or the tables differ"
told=$(grep -c '^told game=0 ' "$out")
[ "$told" -eq "$members" ] || fail "told lines: $told of $members"
case $expect in
  over | resume)
    [ "$(grep -c '^told game=0 .* end=over ' "$out")" -eq "$members" ] || fail "not every table at game over"
    [ "$(grep '^told game=0 ' "$out" | sed 's/.* order=\([^ ]*\) .*/\1/' | sort -u | wc -l)" -eq 1 ] ||
      fail "the tables do not agree on the win order"
    grep -q '^departures=0 ' "$out" || fail "a departure"
    if [ "$expect" = resume ]; then
      grep -q '^resumes=[1-9]' "$out" && ! grep -q 'not made\|departed' "$out" || fail "a drop did not resume"
      # No seat is still shown away: each away the others were told of came back.
      grep '^told game=0 ' "$out" | sed 's/.* away_seen=\([0-9]*\) back_seen=\([0-9]*\)$/\1 \2/' |
        while read -r a b; do [ "$a" = "$b" ] || exit 1; done || fail "a seat is still shown away"
    fi
    ;;
  departure)
    gone=$(grep ': departed$' "$out" | sed 's/.* member=\([0-9]*\) .*/\1/')
    [ -n "$gone" ] || fail "no departure"
    grep "^told game=0 member=$gone " "$out" | grep -q 'end=connection_lost' ||
      fail "member $gone was not told its connection was lost"
    grep '^told game=0 ' "$out" | grep -v " member=$gone " | grep -qv 'left_message="Oops! Opponent has left the game!"' &&
      fail "another member was not told the opponent left"
    [ "$members" -eq 2 ] || fail "departure checks are for two members"
    ;;
  *) fail "unknown expectation $expect" ;;
esac
echo "PASS"

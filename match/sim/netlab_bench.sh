#!/usr/bin/env bash
# Figures of online games through a test network (scripts/netlab): LABS
# labs side by side, each playing GAMES games of MEMBERS members whose links
# all have PROFILE. Prints each lab's zepo-sim summary and the bytes its
# members' links carried, then the totals.
#
#   netlab_bench.sh ROOMD SIM NETLAB PROFILE MEMBERS LABS GAMES [zepo-sim args...]
set -uo pipefail
roomd=$1 sim=$2 netlab=$3 profile=$4 members=$5 labs=$6 games=$7
shift 7
"$netlab" check || exit $?
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait
  for l in $(seq 1 "$labs"); do "$netlab" down "nb$l$$" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

one() {
  local l=$1 lab="nb$1$$" hosts=(srv=direct) netns=() i
  shift
  for i in $(seq 1 "$members"); do hosts+=("m$i=$profile"); done
  NETLAB_OWNER=$$ "$netlab" up "$lab" "${hosts[@]}" || return 1
  local server
  server="$("$netlab" addr "$lab" srv):7420"
  "$netlab" exec "$lab" srv "$roomd" --listen "$server" --threads 2 --log 2>"$dir/roomd$l" >/dev/null &
  for _ in $(seq 1 50); do grep -q listening "$dir/roomd$l" 2>/dev/null && break; sleep 0.1; done
  for i in $(seq 1 "$members"); do netns+=(--netns "$("$netlab" ns "$lab" "m$i")"); done
  "$sim" --online "$members" --server "$server" --games "$games" --seed $((1000 * l)) --human computer \
    --max-game-seconds 600 "${netns[@]}" --link-cmd "$here/netlab_game.sh link $lab $netlab" "$@" >"$dir/out$l" 2>&1
  echo "rc=$?" >>"$dir/out$l"
  local bytes=0
  for i in $(seq 1 "$members"); do bytes=$((bytes + $("$netlab" bytes "$lab" "m$i"))); done
  echo "wire_bytes=$bytes" >>"$dir/out$l"
  "$netlab" down "$lab"
}

for l in $(seq 1 "$labs"); do
  one "$l" "$@" &
  pids+=($!)
done
wait "${pids[@]}"
pids=()
for l in $(seq 1 "$labs"); do
  echo "== lab $l"
  grep -v '^told ' "$dir/out$l"
done
cat "$dir"/out* | awk '
  /^games=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "games") g += kv[2]; if (kv[1] == "violations") v += kv[2]; if (kv[1] == "digest_mismatches") d += kv[2] } }
  /^departures=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "departures") dep += kv[2]; if (kv[1] == "links_lost") lost += kv[2] } }
  /^wire_bytes=/ { split($1, kv, "="); b += kv[2] }
  END { printf "total games=%d violations=%d digest_mismatches=%d departures=%d links_lost=%d wire_bytes_per_game=%.0f\n", g, v, d, dep, lost, g ? b / g : 0 }'

#!/bin/sh
# One online game of two members over a real zepo-roomd on a free port.
# $1: zepo-roomd, $2: zepo-sim; more arguments go to zepo-sim (e.g. drops,
# each of which must then resume).
roomd=$1 sim=$2
shift 2
out=$(mktemp) || exit 2
"$roomd" --listen 127.0.0.1:0 >"$out" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
port=
for i in $(seq 1 50); do
  port=$(sed -n 's/^zepo-roomd listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "zepo-roomd did not report its port"; exit 2; }
line=$("$sim" --online 2 --server "127.0.0.1:$port" --games 1 --seed 4 --human computer --max-game-seconds 400 "$@")
rc=$?
echo "$line"
[ $rc -eq 0 ] && echo "$line" | grep -q 'games=1 .*violations=0 digest_mismatches=0' || exit 1
# A drop that never resumed fails the run itself; each one planned was made.
[ $# -eq 0 ] || { echo "$line" | grep -q '^resumes=[1-9]' && ! echo "$line" | grep -q 'not made'; }

#!/bin/sh
# Games under house rules: they end, the same arguments give the same record
# byte for byte, each game's first line names the rules, and a plain run's
# lines never do. $1: zepo-sim; $2: the rules; more arguments go to zepo-sim.
sim=$1 rules=$2
shift 2
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
"$sim" --rules "$rules" --games 30 --events "$dir/a" "$@" || exit 1
"$sim" --rules "$rules" --games 30 --events "$dir/b" "$@" >/dev/null || exit 1
cmp "$dir/a" "$dir/b" || { echo "the same arguments gave another record"; exit 1; }
tables=$(grep -c '"ev":"table"' "$dir/a")
named=$(grep '"ev":"table"' "$dir/a" | grep -c "\"rules\":\"[a-z,-]*\"}\$")
ends=$(grep -c '"ev":"gameover"' "$dir/a")
[ "$tables" -eq 30 ] && [ "$named" -eq 30 ] && [ "$ends" -eq 30 ] ||
  { echo "tables=$tables named=$named gameovers=$ends of 30"; exit 1; }
# Each game's lines begin with its table line.
awk -F'"game":' '{ split($2, g, ","); if (g[1] != last) { if ($0 !~ /"ev":"table"/) exit 1; last = g[1] } }' "$dir/a" ||
  { echo "a game whose first line is not its table"; exit 1; }
"$sim" --games 2 --events "$dir/plain" >/dev/null || exit 1
! grep -q '"rules"' "$dir/plain" || { echo "a plain record names rules"; exit 1; }

#!/usr/bin/env bash
# A soak of the bounce search, run by hand, not by the tests. First through tarvel-orbit: one
# long orbit per table and ball radius (default 10^9 bounces); for each it reports whether the
# orbit escaped (some bounce reached no wall) from the --stats summary, and how far the speed
# drifted from a second run that keeps only the last row. Then through bench/escape_scan, which
# also watches that every chord stays inside (and a disc clear of the walls): 10^6 orbits aimed
# at the joints of the walls, and orbits from random starts of the same total number of bounces
# as above, for each radius, with the escapes of each table. Last through bench/table_soak: random
# valid tables (polygons convex and not, with many sides, rounded corners, bulged sides,
# obstacles, near-degenerate walls, from 1e-6 to some 8e5 across and far from the origin), each
# kept only when the validator takes it, with orbits for a point and a small disc through the
# scalar search and the vector lanes, turned round half way, every bounce held to an account of
# the walls apart from the model's (tests/support/escape_watch.h). Its summary line gives the
# tables tried and rejected, the bounces and the failures; each failure is kept as a seed (a table
# file and an orbit file) in build/soak/seeds, which `build/bench/table_soak --replay FILE`
# replays and tests/model/fixtures/soak/ keeps for the tests. Every figure is expected to be 0.
# Exits 1 when an orbit escaped or failed.
#   scripts/soak.sh [bounces] [parallel runs] [random tables: a count, or a time as 90s, 30m, 2h]
set -euo pipefail
cd "$(dirname "$0")/.."
bounces=${1:-1000000000}
parallel=${2:-7}
tables=${3:-1000}
tool=build/tools/orbit/tarvel-orbit
scan=build/bench/escape_scan
soak=build/bench/table_soak
[ -x "$tool" ] || { echo "build tarvel-orbit first (scripts/test.sh)" >&2; exit 2; }
[ -x "$scan" ] || { echo "build bench/escape_scan first (cmake --build build)" >&2; exit 2; }
[ -x "$soak" ] || { echo "build bench/table_soak first (cmake --build build)" >&2; exit 2; }
case "$tables" in
  *[0-9]s) limit=(--tables 1000000000 --seconds "${tables%s}") ;;
  *[0-9]m) limit=(--tables 1000000000 --seconds "$((${tables%m} * 60))") ;;
  *[0-9]h) limit=(--tables 1000000000 --seconds "$((${tables%h} * 3600))") ;;
  *[!0-9]* | '') echo "the random tables are a count or a time such as 30m, not '$tables'" >&2
                 exit 2 ;;
  *) limit=(--tables "$tables") ;;
esac
out=build/soak
mkdir -p "$out"

# A start well inside each table, at least 0.05 from every wall.
declare -A start=(
  [Sinai]=0.5,0.5 [Stadium]=0,0.3 [RoundRect]=0.5,0.5 [Annular]=0,-0.5
  [Triangle]=0,-0.5 [Petaloid]=0.5,-0.5 [NoHoles]=0,0)
velocity=0.1,0.05371

run_one() {
  local table=$1 radius=$2 name="$out/$1-r$2"
  local state="${start[$table]},$velocity"
  "$tool" --table "$table" --radius "$radius" --state "$state" --bounces "$bounces" --stats \
    --jobs 1 >"$name.stats" 2>"$name.err" || true
  "$tool" --table "$table" --radius "$radius" --state "$state" --bounces "$bounces" --jobs 2 \
    2>>"$name.err" | tail -n 1 >"$name.last" || true
}
export -f run_one
export tool bounces out velocity

jobs=()
for table in Sinai Stadium RoundRect Annular Triangle Petaloid NoHoles; do
  for radius in 0 0.05; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
    run_one "$table" "$radius" &
  done
done
wait

status=0
printf '%-10s %-6s %-8s %-22s %-22s %s\n' table radius escaped mean_free_path mean_abs_sin \
  speed_drift
for table in Sinai Stadium RoundRect Annular Triangle Petaloid NoHoles; do
  for radius in 0 0.05; do
    name="$out/$table-r$radius"
    IFS=, read -r _ n mfp sin escaped < <(tail -n 1 "$name.stats")
    IFS=, read -r _ _ _ _ _ _ vx vy < "$name.last"
    drift=$(awk -v vx="$vx" -v vy="$vy" -v v0="$velocity" 'BEGIN {
      split(v0, v, ","); s0 = sqrt(v[1]^2 + v[2]^2); s = sqrt(vx^2 + vy^2);
      printf "%.3e", (s - s0) / s0 }')
    printf '%-10s %-6s %-8s %-22s %-22s %s\n' "$table" "$radius" "$escaped" "$mfp" "$sin" "$drift"
    if [ "$escaped" != 0 ] || [ "$n" != "$bounces" ] || [ -s "$name.err" ]; then
      status=1
      cat "$name.err" >&2
    fi
  done
done

# The escape scan: aimed at the joints, then from random starts (1000 orbits sharing the bounces).
echo
printf '%-10s %-6s %-16s %s\n' table radius escapes_aimed escapes_random
for radius in 0 0.05; do
  "$scan" --aim-joints --orbits 1000000 --bounces 10 --radius "$radius" --threads "$parallel" \
    >"$out/aimed-r$radius" || status=1
  "$scan" --orbits 1000 --bounces $((bounces / 1000)) --radius "$radius" --threads "$parallel" \
    >"$out/random-r$radius" || status=1
  for table in Sinai Stadium RoundRect Annular Triangle Petaloid NoHoles; do
    aimed=$(awk -v t="$table" '$1 == t { print $4 }' "$out/aimed-r$radius")
    random=$(awk -v t="$table" '$1 == t { print $4 }' "$out/random-r$radius")
    printf '%-10s %-6s %-16s %s\n' "$table" "$radius" "${aimed:-?}" "${random:-?}"
  done
done

# The random tables: a failure's line names its table, search, radius and state, and its seed.
echo
rm -rf "$out/seeds"
"$soak" "${limit[@]}" --threads "$parallel" --keep "$out/seeds" >"$out/random-tables" || status=1
grep '^table ' "$out/random-tables" | head -n 20 >&2 || true
tail -n 1 "$out/random-tables"
exit $status

#!/usr/bin/env bash
# The whole-store benchmark: bash bench/month/store.sh [N]
#
# Writes a store month of N sales (default 30 000) with the demo generator (vexilo-demo --store:
# CAIXA 01, 02 and 03 with 40, 35 and 25 % of the sales, each its own database and series, every
# document in one folder, a few percent of document totals that differ from their sale) into a
# temporary folder, its databases on the Firebird server at 127.0.0.1:3050 (reused when one listens,
# else started here and stopped again by its pid), and measures, the two programs taking turns round
# after round so that the machine's noise hits both alike:
#   1. vexilo-cli reconcile --terminal "CAIXA 01": the one-terminal run of the largest terminal, on
#      the store's folder;
#   2. vexilo-cli reconcile --terminal all: the whole store, every terminal's book read side by side.
# Prints the medians, their ratio and the peak resident memory; exits with 1 when a target is missed:
#   whole store <= 1.5 x the largest terminal's run; peak memory <= 300 MB.
#
# Settings (environment): VEXILO_BENCH_ROUNDS (default 5), VEXILO_BUILD_DIR (default build),
# VEXILO_TEST_FB_PASSWORD (SYSDBA password of the server, default masterkey).
set -uo pipefail
cd "$(dirname "$0")/../.."

N=${1:-30000}
ROUNDS=${VEXILO_BENCH_ROUNDS:-5}
BUILD_DIR=${VEXILO_BUILD_DIR:-build}
PASSWORD=${VEXILO_TEST_FB_PASSWORD:-masterkey}
FROM=01/03/2026
TO=31/03/2026

cmake -S . -B "$BUILD_DIR" >/dev/null || exit 2
cmake --build "$BUILD_DIR" -j2 --target vexilo-cli vexilo-demo bench_measure >/dev/null \
  || { echo "store: build failed" >&2; exit 2; }
CLI=$BUILD_DIR/tools/cli/vexilo-cli
DEMO=$BUILD_DIR/tools/demo/vexilo-demo
MEASURE=$BUILD_DIR/bench/month/bench_measure

. scripts/fb-server.sh
TAG=store
. bench/month/common.sh

WORK=$(mktemp -d /tmp/vexilo-store.XXXXXX) || exit 2
chmod 0777 "$WORK" # the server's user creates the databases here
cleanup() {
  fb_server_down "$FB_STARTED_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bench_server

echo "store: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "store: writing a store month of $N sales and their files into $WORK/demo"
mkdir -p "$WORK/demo" && chmod 0777 "$WORK/demo"
"$DEMO" --out "$WORK/demo" --sales "$N" --seed 1 --month 2026-03 --server 127.0.0.1 --differences 3 --store \
  | tail -n 1 || exit 2
FOLDER=$WORK/demo/xml
FILES=$(find "$FOLDER" -maxdepth 1 -type f -iname '*.xml' | wc -l)

# One run of each, not measured: warms the file cache and the server.
"$CLI" reconcile --terminal "CAIXA 01" --from "$FROM" --to "$TO" >/dev/null || exit 2
"$CLI" reconcile --terminal all --from "$FROM" --to "$TO" >/dev/null || exit 2

# measure NAME PROGRAM ARGS...: one timed run; appends "NAME seconds maxrss_kb" to $WORK/times.


: >"$WORK/times"
for round in $(seq 1 "$ROUNDS"); do
  warm
  measure caixa01 /dev/null "$CLI" reconcile --terminal "CAIXA 01" --from "$FROM" --to "$TO"
  warm
  measure all /dev/null "$CLI" reconcile --terminal all --from "$FROM" --to "$TO"
  echo "store: round $round of $ROUNDS done"
done

awk -v files="$FILES" -v rounds="$ROUNDS" -f bench/month/medians.awk -f /dev/stdin "$WORK/times" <<'AWK'
END {
  one = median("caixa01"); all = median("all")
  printf "\n%d files, %d rounds, medians\n", files, rounds
  printf "%-44s %9s %9s\n", "measure", "seconds", "peak MB"
  printf "%-44s %9.2f %9.1f\n", "1 reconcile CAIXA 01 (largest terminal)", one, peak("caixa01")
  printf "%-44s %9.2f %9.1f\n", "2 reconcile all (3 terminals)", all, peak("all")
  ratio = all / one
  printf "\nwhole store / largest terminal:      %5.2f  (target <= 1.50)\n", ratio
  printf "peak memory of the whole store:      %5.1f MB (target <= 300)\n", peak("all")
  missed = 0
  if (ratio > 1.5) { print "store: TARGET MISSED: whole store against the largest terminal"; missed = 1 }
  if (peak("all") > 300) { print "store: TARGET MISSED: peak memory"; missed = 1 }
  exit missed
}
AWK
status=$?
echo "store: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status

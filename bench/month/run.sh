#!/usr/bin/env bash
# The month-scale benchmark: bash bench/month/run.sh [N]
#                      slow link: bash bench/month/run.sh --latency [N]
#
# Writes a month of N sales (default 30 000, about 6 items each, a few percent of document totals
# that differ from their sale) and their NFC-e files with the demo generator into a temporary
# folder, its databases on the Firebird server at 127.0.0.1:3050 (reused when one listens, else
# started here and stopped again by its pid), and measures in one run, the programs taking turns
# round after round so that the machine's noise hits all of them alike:
#   1. scan floor: the same files read and parsed by bare libxml2 on one thread (bench_xmlfloor);
#   2. vexilo-cli scan of the folder;
#   3. database floor: a bare Firebird client running the run's statements over 127.0.0.1, each
#      prepared once (bench_dbfloor);
#   4. vexilo-cli reconcile of the month against the same databases and folder;
#   5. vexilo-cli audit of the folder (every file read, classified and checked, all cores);
#   6. vexilo-cli audit --efd: the same held against the month's EFD ICMS/IPI file, which the demo
#      generator writes beside the folder (--efd: the documents under the normal tax regime, one
#      C100 and its C190 per NFC-e);
#   7. the peak resident memory of 2, 4, 5 and 6.
# Prints the medians, the ratios and the peak memory; exits with 1 when a target is missed:
#   scan files/s >= 1.4 x floor files/s; reconcile <= scan + 1.3 x database floor; peak <= 300 MB;
#   audit files/s >= 1.4 x floor files/s; audit --efd files/s >= 1.3 x floor files/s, and its cost
#   over the audit alone at most 0.1 s per 14 000 documents of the EFD file.
#
# Settings (environment): VEXILO_BENCH_ROUNDS (default 5), VEXILO_BUILD_DIR (default build),
# VEXILO_TEST_FB_PASSWORD (SYSDBA password of the server, default masterkey).
#
# --latency: the databases sit behind a link that holds each direction for a while, as a terminal's
# database reached over a LAN, Wi-Fi or a VPN. bench_relay, on 127.0.0.1:VEXILO_BENCH_RELAY_PORT
# (default 13050), passes the server's connections on with 0, 1 and 5 ms each way and counts the
# client's round trips; the generated installation names its databases 127.0.0.1/PORT:path, so the
# program reaches both through it. For a month of 3 000 sales (VEXILO_BENCH_SMALL) and one of N, at
# each delay: vexilo-cli reconcile (time, round trips, bytes received, peak memory; its output must
# not change with the delay) and the bare-client floor of the per-sale statements (bench_dbfloor).
# Over a delay the floor runs its first VEXILO_BENCH_FLOOR_SAMPLE (default 3 000) lookups and item
# statements and scales each phase to all of them (marked "~"). Exits with 1 when a target is missed,
# for N sales at 5 ms each way: reconcile at most 15 s and at least 40 times faster than the floor;
# at most 500 round trips; peak memory at most 300 MB.
set -uo pipefail
cd "$(dirname "$0")/../.."

MODE=plain
if [ "${1:-}" = "--latency" ]; then
  MODE=latency
  shift
fi
N=${1:-30000}
ROUNDS=${VEXILO_BENCH_ROUNDS:-5}
BUILD_DIR=${VEXILO_BUILD_DIR:-build}
PASSWORD=${VEXILO_TEST_FB_PASSWORD:-masterkey}
MONTH=2026-03
FROM=01/03/2026
TO=31/03/2026

cmake -S . -B "$BUILD_DIR" >/dev/null || exit 2
cmake --build "$BUILD_DIR" -j2 --target vexilo-cli vexilo-demo bench_xmlfloor bench_dbfloor bench_measure bench_relay \
  >/dev/null || { echo "month: build failed" >&2; exit 2; }
CLI=$BUILD_DIR/tools/cli/vexilo-cli
DEMO=$BUILD_DIR/tools/demo/vexilo-demo
XMLFLOOR=$BUILD_DIR/bench/month/bench_xmlfloor
DBFLOOR=$BUILD_DIR/bench/month/bench_dbfloor
MEASURE=$BUILD_DIR/bench/month/bench_measure
RELAY=$BUILD_DIR/bench/month/bench_relay

. scripts/fb-server.sh
TAG=month
. bench/month/common.sh

WORK=$(mktemp -d /tmp/vexilo-month.XXXXXX) || exit 2
chmod 0777 "$WORK" # the server's user creates the databases here
RELAY_PID=
cleanup() {
  if [ -n "$RELAY_PID" ]; then kill "$RELAY_PID" 2>/dev/null; wait "$RELAY_PID" 2>/dev/null; fi
  fb_server_down "$FB_STARTED_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bench_server

if [ "$MODE" = latency ]; then
  PORT=${VEXILO_BENCH_RELAY_PORT:-13050}
  SMALL=${VEXILO_BENCH_SMALL:-3000}
  SAMPLE=${VEXILO_BENCH_FLOOR_SAMPLE:-3000}
  LROUNDS=${VEXILO_BENCH_ROUNDS:-1}
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    echo "month: port $PORT is taken; set VEXILO_BENCH_RELAY_PORT" >&2
    exit 2
  fi

  # relay_up DELAY: the relay with that delay, its counters in $WORK/relay.stats.
  relay_up() {
    "$RELAY" "$PORT" 3050 "$1" "$WORK/relay.stats" &
    RELAY_PID=$!
    local i
    for i in $(seq 1 50); do
      (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
      sleep 0.1
    done
    relay_settle 1 # the probe's own connection
  }
  relay_down() {
    kill "$RELAY_PID" 2>/dev/null
    wait "$RELAY_PID" 2>/dev/null
    RELAY_PID=
  }
  stat_of() { sed -n "s/.*$1=\([0-9]*\).*/\1/p" "$WORK/relay.stats"; }
  # relay_settle CONNECTIONS: waits until that many connections were made and all have closed.
  relay_settle() {
    local i
    for i in $(seq 1 100); do
      [ "$(stat_of open)" = 0 ] && [ "$(stat_of connections)" -ge "$1" ] && return 0
      sleep 0.05
    done
  }

  : >"$WORK/latency"
  echo "month: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for size in "$SMALL" "$N"; do
    DIR=$WORK/demo-$size
    mkdir -p "$DIR" && chmod 0777 "$DIR"
    echo "month: writing $size sales and their files into $DIR"
    "$DEMO" --out "$DIR" --sales "$size" --seed 1 --month "$MONTH" --server 127.0.0.1 --address "127.0.0.1/$PORT" \
      --differences 3 | tail -n 1 || exit 2
    VEXILO_HOME=$DIR "$CLI" scan "$DIR/xml" >"$WORK/scan-$size" || exit 2
    awk -F';' 'NF == 13 && $2 != "" { print $2 }' "$WORK/scan-$size" >"$WORK/numbers-$size"
    for delay in 0 1 5; do
      relay_up "$delay"
      for round in $(seq 1 "$LROUNDS"); do
        find "$DIR/xml" -maxdepth 1 -type f -print0 | xargs -0 cat >/dev/null
        before_c=$(stat_of connections) before_r=$(stat_of round_trips) before_d=$(stat_of bytes_down)
        line=$(VEXILO_HOME=$DIR "$MEASURE" "$WORK/out-$size-$delay" "$CLI" reconcile --terminal "CAIXA 01" \
          --from "$FROM" --to "$TO") || exit 2
        case "$line" in *status=0*) ;; *) echo "month: reconcile failed ($line)" >&2; exit 1 ;; esac
        relay_settle $((before_c + 3))
        rt=$(($(stat_of round_trips) - before_r)) down=$(($(stat_of bytes_down) - before_d))
        echo "reconcile $size $delay $(echo "$line" | sed 's/seconds=\([^ ]*\) maxrss_kb=\([^ ]*\).*/\1 \2/') $rt $down" \
          >>"$WORK/latency"
        printf 'month:   %6d sales, %s ms each way: reconcile %s round_trips=%d bytes_down=%d\n' "$size" "$delay" \
          "$line" "$rt" "$down"
        if ! cmp -s "$WORK/out-$size-$delay" "$WORK/out-$size-0"; then
          echo "month: the reconciliation printed something else at $delay ms" >&2
          exit 1
        fi
      done
      sample=$SAMPLE
      [ "$delay" = 0 ] && sample=$((size * 2))
      before_c=$(stat_of connections) before_r=$(stat_of round_trips)
      line=$("$DBFLOOR" "127.0.0.1/$PORT:$DIR/frente01.fdb" "$WORK/numbers-$size" 2026-03-01 2026-03-31 "$sample") \
        || exit 2
      relay_settle $((before_c + 1))
      rt=$(($(stat_of round_trips) - before_r))
      echo "floor $size $delay $line round_trips=$rt" | awk '{
          for (i = 4; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
          statements = v["lookups"] + v["book"]; run = v["lookups_run"] + v["items_run"]
          printf "floor %s %s %s %d %d %d\n", $2, $3, v["estimated_seconds"], v["round_trips"] * statements / run,
            run < statements, v["round_trips"] }' >>"$WORK/latency"
      printf 'month:   %6d sales, %s ms each way: floor %s round_trips=%d\n' "$size" "$delay" "$line" "$rt"
      relay_down
    done
  done
  echo "month: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

  awk -v small="$SMALL" -v big="$N" '
    $1 == "reconcile" { k = $2 " " $3; n[k]++; t[k, n[k]] = $4; rss[k] = $5 > rss[k] ? $5 : rss[k]; rt[k] = $6; down[k] = $7 }
    $1 == "floor" { k = $2 " " $3; ft[k] = $4; frt[k] = $5; est[k] = $6 }
    function median(k,   m, i, j, x, v) {
      m = n[k]
      for (i = 1; i <= m; ++i) v[i] = t[k, i]
      for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
      return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    END {
      printf "\n%-7s %-9s %14s %12s %11s %9s %15s %13s %8s\n", "sales", "each way", "reconcile (s)", "round trips",
        "MB fetched", "peak MB", "floor (s)", "floor trips", "ratio"
      split(small " " big, sizes, " ")
      for (s = 1; s <= 2; ++s) for (d = 0; d <= 5; d += (d == 0 ? 1 : 4)) {
        k = sizes[s] " " d; r = median(k); mark = est[k] ? "~" : " "
        printf "%-7d %-9s %14.2f %12d %11.2f %9.1f %14.2f%s %12d%s %8.1f\n", sizes[s], d " ms", r, rt[k],
          down[k] / 1048576, rss[k] / 1024, ft[k], mark, frt[k], mark, ft[k] / r
        if (rss[k] / 1024 > peak) peak = rss[k] / 1024
      }
      k = big " 5"; r = median(k)
      printf "\nround trips per MB fetched: %.0f (%d sales), %.0f (%d sales)\n", rt[small " 5"] / (down[small " 5"] / 1048576),
        small, rt[k] / (down[k] / 1048576), big
      printf "%d sales, 5 ms each way: reconcile %.2f s (target <= 15), %.1f times faster than the floor (target >= 40), %d round trips (target <= 500)\n",
        big, r, ft[k] / r, rt[k]
      printf "peak memory of the reconciliation: %.1f MB (target <= 300)\n", peak
      missed = 0
      if (r > 15) { print "month: TARGET MISSED: reconcile time at 5 ms"; missed = 1 }
      if (ft[k] / r < 40) { print "month: TARGET MISSED: speed against the per-sale floor"; missed = 1 }
      if (rt[k] > 500) { print "month: TARGET MISSED: round trips"; missed = 1 }
      if (peak > 300) { print "month: TARGET MISSED: peak memory"; missed = 1 }
      exit missed
    }' "$WORK/latency"
  exit $?
fi

echo "month: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "month: writing $N sales and their files into $WORK/demo"
mkdir -p "$WORK/demo" && chmod 0777 "$WORK/demo"
"$DEMO" --out "$WORK/demo" --sales "$N" --seed 1 --month "$MONTH" --server 127.0.0.1 --differences 3 --efd \
  | tail -n 3 || exit 2
FOLDER=$WORK/demo/xml
EFD=$WORK/demo/efd.txt
EFD_DOCS=$(grep -c '^|C100|1|0||65|' "$EFD")
FRENTE=127.0.0.1:$WORK/demo/frente01.fdb
FILES=$(find "$FOLDER" -maxdepth 1 -type f -iname '*.xml' | wc -l)

# One run of each, not measured: warms the file cache and the server, and gives the NFC-e numbers
# of the folder (the XML grid's column 2) that the database floor looks up.
"$XMLFLOOR" "$FOLDER" >/dev/null || exit 2
"$CLI" scan "$FOLDER" >"$WORK/scan.first" || exit 2
"$CLI" audit "$FOLDER" >"$WORK/audit.first" || exit 2
"$CLI" audit "$FOLDER" --efd "$EFD" >"$WORK/auditefd.first" || exit 2
awk -F';' 'NF == 13 && $2 != "" { print $2 }' "$WORK/scan.first" >"$WORK/numbers"
"$DBFLOOR" "$FRENTE" "$WORK/numbers" 2026-03-01 2026-03-31 >/dev/null || exit 2

# measure and warm (common.sh): the files are read again just before each measured program, as the
# machine may drop cached pages within seconds (proactive reclaim), and a cold folder would charge
# its reads to whichever program comes first.

: >"$WORK/times"
for round in $(seq 1 "$ROUNDS"); do
  warm
  measure xmlfloor /dev/null "$XMLFLOOR" "$FOLDER"
  warm
  measure scan "$WORK/scan.out" "$CLI" scan "$FOLDER"
  cmp -s "$WORK/scan.out" "$WORK/scan.first" || { echo "month: the scan printed something else" >&2; exit 1; }
  warm
  measure dbfloor /dev/null "$DBFLOOR" "$FRENTE" "$WORK/numbers" 2026-03-01 2026-03-31
  warm
  measure reconcile "$WORK/reconcile.out" "$CLI" reconcile --terminal "CAIXA 01" --from "$FROM" --to "$TO"
  warm
  measure audit "$WORK/audit.out" "$CLI" audit "$FOLDER"
  cmp -s "$WORK/audit.out" "$WORK/audit.first" || { echo "month: the audit printed something else" >&2; exit 1; }
  warm
  measure auditefd "$WORK/auditefd.out" "$CLI" audit "$FOLDER" --efd "$EFD"
  cmp -s "$WORK/auditefd.out" "$WORK/auditefd.first" ||
    { echo "month: the audit with --efd printed something else" >&2; exit 1; }
  echo "month: round $round of $ROUNDS done"
done

awk -v files="$FILES" -v rounds="$ROUNDS" -v efddocs="$EFD_DOCS" -f bench/month/medians.awk -f /dev/stdin \
  "$WORK/times" <<'AWK'
END {
  xf = median("xmlfloor"); sc = median("scan"); df = median("dbfloor"); rc = median("reconcile")
  au = median("audit"); ae = median("auditefd")
  printf "\n%d files, %d rounds, medians\n", files, rounds
  printf "%-38s %9s %11s %9s\n", "measure", "seconds", "files/s", "peak MB"
  printf "%-38s %9.2f %11.0f %9s\n", "1 scan floor (bare libxml2, 1 thread)", xf, files / xf, "-"
  printf "%-38s %9.2f %11.0f %9.1f\n", "2 vexilo-cli scan", sc, files / sc, peak("scan")
  printf "%-38s %9.2f %11s %9s\n", "3 database floor (bare client)", df, "-", "-"
  printf "%-38s %9.2f %11.0f %9.1f\n", "4 vexilo-cli reconcile", rc, files / rc, peak("reconcile")
  printf "%-38s %9.2f %11.0f %9.1f\n", "5 vexilo-cli audit", au, files / au, peak("audit")
  printf "%-38s %9.2f %11.0f %9.1f\n", "6 vexilo-cli audit --efd", ae, files / ae, peak("auditefd")
  scanRatio = xf / sc; dbRatio = (rc - sc) / df; auditRatio = xf / au; efdRatio = xf / ae
  efdCost = (ae - au) * 14000 / (efddocs > 0 ? efddocs : 1)
  printf "\nscan speed / floor speed:            %5.2f  (target >= 1.40)\n", scanRatio
  printf "(reconcile - scan) / database floor: %5.2f  (target <= 1.30)\n", dbRatio
  printf "peak memory of the reconciliation:   %5.1f MB (target <= 300)\n", peak("reconcile")
  printf "audit speed / floor speed:           %5.2f  (target >= 1.40)\n", auditRatio
  printf "audit --efd speed / floor speed:     %5.2f  (target >= 1.30)\n", efdRatio
  printf "EFD cost per 14 000 documents:       %5.3f s (target <= 0.100; %d C100 of model 65)\n", efdCost, efddocs
  missed = 0
  if (scanRatio < 1.4) { print "month: TARGET MISSED: scan"; missed = 1 }
  if (dbRatio > 1.3) { print "month: TARGET MISSED: reconciliation database work"; missed = 1 }
  if (peak("reconcile") > 300) { print "month: TARGET MISSED: peak memory"; missed = 1 }
  if (auditRatio < 1.4) { print "month: TARGET MISSED: audit"; missed = 1 }
  if (efdRatio < 1.3) { print "month: TARGET MISSED: audit with --efd"; missed = 1 }
  if (efdCost > 0.1) { print "month: TARGET MISSED: EFD reading cost"; missed = 1 }
  exit missed
}
AWK
status=$?
echo "month: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status

# Shared by the month benchmarks (sourced by run.sh and store.sh): a program timed into
# $WORK/times, and the page cache warmed before each measure. Needs TAG (the lines' prefix),
# MEASURE (bench_measure), WORK and FOLDER; the medians are read back with medians.awk.

# measure NAME OUT PROGRAM ARGS...: runs the program once, its standard output into OUT, and adds
# "NAME seconds maxrss_kb" to $WORK/times; a run that fails ends the benchmark.
measure() {
  local name=$1 out=$2
  shift 2
  local line
  line=$("$MEASURE" "$out" "$@") || exit 2
  case "$line" in *status=0*) ;; *) echo "$TAG: $name failed ($line)" >&2; exit 1 ;; esac
  echo "$name $(echo "$line" | sed 's/seconds=\([^ ]*\) maxrss_kb=\([^ ]*\).*/\1 \2/')" >>"$WORK/times"
  printf '%s:   %-10s %s\n' "$TAG" "$name" "$line"
}

warm() {
  find "$FOLDER" -maxdepth 1 -type f -print0 | xargs -0 cat >/dev/null
  cat "$WORK"/demo/*.fdb >/dev/null 2>&1 || true # readable when run as root or as the server's user
}

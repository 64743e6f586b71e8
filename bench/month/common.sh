# Shared by the month benchmarks (sourced by run.sh and store.sh, after scripts/fb-server.sh): the
# server and the programs' environment, a program timed into $WORK/times, and the page cache warmed
# before each measure. Needs TAG (the lines' prefix), PASSWORD, MEASURE (bench_measure), WORK and
# FOLDER; the medians are read back with medians.awk.

# The Firebird server up (reused when one listens, else started here), SYSDBA's login checked, and
# the environment every program of the benchmark runs in.
bench_server() {
  fb_server_up || exit 2
  fb_login_works "$PASSWORD" "$WORK" || { echo "$TAG: SYSDBA cannot log in; set VEXILO_TEST_FB_PASSWORD" >&2; exit 2; }
  export ISC_PASSWORD=$PASSWORD
  export VEXILO_HOME=$WORK/demo
  export LC_ALL=C.UTF-8
  if [ "$(id -u)" -ne 0 ]; then
    export FIREBIRD_LOCK=$WORK/firebird-lock
    mkdir -p "$FIREBIRD_LOCK"
  fi
}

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

#!/usr/bin/env bash
# A throwaway PostgreSQL server for the results database's tests and benchmark: a cluster made
# with initdb in a temporary folder of its own, listening on a Unix socket in that folder only
# (no TCP port), run as an unprivileged user (nobody when called as root), trust
# authentication for its own socket.
#
#   pg-test-cluster.sh start STATEFILE   makes and starts one; STATEFILE gets its folder
#                                        (line 1) and a URL for its "nulbase" database (line 2)
#   pg-test-cluster.sh stop STATEFILE    stops it and removes its folder and STATEFILE
#   pg-test-cluster.sh restart STATEFILE / halt STATEFILE   start or stop the same cluster
#                                        again, keeping its data (the tests' server outage)
#
# NULBASE_PG_FSYNC=on makes the server flush as a real one does (the benchmark); the tests
# run without it.
#
# It fails, saying why, when the server cannot be made or started; it never skips.
set -euo pipefail

command="${1:-}"
state="${2:-}"
if [ -z "$command" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop|halt|restart STATEFILE" >&2
  exit 2
fi

bindir=""
for candidate in "${NULBASE_PG_BINDIR:-}" /usr/lib/postgresql/*/bin; do
  if [ -n "$candidate" ] && [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
    bindir="$candidate"
  fi
done
if [ -z "$bindir" ]; then
  echo "pg-test-cluster.sh: no PostgreSQL server found (initdb and pg_ctl under" \
    "/usr/lib/postgresql/*/bin); install the Debian package postgresql" >&2
  exit 1
fi

# PostgreSQL refuses to run as root; then the cluster belongs to nobody.
as_server=()
server_user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  server_user=nobody
  as_server=(runuser -u nobody --)
fi

pg_ctl_in() {
  "${as_server[@]}" "$bindir/pg_ctl" -D "$1/data" "${@:2}"
}

start_server() {
  local dir="$1"
  if ! pg_ctl_in "$dir" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c fsync=${NULBASE_PG_FSYNC:-off} -c max_connections=60" start >/dev/null; then
    echo "pg-test-cluster.sh: the PostgreSQL server in $dir did not start:" >&2
    cat "$dir/server.log" >&2 || true
    return 1
  fi
}

stop_named_in() {
  local dir
  dir="$(head -n 1 "$1")"
  case "$dir" in
    */nulbase-pg.*) ;;
    *)
      echo "pg-test-cluster.sh: $1 does not name a test cluster" >&2
      return 1
      ;;
  esac
  if [ -d "$dir/data" ]; then
    pg_ctl_in "$dir" -m fast -w stop >/dev/null 2>&1 || true
  fi
  echo "$dir"
}

case "$command" in
  start)
    # A cluster left by a run that never stopped it (a crash, a repeated fixture) goes first.
    if [ -f "$state" ]; then
      old="$(stop_named_in "$state")" && rm -rf "$old"
      rm -f "$state"
    fi
    # Where nobody can reach it when we are root (root's own TMPDIR may be closed to others).
    tmp="${TMPDIR:-/tmp}"
    if [ "$(id -u)" -eq 0 ]; then
      tmp=/tmp
    fi
    dir="$(mktemp -d "$tmp/nulbase-pg.XXXXXX")"
    if [ "$(id -u)" -eq 0 ]; then
      chown "$server_user" "$dir"
    fi
    if ! "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U "$server_user" -A trust \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
      echo "pg-test-cluster.sh: initdb failed in $dir:" >&2
      cat "$dir/initdb.log" >&2
      rm -rf "$dir"
      exit 1
    fi
    if ! start_server "$dir"; then
      rm -rf "$dir"
      exit 1
    fi
    if ! "${as_server[@]}" "$bindir/createdb" -h "$dir" -U "$server_user" nulbase \
      >"$dir/createdb.log" 2>&1; then
      echo "pg-test-cluster.sh: createdb failed:" >&2
      cat "$dir/createdb.log" >&2
      pg_ctl_in "$dir" -m immediate stop >/dev/null 2>&1 || true
      rm -rf "$dir"
      exit 1
    fi
    printf '%s\npostgresql://%s@/nulbase?host=%s\n' "$dir" "$server_user" "$dir" >"$state"
    ;;
  stop | halt | restart)
    if [ ! -f "$state" ]; then
      if [ "$command" = stop ]; then
        # Nothing running (the start failed, or it was stopped already).
        exit 0
      fi
      echo "pg-test-cluster.sh: no state file $state (was the cluster started?)" >&2
      exit 1
    fi
    if [ "$command" = restart ]; then
      start_server "$(head -n 1 "$state")"
      exit 0
    fi
    dir="$(stop_named_in "$state")"
    if [ "$command" = stop ]; then
      rm -rf "$dir"
      rm -f "$state"
    fi
    ;;
  *)
    echo "usage: $0 start|stop|halt|restart STATEFILE" >&2
    exit 2
    ;;
esac

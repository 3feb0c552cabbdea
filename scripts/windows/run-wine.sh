#!/usr/bin/env bash
# The Windows build under Wine against the demo back office running natively on
# loopback, as ./run.sh does for the Linux build: the back office's own CA is shipped
# beside the program, as a shop ships its own.
source "$(dirname "$0")/common.sh"
source "$WIN_DIR/wine-env.sh"

export ORVEL_DEMO_USER="${ORVEL_DEMO_USER:-kassir}"
export ORVEL_DEMO_PASSWORD="${ORVEL_DEMO_PASSWORD:-demo-2026}"
PORT="${ORVEL_DEMO_PORT:-8443}"
DATA_DIR="${ORVEL_DEMO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvel-backoffice}"

"$ROOT/scripts/install-deps.sh"
cmake --preset default -S "$ROOT" >/dev/null
cmake --build "$ROOT/build/default" --target orvel-backoffice >/dev/null

SERVER_PID=""
cleanup() {
    [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    return 0
}
trap cleanup EXIT
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    log "a back office is already listening on port $PORT; using it"
else
    mkdir -p "$DATA_DIR"
    "$ROOT/build/default/backoffice/orvel-backoffice" --data-dir "$DATA_DIR" --port "$PORT" --seed \
        --history 5000 >"$DATA_DIR/backoffice.out" 2>"$DATA_DIR/backoffice.log" &
    SERVER_PID=$!
    for _ in $(seq 100); do
        grep -q listening "$DATA_DIR/backoffice.out" 2>/dev/null && break
        kill -0 "$SERVER_PID" 2>/dev/null || { cat "$DATA_DIR/backoffice.log" >&2; exit 1; }
        sleep 0.2
    done
fi

"$WIN_DIR/build-client.sh" -- -DORVEL_BASE_URL="https://127.0.0.1:$PORT/api" -DORVEL_BUNDLE_CA="$DATA_DIR/ca.pem"
echo
echo "  Demo sign-in:  Email: $ORVEL_DEMO_USER    Пароль: $ORVEL_DEMO_PASSWORD"
echo
if [[ -z ${DISPLAY:-} ]]; then
    xvfb-run -a -s "-screen 0 1366x768x24" wine "$ROOT/build/windows/dist/orvel-cashier.exe"
else
    wine "$ROOT/build/windows/dist/orvel-cashier.exe"
fi

#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the simulated Tolva server
# as this machine's local server and as a tool server (one process, one
# traffic), on a private bus and a private registry store, and starts
# Tessaline with its data folder in build/demo, showing the local system and
# the simulated remote system with live traffic. Closing the window ends the
# simulator too. Without a display it says so and shows the same live trace
# in the terminal with tessaline-trace until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

demo="$PWD/build/demo"
mkdir -p "$demo/data"
# Nothing of the user's is touched: the store, the bus and the data folder
# are the demo's own.
export TOLVA_REGISTRY="$demo/TolvaRegistry"
export XDG_DATA_HOME="$demo/data"
unset DBUS_SESSION_BUS_ADDRESS
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null)
export TOLVA_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
bus_pid=$(echo "$bus" | sed -n 2p)

sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    kill "$bus_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The tool server on its usual port, so the remote system this demo stored
# at its last run connects again; another free port when that one is taken.
start_sim() {
    rm -f "$demo/tool-server.port"
    build/release/sim/tolva-sim --local --tool-server --listen "127.0.0.1:$1" \
        --port-file "$demo/tool-server.port" --ports 8 --rate 20 --demo 2>"$demo/tolva-sim.log" &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -s "$demo/tool-server.port" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
start_sim 16410 || start_sim 0 || { echo "tolva-sim did not start; see $demo/tolva-sim.log" >&2; exit 1; }
port=$(cat "$demo/tool-server.port")

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here: showing the simulated local server's live trace in the terminal instead (Ctrl-C ends it)."
    build/release/trace/tessaline-trace --local --prompts || true
    exit 0
fi
build/release/app/tessaline --connect "Simulated Remote;127.0.0.1;$port;tolva;tolva"

# Shared steps of the end-to-end scripts, sourced with the paths of kaoqin and
# kaoqin-admin as arguments. Runs under xvfb-run: a private configuration in a
# temporary folder, the real program, and timeouts so that a hang fails the test.
set -euo pipefail

kaoqin=$1
admin=$2
work=$(mktemp -d)
output=$work/output
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The AT-SPI helpers import a module of this folder: no byte-code cache in the source tree.
export PYTHONDONTWRITEBYTECODE=1
database=$XDG_DATA_HOME/kaoqin/kq.sqlite

source "$(dirname "${BASH_SOURCE[0]}")/xdo.sh"

cleanup() {
    stop_running
    rm -rf "$work"
}
trap cleanup EXIT

start_kaoqin() {
    "$kaoqin" >"$output" 2>&1 &
    pid=$!
}

#!/usr/bin/env bash
# Builds the program and the bare view, then runs the start-up benchmark on its own X display
# inside a private network namespace, where the program's fixed ports are free of other runs.
# Arguments go to run.mjs (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/CMakeCache.txt ]] || cmake --preset default
cmake --build --preset default --target hostara bench_startup_bare >&2
namespace=(unshare -n)
((EUID == 0)) || namespace=(unshare -rn)
exec "${namespace[@]}" sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/startup/run.mjs "$@"' run.sh "$@"

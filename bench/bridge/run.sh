#!/usr/bin/env bash
# Builds the program and the comparison servers, then runs the bridge benchmark inside a
# private network namespace, where the program's fixed port is free of other runs.
# Arguments go to run.mjs (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/CMakeCache.txt ]] || cmake --preset default
cmake --build --preset default --target hostara hostara_html bench_webchannel_server bench_echo_server
[[ -d tests/node_modules ]] || npm ci --prefix tests --no-audit --no-fund
namespace=(unshare -n)
((EUID == 0)) || namespace=(unshare -rn)
exec "${namespace[@]}" sh -c 'ip link set lo up && exec node bench/bridge/run.mjs "$@"' run.sh "$@"

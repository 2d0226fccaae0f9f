#!/usr/bin/env bash
# Builds the program, its page and the simulated encoders the soak uses, then runs the soak in
# a network namespace and a temporary folder of its own (tests/isolated.sh), where the
# channel's port is free whatever else runs. Arguments go to run.mjs (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/CMakeCache.txt ]] || cmake --preset default >&2
cmake --build --preset default --target hostara hostara_html prorfl_simulator lcrfrw_simulator >&2
[[ -d tests/node_modules ]] || npm ci --prefix tests --no-audit --no-fund >&2
exec tests/isolated.sh node bench/soak/run.mjs "$@"

#!/usr/bin/env bash
# Builds the program and its page, makes a certificate authority and a server certificate for
# 127.0.0.1, then runs the page-path relay benchmark in a network and mount namespace of its own:
# the channel's fixed port is free there, and the authority is added to the system's trust store
# (/etc/ssl/certs, bound over with a copy) for the program alone. Arguments go to run.mjs (see
# bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f build/CMakeCache.txt ]] || cmake --preset default >&2
cmake --build --preset default --target hostara hostara_html >&2
[[ -d tests/node_modules ]] || npm ci --prefix tests --no-audit --no-fund >&2

pki=$(mktemp -d "${TMPDIR:-/tmp}/hostara-bench-relay.XXXXXX")
trap 'rm -rf "$pki"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Hostara bench authority" \
    -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$pki/server.key" \
    -out "$pki/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$pki/server.ext"
openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -days 2 -extfile "$pki/server.ext" -out "$pki/server.pem" 2>/dev/null
mkdir "$pki/certs"
cat /etc/ssl/certs/ca-certificates.crt "$pki/ca.pem" >"$pki/certs/ca-certificates.crt"
cp "$pki/ca.pem" "$pki/certs/$(openssl x509 -hash -noout -in "$pki/ca.pem").0"
export HOSTARA_BENCH_PKI=$pki
# A temporary folder of its own: the program's single-instance guard lives there, so a copy
# started by another benchmark or test does not turn this one away.
mkdir "$pki/tmp"
export TMPDIR=$pki/tmp

# A process namespace too, with the shell as its first process: whatever the runner started goes
# with it when the runner ends, even when it stopped with an error.
namespace=(unshare -n -m -p --fork --mount-proc)
((EUID == 0)) || namespace=(unshare -r -n -m -p --fork --mount-proc)
"${namespace[@]}" sh -c 'ip link set lo up && mount --bind "$HOSTARA_BENCH_PKI/certs" /etc/ssl/certs &&
    node bench/relay/run.mjs "$@"' run.sh "$@"

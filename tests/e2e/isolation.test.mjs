// The wrapper every program-starting test runs through (tests/isolated.sh): its own network
// namespace and temporary folder, and, where no namespace may be made, a one-line refusal when
// another program holds the channel's port.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const wrapper = fileURLToPath(new URL('../isolated.sh', import.meta.url));

function holdPort(port) {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => resolve(server));
    });
}

function run(command, env = {}) {
    return spawnSync(wrapper, ['sh', '-c', command], { encoding: 'utf8', env: { ...process.env, ...env } });
}

// A PATH on which unshare always fails, as on a machine that allows no namespaces.
function withoutNamespaces() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'no-unshare-'));
    fs.writeFileSync(path.join(dir, 'unshare'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
    return { PATH: `${dir}:${process.env.PATH}` };
}

test('the wrapped command has the port to itself, and a temporary folder that goes with it', async () => {
    const holder = await holdPort(12345);
    try {
        const result = run(`python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 12345))" &&
                            echo "$TMPDIR" && touch "$TMPDIR/left-over"`);
        assert.equal(result.status, 0, result.stderr);
        const folder = result.stdout.trim();
        assert.ok(folder.startsWith(path.join(os.tmpdir(), 'hostara-test.')), folder);
        assert.equal(fs.existsSync(folder), false);
    } finally {
        holder.close();
    }
});

test('without namespaces a taken port stops the test with one line naming its holder', async () => {
    const holder = await holdPort(12345);
    try {
        const result = run('echo ran', withoutNamespaces());
        assert.equal(result.status, 1);
        assert.equal(result.stdout, '');
        const lines = result.stderr.split('\n').filter(Boolean);
        assert.equal(lines.length, 1, result.stderr);
        assert.match(lines[0], new RegExp(`^Port 12345 is taken by node \\(pid ${process.pid}\\),`));
    } finally {
        holder.close();
    }
});

test('without namespaces a free port lets the test run, with its exit status', () => {
    const result = run('echo "ran in $TMPDIR"; exit 3', withoutNamespaces());
    assert.equal(result.status, 3, result.stderr);
    assert.match(result.stdout, /^ran in .*hostara-test\./);
});

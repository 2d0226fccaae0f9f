// The servers under measurement, each started fresh in a directory of its own, optionally under
// a wrapper command (valgrind).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { benchBinDir, binDir } from './paths.mjs';
import { connectEcho, connectWebChannel, openSocket } from './clients.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program's port is fixed; the runner sits in a private network namespace, so it is free.
const programPort = 12345;

// Copies the program with everything it expects beside itself, so its log lands in the copy.
function copyProgram(dir) {
    fs.cpSync(binDir, dir, {
        recursive: true,
        filter: (source) => !/hostara_(log|exit|crash)\./.test(path.basename(source)),
    });
    return path.join(dir, 'hostara');
}

export const servers = {
    hostara: {
        label: 'program (build/bin/hostara)',
        connect: connectWebChannel,
        prepare: (dir) => ({ executable: copyProgram(dir), args: [], port: programPort }),
    },
    // The same program, measured separately where a scenario sends it requests of its own.
    hostaraCard: {
        label: 'program, guest-card pair (simulated encoder)',
        connect: connectWebChannel,
        prepare: (dir) => ({ executable: copyProgram(dir), args: [], port: programPort }),
    },
    webchannel: {
        label: 'bare QWebChannel server',
        connect: connectWebChannel,
        prepare: () => ({ executable: path.join(benchBinDir, 'bench_webchannel_server'), args: ['--port', '0'] }),
    },
    echo: {
        label: 'bare QWebSocketServer echo',
        connect: connectEcho,
        prepare: () => ({ executable: path.join(benchBinDir, 'bench_echo_server'), args: ['--port', '0'] }),
    },
};

async function waitForPort(child, announced, fixedPort, output, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        if (child.exitCode !== null || child.signalCode !== null) throw new Error(`server ended at start:\n${output()}`);
        if (Date.now() > deadline) throw new Error(`server never listened:\n${output()}`);
        if (fixedPort) {
            try {
                (await openSocket(`ws://127.0.0.1:${fixedPort}`)).close();
                return fixedPort;
            } catch {
                // not listening yet
            }
        } else {
            const match = /listening on (\d+)/.exec(announced());
            if (match) return Number(match[1]);
        }
        await sleep(100);
    }
}

// Resolves once the server accepts connections; wrapper is prepended to the command line.
export async function startServer(name, { wrapper = [], env = {}, startTimeoutMs = 30000 } = {}) {
    const server = servers[name];
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `hostara-bench-${name}-`));
    const { executable, args, port } = server.prepare(dir);
    const [command, ...commandArgs] = [...wrapper, executable, ...args];
    const child = spawn(command, commandArgs, {
        cwd: dir,
        env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const output = () => stdout + stderr;
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

    let listeningPort;
    try {
        listeningPort = await waitForPort(child, () => stdout, port, output, startTimeoutMs);
    } catch (error) {
        child.kill('SIGKILL');
        throw error;
    }
    return {
        name,
        dir,
        pid: child.pid,
        output,
        connect: () => server.connect(`ws://127.0.0.1:${listeningPort}`),
        async stop() {
            if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
            const result = await exited;
            if (result.code !== 0) throw new Error(`${name} did not end cleanly (${JSON.stringify(result)}):\n${output()}`);
        },
        remove: () => fs.rmSync(dir, { recursive: true, force: true }),
    };
}

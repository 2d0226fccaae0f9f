// Starts the built program in a directory of its own and talks to it as the page does:
// through Qt's own qwebchannel.js over a WebSocket.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import WebSocket from 'ws';

export const channelUrl = 'ws://127.0.0.1:12345';
const binDir = process.env.HOSTARA_BIN_DIR;
if (!binDir) throw new Error('HOSTARA_BIN_DIR must name the build\'s bin directory');

const require = createRequire(import.meta.url);
const { QWebChannel } = require(path.join(binDir, 'html', 'qwebchannel.js'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Copies the program with everything it expects beside itself, so its log, settings and
// simulator state stay out of the build tree and other tests. What a copy started from the build
// tree itself left there (its log, settings and card audit trail) is not taken along.
function copyProgram() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-e2e-'));
    fs.cpSync(binDir, dir, {
        recursive: true,
        filter: (source) => !/^(hostara_(log|exit|crash)\.|setting\.ini|card-audit)/.test(path.basename(source)),
    });
    return dir;
}

function openSocket(origin) {
    return new Promise((resolve, reject) => {
        const socket = new WebSocket(channelUrl, origin ? { origin } : {});
        socket.once('open', () => resolve(socket));
        socket.once('error', reject);
    });
}

// With `display` the whole program starts on the display the suite runs on, browser included;
// otherwise it serves the web channel on the offscreen platform.
// `prepare(dir)` may change the program's copy before it starts; `dir` starts the program again
// in the copy an earlier start made, with the files it left there.
export async function startProgram({ env = {}, display = false, prepare = () => {}, dir = copyProgram() } = {}) {
    prepare(dir);
    const platform = display ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : { QT_QPA_PLATFORM: 'offscreen' };
    const child = spawn(path.join(dir, 'hostara'), [], {
        cwd: dir,
        env: { ...platform, ...process.env, ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

    const deadline = Date.now() + 30000;
    for (;;) {
        if (child.exitCode !== null) throw new Error(`program ended at start:\n${output}`);
        try {
            (await openSocket()).close();
            break;
        } catch (error) {
            if (Date.now() > deadline) throw new Error(`channel never opened:\n${output}`);
            await sleep(100);
        }
    }

    return {
        dir,
        output: () => output,
        logText: () => fs.readFileSync(path.join(dir, 'hostara_log.txt'), 'utf8'),
        // A program that ends with a failure code shows what it printed (a sanitizer's report
        // among it) beside the test's own verdict.
        async stop(signal = 'SIGTERM') {
            if (child.exitCode === null) child.kill(signal);
            const result = await exited;
            if (result.code) process.stderr.write(`the program ended with code ${result.code}:\n${output}\n`);
            return result;
        },
        remove() { fs.rmSync(dir, { recursive: true, force: true }); },
    };
}

// Resolves with the published host object and a queue of the replies it sends.
export async function connectChannel({ origin } = {}) {
    const socket = await openSocket(origin);
    const transport = {
        send: (text) => socket.send(text),
        onmessage: null,
    };
    socket.on('message', (data) => transport.onmessage && transport.onmessage({ data: data.toString() }));
    const qtClient = await new Promise((resolve) => {
        new QWebChannel(transport, (channel) => resolve(channel.objects.qtClient));
    });

    const pending = [];
    const waiting = [];
    qtClient.sendMessage.connect((text) => {
        const reply = JSON.parse(text);
        if (waiting.length) waiting.shift()(reply);
        else pending.push(reply);
    });

    return {
        qtClient,
        send: (request) => qtClient.receiveMessage(typeof request === 'string' ? request : JSON.stringify(request)),
        nextReply(timeoutMs = 20000) {
            if (pending.length) return Promise.resolve(pending.shift());
            return new Promise((resolve, reject) => {
                const timer = setTimeout(() => reject(new Error('no reply')), timeoutMs);
                waiting.push((reply) => { clearTimeout(timer); resolve(reply); });
            });
        },
        close: () => socket.close(),
        // Sends several requests in one TCP write, as a busy machine may deliver them.
        sendTogether(requests) {
            socket._socket.cork();
            for (const request of requests) this.send(request);
            process.nextTick(() => socket._socket.uncork());
        },
    };
}

export { openSocket };

// The program's own update round with installers signed by a publisher's key made here with the
// publisher's tools: the start-up check finds a newer version on a local feed, the operator accepts
// it with the Enter key, and the downloaded installer is handed to the system only when its
// signature is the key's. The system's program for installers is a script that notes the file.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { startProgram } from './lib/program.mjs';

const scripts = fileURLToPath(new URL('../../scripts/', import.meta.url));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-signed-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function makeKey(name) {
    const file = path.join(scratch, `${name}.pem`);
    return { file, publicKey: execFileSync(path.join(scripts, 'update-key'), [file], { encoding: 'utf8' }).trim() };
}

function sign(key, file) {
    return execFileSync(path.join(scripts, 'sign-update'), [key.file, file], { encoding: 'utf8' }).trim();
}

function writeFile(name, bytes) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, bytes);
    return file;
}

const publisher = makeKey('publisher');
const stranger = makeKey('stranger');
const installer = crypto.randomBytes(300000);
const installerFile = writeFile('hostara_setup.exe', installer);
const otherFile = writeFile('other.exe', crypto.randomBytes(300000));

// Stands in for the desktop: every type has a program, and opening a file notes its path.
const desktopBin = path.join(scratch, 'desktop-bin');
const openedList = path.join(scratch, 'opened.txt');
fs.mkdirSync(desktopBin);
fs.writeFileSync(path.join(desktopBin, 'xdg-mime'), '#!/bin/sh\necho wine.desktop\n', { mode: 0o755 });
fs.writeFileSync(path.join(desktopBin, 'xdg-open'), `#!/bin/sh\necho "$1" >> '${openedList}'\n`, { mode: 0o755 });

function serveUpdate(entry) {
    const server = http.createServer((request, response) => {
        if (request.url === '/updates.json') {
            const base = `http://127.0.0.1:${server.address().port}`;
            response.setHeader('Content-Type', 'application/json');
            response.end(JSON.stringify({ updates: { windows: {
                'latest-version': '99.0', 'download-url': `${base}/files/hostara_setup.exe`, ...entry } } }));
        } else if (request.url === '/files/hostara_setup.exe') {
            response.setHeader('Content-Length', installer.length);
            response.end(installer);
        } else {
            response.statusCode = 404;
            response.end();
        }
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const run = promisify(execFile);

// The program's visible windows of that exact title, oldest first. (A search by name misses
// some of Qt's message boxes; their class is the program's.)
async function windowsTitled(title) {
    let ids;
    try {
        ids = (await run('xdotool', ['search', '--onlyvisible', '--class', '^hostara$'])).stdout.trim().split('\n');
    } catch {
        return []; // xdotool fails when it finds none
    }
    const titled = [];
    for (const id of ids) {
        // A window may go between the search and the question.
        const name = await run('xdotool', ['getwindowname', id]).then(({ stdout }) => stdout.replace(/\n$/, ''),
                                                                       () => null);
        if (name === title) titled.push(Number(id));
    }
    return titled.sort((a, b) => a - b);
}

async function pressEnterOn(window) {
    await run('xdotool', ['windowfocus', '--sync', String(window)]);
    await run('xdotool', ['key', 'Return']);
}

async function waitFor(check, what, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    while (!(await check())) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// Starts the program on a feed with this entry, accepts the update it offers, and resolves once
// the program handed the installer over or logged why it refused it.
async function acceptUpdate(name, { publicKey, entry }) {
    const home = path.join(scratch, name);
    fs.mkdirSync(home);
    fs.rmSync(openedList, { force: true });
    const server = await serveUpdate(entry);
    const env = {
        HOME: home,
        TMPDIR: home,
        HOSTARA_SIM_DIR: home,
        HOSTARA_WEB_APP_URL: 'about:blank',
        HOSTARA_UPDATE_FEED_URL: `http://127.0.0.1:${server.address().port}/updates.json`,
        PATH: `${desktopBin}:${process.env.PATH}`,
    };
    if (publicKey !== undefined) env.HOSTARA_UPDATE_PUBLIC_KEY = publicKey;
    const program = await startProgram({ display: true, env });
    const log = () => (fs.existsSync(path.join(program.dir, 'hostara_log.txt')) ? program.logText() : '');
    try {
        // The question "Version 99.0 of Hostara has been released!" is titled with the program's name; Enter
        // answers Yes.
        let offer = [];
        await waitFor(async () => (offer = await windowsTitled('Hostara')).length === 1, 'the offer of the update');
        await pressEnterOn(offer[0]);
        await waitFor(() => fs.existsSync(openedList) || /\[ERROR\]/.test(log()),
                      'the installer to be handed over or refused');
        const saved = path.join(home, 'Downloads', 'hostara_setup.exe');
        return { program, saved, log: log() };
    } catch (error) {
        error.message += `\nprogram log:\n${log()}\noutput:\n${program.output()}`;
        await program.stop('SIGKILL');
        program.remove();
        throw error;
    } finally {
        server.close();
    }
}

async function handedOver(name, options) {
    const { program, saved } = await acceptUpdate(name, options);
    try {
        assert.deepEqual(fs.readFileSync(openedList, 'utf8').trim().split('\n'), [pathToFileURL(saved).href]);
        assert.ok(fs.readFileSync(saved).equals(installer), 'the installer arrived whole');
        assert.deepEqual(await program.stop(), { code: 0, signal: null });
    } finally {
        await program.stop('SIGKILL');
        program.remove();
    }
}

async function refused(name, options, reason) {
    const { program, saved, log } = await acceptUpdate(name, options);
    try {
        assert.ok(!fs.existsSync(openedList), 'nothing was handed to the system');
        assert.deepEqual(fs.readdirSync(path.dirname(saved)), [], 'the download was deleted');
        assert.match(log, new RegExp(`\\[ERROR\\] The downloaded update ${saved} failed its signature check \\(${reason}\\) and was deleted\\.`));
        // The download window keeps the message; a box over it says it too.
        let windows = [];
        await waitFor(async () => (windows = await windowsTitled('更新程序')).length === 2, 'the box over the download window');
        await pressEnterOn(windows[1]);
        await waitFor(async () => (await windowsTitled('更新程序')).length === 1, 'the box to close');
        assert.deepEqual(await program.stop(), { code: 0, signal: null });
    } finally {
        await program.stop('SIGKILL');
        program.remove();
    }
}

test('an installer with the publisher\'s signature is handed to the system', async () => {
    await handedOver('good', { publicKey: publisher.publicKey, entry: { ed25519: sign(publisher, installerFile) } });
});

test('an installer signed with another key is deleted', async () => {
    await refused('stranger', { publicKey: publisher.publicKey, entry: { ed25519: sign(stranger, installerFile) } },
                  'the signature does not match the file');
});

test('an installer with another file\'s signature is deleted', async () => {
    await refused('other', { publicKey: publisher.publicKey, entry: { ed25519: sign(publisher, otherFile) } },
                  'the signature does not match the file');
});

test('an installer without a signature is deleted', async () => {
    await refused('unsigned', { publicKey: publisher.publicKey, entry: {} },
                  'the update feed gives no ed25519 signature');
});

test('without a built-in key an unsigned installer is handed over as before', async () => {
    await handedOver('nokey', { entry: {} });
});

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, openSocket, startProgram } from './lib/program.mjs';

// The temporary directory holds the single-instance socket and the exit record.
const tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-channel-'));
let program;
before(async () => { program = await startProgram({ env: { TMPDIR: tmpDir } }); });
after(async () => {
    await program.stop();
    program.remove();
    fs.rmSync(tmpDir, { recursive: true, force: true });
});

test('a request round-trips through qwebchannel.js and is logged', async () => {
    const page = await connectChannel();
    page.send({ method: 'openDoor', room: '101' });
    assert.deepEqual(await page.nextReply(), { message: 'unsupported method', method: 'openDoor' });
    page.send('not json at all');
    page.send({ method: 'nextOne' });
    assert.equal((await page.nextReply()).method, 'nextOne', 'the malformed text got no reply');
    page.close();

    const log = program.logText();
    assert.match(log, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - \{"method":"openDoor","room":"101"\}$/m);
    assert.match(log, / - not json at all$/m);
});

test('the page reaches receiveMessage, sendMessage and onContinuRead, and nothing of the window', async () => {
    const page = await connectChannel();
    const { qtClient } = page;
    // What qwebchannel.js itself puts on every object it builds, whatever the host publishes.
    const bare = new qtClient.constructor('bare', { methods: [], properties: [], signals: [], enums: {} },
        { objects: {}, exec: () => {} });
    const protocol = new Set(Object.getOwnPropertyNames(bare));
    // Methods and signals also appear under their full signatures, as receiveMessage(QString).
    const members = [...new Set(Object.getOwnPropertyNames(qtClient)
        .filter((name) => !protocol.has(name))
        .map((name) => name.replace(/\(.*\)$/, '')))].sort();
    // Every published QObject also shows QObject's own destroyed, objectName with its change
    // signal, and deleteLater, which the channel refuses for a published object.
    const everyQObject = ['deleteLater', 'destroyed', 'objectName', 'objectNameChanged'];
    assert.deepEqual(members, [...everyQObject, 'onContinuRead', 'receiveMessage', 'sendMessage'].sort());

    await qtClient.onContinuRead().catch(() => {});
    await qtClient.deleteLater().catch(() => {});
    page.send({ method: 'stillThere' });
    assert.deepEqual(await page.nextReply(), { message: 'unsupported method', method: 'stillThere' });
    page.close();
    assert.doesNotMatch(program.output(), /no notify signal/);
});

test('a page of a foreign origin is turned away at the handshake', async () => {
    await assert.rejects(openSocket('https://evil.example'), /Unexpected server response/);
    assert.match(program.logText(), /\[WARNING\] WebSocketChannel: Rejected connection from origin: https:\/\/evil\.example/);
    const page = await connectChannel({ origin: 'my://hostara.local' });
    page.send({ method: 'x' });
    assert.equal((await page.nextReply()).method, 'x');
    page.close();
});

test('a message over 64 MiB closes its own connection with 1009 and a reason; other pages go on', async () => {
    const other = await connectChannel();
    const socket = await openSocket();
    const closed = new Promise((resolve) => socket.once('close', (code, reason) => resolve({ code, reason: `${reason}` })));
    socket.on('error', () => {});
    socket.send('x'.repeat(64 * 1024 * 1024 + 1));

    const { code, reason } = await closed;
    assert.equal(code, 1009);
    assert.notEqual(reason, '');
    other.send({ method: 'afterTheBigOne' });
    assert.equal((await other.nextReply()).method, 'afterTheBigOne');
    other.close();
    assert.match(program.logText(),
        /\[WARNING\] WebSocketTransport: Closed a connection whose message exceeded 64 MiB\.$/m);
});

test('a second start leaves at once and writes no exit record; the first one writes it on SIGTERM', async () => {
    const second = spawnSync(path.join(program.dir, 'hostara'), [], {
        env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', TMPDIR: tmpDir },
        timeout: 10000,
    });
    assert.equal(second.status, 0);
    assert.equal(fs.existsSync(path.join(tmpDir, 'hostara_exit.log')), false);

    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
    assert.match(fs.readFileSync(path.join(tmpDir, 'hostara_exit.log'), 'utf8'), /^Exit at \d+\n$/);
});

test('the Chinese translation is loaded when it lies beside the program, English otherwise', async () => {
    assert.match(program.output(), /^Loaded Chinese translation\.$/m);
    const bare = await startProgram({ prepare: (dir) => fs.rmSync(path.join(dir, 'translations'), { recursive: true }) });
    assert.deepEqual(await bare.stop(), { code: 0, signal: null });
    bare.remove();
    assert.match(bare.output(), /^Loaded English translation \(default\)\.$/m);
});

// The whole program on a display, browser runtime included, driven by a page in Chromium.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startProgram } from './lib/program.mjs';
import { openBrowserPage, servePage } from './lib/browserpage.mjs';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-whole-'));
const tmpDir = path.join(scratch, 'tmp');
const home = path.join(scratch, 'home');
fs.mkdirSync(tmpDir);
fs.mkdirSync(home);
const lockVer = 'pld-v2025-prousb-20211115';
let site;
let program;
let page;

async function waitFor(check, what, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    while (!check()) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

before(async () => {
    site = await servePage(process.env.HOSTARA_BIN_DIR);
    program = await startProgram({
        display: true,
        env: {
            HOME: home,
            TMPDIR: tmpDir,
            HOSTARA_SIM_DIR: scratch,
            HOSTARA_ALLOWED_ORIGINS: site.origin,
            HOSTARA_UPDATE_FEED_URL: 'http://127.0.0.1:9/updates.json',
        },
    });
    page = await openBrowserPage(site.origin);
});

after(async () => {
    await page?.close();
    await program?.stop();
    program?.remove();
    site?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
});

test('the embedded view loads the bundled page', async () => {
    await waitFor(() => /Page load finished \(ok\)/.test(program.logText()), 'the page to load');
    assert.ok(fs.existsSync(path.join(home, 'Documents', 'pms', 'userdata')) ||
              fs.existsSync(path.join(home, 'pms', 'userdata')), 'browser data lives below the documents folder');
});

test('an unsupported method is answered as such', async () => {
    assert.deepEqual(await page.call({ method: 'unlockEverything' }),
                     { message: 'unsupported method', method: 'unlockEverything' });
});

test('a guest card is written, read back and cleared on the simulated encoder', async () => {
    const cardInfo = { hotelId: '77', roomNo: '1203', lockNo: '01120301', cardNo: '2',
                       checkin: 1733990400, expire: 1734076800, replaceCard: false };
    const written = await page.call({ method: 'writeLockCard', lockVer, cardInfo });
    assert.equal(written.succeed, true);
    const read = await page.call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '77' } });
    assert.equal(read.succeed, true);
    assert.equal(read.cardInfo.lockNo, '01120301');
    assert.equal((await page.call({ method: 'clearLockCard', lockVer, cardInfo: { hotelId: '77' } })).succeed, true);
    assert.equal((await page.call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '77' } })).succeed, false);
});

// The LingBao library takes an empty lock number for the erase of the card on the encoder.
test('lingbao: a write without a lock number is refused and the guest card on the encoder stays', async () => {
    const lingbao = 'lingbao-v4.2d';
    const stay = { roomNo: '808', checkin: 1733990400, expire: 1734076800, replaceCard: true };
    const written = await page.call({ method: 'writeLockCard', lockVer: lingbao, cardInfo: { ...stay, lockNo: '00080801' } });
    assert.equal(written.succeed, true);
    const state = path.join(scratch, `${lingbao}.state.json`);
    const guestCard = fs.readFileSync(state, 'utf8');

    const { cardInfo, ...reply } = await page.call({ method: 'writeLockCard', lockVer: lingbao,
                                                     cardInfo: { ...stay, lockNo: '' } });
    assert.deepEqual(reply, { succeed: false, method: 'writeLockCard', error: 'WriteCard: lock number missing',
                              errorCode: 'invalid-input',
                              hint: '房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。' });
    assert.equal(cardInfo.lockNo, '');
    assert.equal(fs.readFileSync(state, 'utf8'), guestCard);
    assert.match(program.logText(), /\[ERROR\] WriteCard: lock number missing/);
});

test('the local store lands in the settings file beside the program', async () => {
    await page.send({ method: 'setLocalStorage', gcode: 'G-17', hcode: 'H-3', token: 'secret-token', env: 'staging' });
    const settings = path.join(program.dir, 'localdata', 'setting.ini');
    await waitFor(() => fs.existsSync(settings) && fs.readFileSync(settings, 'utf8').includes('G-17'), 'the settings file');
    const text = fs.readFileSync(settings, 'utf8');
    assert.match(text, /\[localStorage\]/);
    assert.match(text, /hcode=H-3/);
    assert.match(text, /token=secret-token/);
    assert.doesNotMatch(program.logText(), /secret-token/);
});

test('SIGTERM ends the program cleanly and leaves the exit record', async () => {
    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
    const record = fs.readFileSync(path.join(tmpDir, 'hostara_exit.log'), 'utf8');
    assert.match(record, /^Exit at \d{10}\n$/);
});

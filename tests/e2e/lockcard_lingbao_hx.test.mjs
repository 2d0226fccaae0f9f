import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-sim-'));
const checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
const day = 86400;
let program;
let page;

before(async () => {
    // The encoders take local times; the desk's zone makes the texts known.
    program = await startProgram({ env: { HOSTARA_SIM_DIR: simDir, TZ: 'Asia/Shanghai' } });
    page = await connectChannel();
});
after(async () => {
    page.close();
    await program.stop();
    program.remove();
    fs.rmSync(simDir, { recursive: true, force: true });
});

async function call(request) {
    page.send(request);
    return page.nextReply();
}

function deviceState(folder) {
    return JSON.parse(fs.readFileSync(path.join(simDir, `${folder}.state.json`), 'utf8'));
}

function journalCalls(folder) {
    return fs.readFileSync(path.join(simDir, `${folder}.journal.jsonl`), 'utf8')
        .trim().split('\n').map((line) => JSON.parse(line));
}

test('lingbao-v4.2d: a card is written, read, cleared, then reads empty, and is cancelled', async () => {
    const lockVer = 'lingbao-v4.2d';
    const cardInfo = { roomNo: '808', lockNo: '00080801', cardNo: '1', checkin, expire: checkin + 3 * day,
                       replaceCard: true, allowLockOut: true };
    assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
        succeed: true, method: 'writeLockCard',
        cardInfo: { roomNo: '808', lockNo: '00080801', cardNo: '1', checkin, expire: checkin + 3 * day,
                    replaceCard: true },
    });
    const written = journalCalls(lockVer).find((entry) => entry.call === 'tem_writedoorcard13_sdk');
    assert.deepEqual(written.args, ['00080801', '24121216', 0, 1, 3, 1, 12, 1, 0]);

    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: { roomNo: '808' } }), {
        succeed: true, method: 'readLockCard',
        cardInfo: { roomNo: '808', lockNo: '00080801', cardNo: '3107250001', allowLockOut: false,
                    replaceCard: false, checkTime: false },
    });

    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: {} }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: {} }),
                     { succeed: false, method: 'readLockCard' });
    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer }), { succeed: true, method: 'cancelLockCard' });
    assert.equal(deviceState(lockVer).guest, undefined);

    const log = program.logText();
    assert.match(log, /\[INFO\] calculateHourDifference: Calculated hour difference: 72/);
    assert.match(log, /\[ERROR\] Empty card data received/);
    assert.match(log, /\[INFO\] CancelCard: Canceling card\.\n.*\[INFO\] ClearCard: Clearing card\./);
});

test('hx-e521: the write is answered with what the card holds, read back, and cancelled', async () => {
    const lockVer = 'hx-e521';
    const cardInfo = { roomNo: '901', lockNo: '000901', cardNo: '', checkin: checkin + 1800,
                       expire: checkin + 40 * day, replaceCard: false };
    assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
        succeed: true, method: 'writeLockCard',
        cardInfo: { roomNo: '901', lockNo: '000901', cardNo: '9999999999', checkin, expire: checkin + 40 * day,
                    replaceCard: false },
    });

    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: { roomNo: 'ignored' } }), {
        succeed: true, method: 'readLockCard',
        cardInfo: { lockNo: '000901', cardNo: '9999999999', checkin, expire: checkin + 40 * day,
                    allowLockOut: false, replaceCard: false, checkTime: false },
    });

    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer, cardInfo: {} }),
                     { succeed: true, method: 'cancelLockCard' });
    assert.equal(deviceState(lockVer).guest, undefined);
    const calls = journalCalls(lockVer).map((entry) => entry.call);
    assert.deepEqual(calls.slice(-5), ['HXSDK_GetReaderPort', 'HXSDK_OpenPort', 'HXSDK_ConnectReader',
                                       'HXSDK_ClearGuestCard', 'HXSDK_ClosePort']);
    assert.match(program.logText(), /\[INFO\] StartTime: 24121216/);
});

// Last, after every card request: in a sanitizer build the leak checker turns a card text that
// was never released into a non-zero exit status.
test('after the card requests the program ends cleanly', async () => {
    page.close();
    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
});

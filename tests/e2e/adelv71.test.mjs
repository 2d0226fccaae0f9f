import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const lockVer = 'adel-v7.1';
const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-sim-'));
// What the page sends for the lock system's session with every card request.
const connection = { software: '18', server: 'db.hotel.local', username: 'frontdesk', password: 'pw-never-logged',
                     port: '3', encoder: '0', tmencoder: '1' };
let program;
let page;

before(async () => {
    program = await startProgram({ env: { HOSTARA_SIM_DIR: simDir } });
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

test('a guest card is written, read back, cancelled and cleared on the adel lock system', async () => {
    const cardInfo = { ...connection, roomNo: '1203', lockNo: '1203', checkin: 1733990400, expire: 1734076800,
                       replaceCard: true, allowLockOut: true };
    assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
        succeed: true, method: 'writeLockCard',
        cardInfo: { roomNo: '1203', lockNo: '1203', cardNo: '', checkin: 1733990400, expire: 1734076800,
                    replaceCard: true },
    });

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: connection });
    assert.equal(read.succeed, true);
    assert.equal(read.cardInfo.roomNo, '120300');
    assert.equal(read.cardInfo.lockNo, '120300');
    assert.equal(read.cardInfo.cardNo, '100001');

    const card = { ...connection, lockNo: '1203', cardNo: read.cardInfo.cardNo };
    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer, cardInfo: card }),
                     { succeed: true, method: 'cancelLockCard' });
    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer, cardInfo: { ...card, cardNo: '100002' } }),
                     { succeed: false, method: 'cancelLockCard' });
    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: connection }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: connection }),
                     { succeed: false, method: 'readLockCard' });

    assert.doesNotMatch(program.logText(), /pw-never-logged/);
    assert.doesNotMatch(fs.readFileSync(path.join(simDir, `${lockVer}.journal.jsonl`), 'utf8'), /pw-never-logged/);
});

test('after the card requests the program ends cleanly', async () => {
    page.close();
    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
});

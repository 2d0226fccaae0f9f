import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const lockVer = 'ylw-lock0918GaoJiV12';
const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-sim-'));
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

test('a guest card is written, read back as its raw data and cleared on the YLW encoder', async () => {
    const cardInfo = { hotelId: '2001', cardNo: '12', lockNo: '0808', checkin: 1733990400, expire: 1734076800,
                       replaceCard: true, allowLockOut: true };
    const written = await call({ method: 'writeLockCard', lockVer, cardInfo });
    assert.equal(written.succeed, true);

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001' } });
    assert.equal(read.succeed, true);
    assert.equal(typeof read.cardInfo, 'string');
    assert.match(read.cardInfo, /^A5C301/);

    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: { hotelId: '2001' } }),
                     { succeed: true, method: 'clearLockCard' });
    const blank = await call({ method: 'readLockCard', lockVer });
    assert.equal(blank.succeed, true);
    assert.match(blank.cardInfo, /^A5C300/);

    assert.match(program.logText(), /\[WARNING\] handleReadLockCard: cardInfo is not a valid JSON string\./);
});

test('after the card requests the program ends cleanly', async () => {
    page.close();
    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
});

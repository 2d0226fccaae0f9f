import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const lockVer = 'pld-proRFL-V10-57';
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

test('a guest card is written, read back and cancelled on the proRFL V10.57 encoder', async () => {
    const cardInfo = { hotelId: '2001', roomNo: '808', lockNo: '00080801', checkin: 1733990400,
                       expire: 1734076800, replaceCard: true };
    const written = await call({ method: 'writeLockCard', lockVer, cardInfo });
    assert.equal(written.succeed, true);
    assert.equal(written.cardInfo.lockNo, '00080801');

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001', roomNo: '808' } });
    assert.equal(read.succeed, true);
    assert.equal(read.cardInfo.lockNo, '00080801');
    assert.equal(read.cardInfo.roomNo, '808');

    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer, cardInfo: { hotelId: '2001' } }),
                     { succeed: true, method: 'cancelLockCard' });
    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001' } }),
                     { succeed: false, method: 'readLockCard' });

    const journal = fs.readFileSync(path.join(simDir, `${lockVer}.journal.jsonl`), 'utf8');
    assert.equal(journal.match(/"call":"CloseUSB"/g).length, 4, 'every operation closes the encoder');
});

test('after the card requests the program ends cleanly', async () => {
    page.close();
    assert.deepEqual(await program.stop('SIGTERM'), { code: 0, signal: null });
});

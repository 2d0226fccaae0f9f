import { test } from 'node:test';
import assert from 'node:assert/strict';
import { simulatedDesk } from './lib/desk.mjs';

const lockVer = 'ylw-lock0918GaoJiV12';
const desk = simulatedDesk();
const { call } = desk;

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

    assert.match(desk.program.logText(), /\[WARNING\] handleReadLockCard: cardInfo is not a valid JSON string\./);
});

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';

const lockVer = 'pld-proRFL-V10-57';
const desk = simulatedDesk();
const { call } = desk;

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
    assert.deepEqual(withoutErrorCode(await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001' } })),
                     { succeed: false, method: 'readLockCard', error: 'ReadCard: Invalid card data.' });

    const journal = desk.journalText(lockVer);
    assert.equal(journal.match(/"call":"CloseUSB"/g).length, 4, 'every operation closes the encoder');
});

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

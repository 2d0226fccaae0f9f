import { test } from 'node:test';
import assert from 'node:assert/strict';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';

const lockVer = 'pld-v2025-prousb-20211115';
const desk = simulatedDesk();
const { call } = desk;

test('a guest card is written, read back, cleared, and then reads as no guest card', async () => {
    const cardInfo = { hotelId: '2001', roomNo: '808', lockNo: '00080801', cardNo: '1',
                       checkin: 1733990400, expire: 1734076800, replaceCard: true, clientSecret: 'do-not-log' };
    assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
        succeed: true, method: 'writeLockCard',
        cardInfo: { roomNo: '808', lockNo: '00080801', cardNo: '1', checkin: 1733990400, expire: 1734076800,
                    replaceCard: true },
    });

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001', roomNo: '808' } });
    assert.equal(read.succeed, true);
    assert.equal(read.cardInfo.lockNo, '00080801');

    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: { hotelId: '2001' } }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(withoutErrorCode(await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001' } })),
                     { succeed: false, method: 'readLockCard', error: 'ReadCard: Invalid card data.' });

    const log = desk.program.logText();
    assert.match(log, /\[INFO\] WriteCard: Card written successfully\./);
    assert.match(log, /\[ERROR\] ReadCard: Invalid card data\./);
    assert.doesNotMatch(log, /do-not-log/);
});

test('an encoder model that is not supported is answered with an error', async () => {
    const reply = await call({ method: 'writeLockCard', lockVer: 'no-such-model',
                                cardInfo: { hotelId: '1', checkin: 1733990400, expire: 1734076800 } });
    assert.equal(reply.succeed, false);
    assert.equal(reply.error, 'Unsupported lock version');
});

// Last, after every card request: in a sanitizer build the leak checker turns a card text that
// was never released into a non-zero exit status.
test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

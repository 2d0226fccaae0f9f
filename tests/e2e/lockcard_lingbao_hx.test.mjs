import { test } from 'node:test';
import assert from 'node:assert/strict';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';

const checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
const day = 86400;
// The encoders take local times; the desk's zone makes the texts known.
const desk = simulatedDesk({ env: { TZ: 'Asia/Shanghai' } });
const { call } = desk;

test('lingbao-v4.2d: a card is written, read, cleared, then reads empty, and is cancelled', async () => {
    const lockVer = 'lingbao-v4.2d';
    const cardInfo = { roomNo: '808', lockNo: '00080801', cardNo: '1', checkin, expire: checkin + 3 * day,
                       replaceCard: true, allowLockOut: true };
    assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
        succeed: true, method: 'writeLockCard',
        cardInfo: { roomNo: '808', lockNo: '00080801', cardNo: '1', checkin, expire: checkin + 3 * day,
                    replaceCard: true },
    });
    const written = desk.journal(lockVer).find((entry) => entry.call === 'tem_writedoorcard13_sdk');
    assert.deepEqual(written.args, ['00080801', '24121216', 0, 1, 3, 1, 12, 1, 0]);

    assert.deepEqual(await call({ method: 'readLockCard', lockVer, cardInfo: { roomNo: '808' } }), {
        succeed: true, method: 'readLockCard',
        cardInfo: { roomNo: '808', lockNo: '00080801', cardNo: '3107250001', allowLockOut: false,
                    replaceCard: false, checkTime: false },
    });

    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: {} }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(withoutErrorCode(await call({ method: 'readLockCard', lockVer, cardInfo: {} })),
                     { succeed: false, method: 'readLockCard', error: 'Empty card data received' });
    assert.deepEqual(await call({ method: 'cancelLockCard', lockVer }), { succeed: true, method: 'cancelLockCard' });
    assert.equal(desk.state(lockVer).guest, undefined);

    const log = desk.program.logText();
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
    assert.equal(desk.state(lockVer).guest, undefined);
    const calls = desk.journal(lockVer).map((entry) => entry.call);
    assert.deepEqual(calls.slice(-5), ['HXSDK_GetReaderPort', 'HXSDK_OpenPort', 'HXSDK_ConnectReader',
                                       'HXSDK_ClearGuestCard', 'HXSDK_ClosePort']);
    assert.match(desk.program.logText(), /\[INFO\] StartTime: 24121216/);
});

// Last, after every card request: in a sanitizer build the leak checker turns a card text that
// was never released into a non-zero exit status.
test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';

const lockVer = 'adel-v7.1';
// What the page sends for the lock system's session with every card request.
const connection = { software: '18', server: 'db.hotel.local', username: 'frontdesk', password: 'pw-never-logged',
                     port: '3', encoder: '0', tmencoder: '1' };
const desk = simulatedDesk();
const { call } = desk;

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
    assert.deepEqual(withoutErrorCode(await call({ method: 'cancelLockCard', lockVer,
                                                   cardInfo: { ...card, cardNo: '100002' } })),
                     { succeed: false, method: 'cancelLockCard', error: 'CancelCard: 没有此卡记录' });
    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: connection }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(withoutErrorCode(await call({ method: 'readLockCard', lockVer, cardInfo: connection })),
                     { succeed: false, method: 'readLockCard', error: 'ReadCard: 卡是空白卡或插卡错误' });

    assert.doesNotMatch(desk.program.logText(), /pw-never-logged/);
    assert.doesNotMatch(desk.journalText(lockVer), /pw-never-logged/);
});

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

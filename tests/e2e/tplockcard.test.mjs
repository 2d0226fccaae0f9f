// The two encoders on the TP interface of LockSDK.dll, from the page's side. A failed read shows
// the operator a box, which the test answers as the operator would, with the Enter key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';
import { dismissBox } from './lib/operatorbox.mjs';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-tp-'));
const simDir = path.join(scratch, 'sim');
const home = path.join(scratch, 'home');
fs.mkdirSync(simDir);
fs.mkdirSync(home);
const desk = simulatedDesk({
    simDir,
    display: true,
    env: { HOME: home, TMPDIR: scratch, HOSTARA_UPDATE_FEED_URL: 'http://127.0.0.1:9/updates.json' },
    teardown: () => fs.rmSync(scratch, { recursive: true, force: true }),
});
const { call } = desk;

const models = [
    { lockVer: 'tas-rf50-v5.1', read: 'TP_ReadGuestCardEx2', cancel: 'TP_CancelCardEx2', box: '读取房卡失败，错误码：-1' },
    { lockVer: 'ygs-rf50-v4.82', read: 'TP_ReadGuestCardEx', cancel: 'TP_CancelCard', box: '没检测到卡片 (错误码: -1)' },
];

for (const { lockVer, read, cancel, box } of models) {
    test(`${lockVer}: a guest card is written, read back, cancelled, and then cannot be read`, async () => {
        const cardInfo = { hotelId: '2001', lockNo: '3.12.1208', roomNo: '1208', cardNo: '5',
                           checkin: 1733990400, expire: 1734076800,
                           allowLockOut: false, replaceCard: true, checkTime: true };
        assert.deepEqual(await call({ method: 'writeLockCard', lockVer, cardInfo }), {
            succeed: true, method: 'writeLockCard',
            cardInfo: { roomNo: '1208', lockNo: '3.12.1208', cardNo: '5', checkin: 1733990400,
                        expire: 1734076800, replaceCard: true },
        });

        assert.deepEqual(await call({ method: 'readLockCard', lockVer }), {
            succeed: true, method: 'readLockCard',
            cardInfo: { cardNo: '3F8A21C7', lockNo: '3.12.1208', buildNo: '3', floorNo: '12', roomNo: '1208',
                        checkin: 1733990400, expire: 1734076800, flags: 144,
                        allowLockOut: false, replaceCard: true, checkTime: true },
        });

        assert.deepEqual(await call({ method: 'cancelLockCard', lockVer }), { succeed: true, method: 'cancelLockCard' });

        desk.page.send({ method: 'readLockCard', lockVer });
        await dismissBox();
        // The reason is the box the operator saw.
        assert.deepEqual(withoutErrorCode(await desk.page.nextReply()),
                         { succeed: false, method: 'readLockCard', error: box });

        assert.deepEqual(desk.journal(lockVer).map((entry) => [entry.call, entry.result]), [
            ['TP_Configuration', 1], [cancel, 1], ['TP_MakeGuestCardEx', 1],
            ['TP_Configuration', 1], [read, 1],
            ['TP_Configuration', 1], [cancel, 1],
            ['TP_Configuration', 1], [read, -1],
        ]);
    });

    test(`${lockVer}: clearing a card is answered as failed at once`, async () => {
        fs.rmSync(path.join(simDir, `${lockVer}.journal.jsonl`), { force: true });
        assert.deepEqual(withoutErrorCode(await call({ method: 'clearLockCard', lockVer, cardInfo: { hotelId: '2001' } })),
                         { succeed: false, method: 'clearLockCard',
                           error: 'ClearCard: 此型号的发卡器不能清卡 (not supported by this encoder).' });
        assert.ok(!fs.existsSync(path.join(simDir, `${lockVer}.journal.jsonl`)), 'the encoder was not touched');
    });
}

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

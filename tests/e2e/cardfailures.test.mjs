// A write the encoder's library turns down, on one model of each library family: the failed reply
// carries the text the operator saw (or the driver's last error line), the key of the failure
// vocabulary that the driver's table gives the library's code with the clerk's hint for it, and
// echoes the request's requestId.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { simulatedDesk } from './lib/desk.mjs';
import { dismissBox } from './lib/operatorbox.mjs';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-failures-'));
const simDir = path.join(scratch, 'sim');
const home = path.join(scratch, 'home');
fs.mkdirSync(simDir);
fs.mkdirSync(home);
const missingLibrary = path.join('lock', 'ylw-lock0918GaoJiV12', 'proRFL.dll');
const desk = simulatedDesk({
    simDir,
    display: true,
    env: { HOME: home, TMPDIR: scratch, HOSTARA_UPDATE_FEED_URL: 'http://127.0.0.1:9/updates.json',
           HOSTARA_SERIAL_PORTS: 'COM3' },
    prepare: (dir) => fs.rmSync(path.join(dir, missingLibrary)),
    teardown: () => fs.rmSync(scratch, { recursive: true, force: true }),
});

const stay = { roomNo: '808', checkin: 1733990400, expire: 1734076800, replaceCard: true };
const adelSession = { software: '18', server: 'db.hotel.local', username: 'frontdesk', password: 'pw',
                      port: '3', encoder: '0', tmencoder: '1' };

// `device` is the simulator's folder, `sim` what its files say before the write, `library` the
// export that answered and its code (null: no library to call), `box` whether the operator is
// shown a box (true: titled "提示", or the box's title), `note` what sets the case apart.
const hints = {
    'refused': '发卡器拒绝了这次操作，请核对房卡和房间信息后重试。',
    'no-card': '发卡器上没有卡，请把房卡放在发卡器上后重试。',
    'encoder-not-found': '未找到发卡器，请检查发卡器的 USB 线和电源后重试。',
    'library-missing': '发卡器驱动未安装，请重新安装本软件或联系管理员。',
    'invalid-input': '房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。',
};

const cases = [
    { lockVer: 'pld-v2025-prousb-20211115', cardInfo: { hotelId: '2001', lockNo: '00080801' },
      sim: { faults: { GuestCard: 8 } }, library: ['GuestCard', 8], box: false,
      error: 'WriteCard: Failed to write card. Error code: 8', errorCode: 'refused' },
    { lockVer: 'pld-v2025-prousb-20211115', cardInfo: { hotelId: '2001', lockNo: '00080801' },
      sim: { faults: { initializeUSB: 1 } }, library: ['initializeUSB', 1], box: '错误',
      error: '发卡器打开失败（initializeUSB 错误代码：1），请检查发卡器的 USB 线和电源后重试。',
      errorCode: 'encoder-not-found' },
    { lockVer: 'tas-rf50-v5.1', cardInfo: { lockNo: '3.12.808' },
      sim: { state: { present: false } }, library: ['TP_MakeGuestCardEx', -1], box: true,
      error: '制卡失败，错误码：-1', errorCode: 'no-card' },
    { lockVer: 'adel-v7.1', cardInfo: { ...adelSession, lockNo: '808' },
      sim: { state: { present: false } }, library: ['NewKey', 3], box: false,
      error: 'WriteCard: 无卡', errorCode: 'no-card' },
    // The box about the missing password is a warning along the way; the card missing ends the write.
    { lockVer: 'adel-v7.1', note: 'after a parameter warning', cardInfo: { ...adelSession, password: '', lockNo: '808' },
      sim: { state: { present: false } }, library: ['NewKey', 3], box: '错误',
      error: 'WriteCard: 无卡', errorCode: 'no-card' },
    { lockVer: 'lingbao-v4.2d', cardInfo: { lockNo: '00080801' },
      sim: { state: { port: 5 } }, library: ['mif_selecom', 5], box: true,
      error: 'MifSelecom failed: 通讯错误:通讯口不正确,检查通讯串口号或通讯线', errorCode: 'encoder-not-found' },
    { lockVer: 'hx-e521', cardInfo: { lockNo: '000808', cardNo: '' },
      sim: { state: { present: false } }, library: ['HXSDK_WriteGuestCard', 22], box: true,
      error: '没有找到可用的卡片', errorCode: 'no-card' },
    { lockVer: 'tt-e3', device: 'ttv3',
      cardInfo: { clientId: 'hotel-e2e', clientSecret: 'e2e-secret', mac: 'AABBCCDDEE0F', buildNo: '1', floorNo: '8' },
      sim: { state: { port: 'COM4' } }, library: ['CE_ConnectComm', 4], box: true,
      error: '抱歉，连接设备失败。请检查电脑是否已正确连接发卡器，或尝试关闭“通通酒店”软件后重新操作。',
      errorCode: 'encoder-not-found' },
    { lockVer: 'ylw-lock0918GaoJiV12', cardInfo: { hotelId: '2001', lockNo: '00080801', cardNo: '5' },
      sim: {}, library: null, box: true, errorCode: 'library-missing',
      // The operator is shown the path the loader was given, in this platform's form.
      get error() {
          return `加载DLL失败: ${path.join(fs.realpathSync(desk.program.dir), missingLibrary)}`;
      } },
];

for (const failure of cases) {
    const { lockVer, device = lockVer, cardInfo, sim, library, box, errorCode, note } = failure;
    const which = note ? `${lockVer} (${note})` : lockVer;
    test(`${which}: a refused write says why, with the key ${errorCode} and the request's requestId`, async () => {
        for (const [kind, content] of Object.entries(sim))
            fs.writeFileSync(path.join(simDir, `${device}.${kind}.json`), JSON.stringify(content));
        const requestId = `write-${lockVer}`;
        desk.page.send({ method: 'writeLockCard', lockVer, requestId, cardInfo: { ...stay, ...cardInfo } });
        if (box)
            await dismissBox(box === true ? undefined : box);
        const { cardInfo: echoed, ...reply } = await desk.page.nextReply();
        assert.deepEqual(reply, { succeed: false, method: 'writeLockCard', error: failure.error, errorCode,
                                  hint: hints[errorCode], requestId });
        assert.equal(echoed.roomNo, stay.roomNo);

        if (!library) {
            assert.ok(!fs.existsSync(path.join(simDir, `${device}.journal.jsonl`)), 'no library was called');
            return;
        }
        const [call, result] = library;
        assert.equal(desk.journal(device).filter((entry) => entry.call === call).at(-1).result, result);
    });
}

// A guest card without its lock number or its start is refused by every model that keys its
// cards by lock number and stamps their start, before the encoder is touched and with no box: an
// empty lock number is an erase to some libraries, a start of 0 reads back as 1970 or 2070. tt-e3
// keys its cards by MAC and keeps its own rules.
const keyedModels = [
    ['pld-v2025-prousb-20211115', { hotelId: '2001' }],
    ['pld-proRFL-V10-57', { hotelId: '2001' }],
    ['ylw-lock0918GaoJiV12', { hotelId: '2001', cardNo: '5' }],
    ['tas-rf50-v5.1', {}],
    ['ygs-rf50-v4.82', {}],
    ['adel-v7.1', adelSession],
    ['lingbao-v4.2d', {}],
    ['hx-e521', { cardNo: '' }],
];
const incompleteCards = [
    ['an empty lock number', { lockNo: '  ' }, 'WriteCard: lock number missing'],
    ['no checkin', { lockNo: '00080801', checkin: 0 }, 'WriteCard: checkin missing'],
];
const callCount = (device) => {
    const journal = path.join(simDir, `${device}.journal.jsonl`);
    return fs.existsSync(journal) ? desk.journal(device).length : 0;
};

for (const [lockVer, cardInfo] of keyedModels) {
    test(`${lockVer}: a guest card without its lock number or its start never reaches the encoder`, async () => {
        for (const [what, missing, error] of incompleteCards) {
            const calls = callCount(lockVer);
            desk.page.send({ method: 'writeLockCard', lockVer, cardInfo: { ...stay, ...cardInfo, ...missing } });
            const { cardInfo: echoed, ...reply } = await desk.page.nextReply();
            assert.deepEqual(reply, { succeed: false, method: 'writeLockCard', error, errorCode: 'invalid-input',
                                      hint: hints['invalid-input'] }, what);
            assert.equal(callCount(lockVer), calls, `${what}: no library call`);
        }
    });
}

test('after the refused writes the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

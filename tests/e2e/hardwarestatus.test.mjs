// "hardwareStatus" from the whole program through Qt's own qwebchannel.js, on a desk where one
// model's library was taken away and another's is a build without one of its exports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { simulatedDesk } from './lib/desk.mjs';

const incompleteProRfl = process.env.HOSTARA_PRORFL_INCOMPLETE;
if (!incompleteProRfl) throw new Error('HOSTARA_PRORFL_INCOMPLETE must name the proRFL.dll that lacks an export');

const libraries = {
    'adel-v7.1': 'lock/adel-v7.1/MainDll.dll',
    'hx-e521': 'lock/hx-e521/HXLOCKSDK_E1.dll',
    'lingbao-v4.2d': 'lock/lingbao-v4.2d/LCRFRW_SDK.dll',
    'pld-proRFL-V10-57': 'lock/pld-proRFL-V10-57/proRFL.dll',
    'pld-v2025-prousb-20211115': 'lock/pld-v2025-prousb-20211115/proRFL.dll',
    'tas-rf50-v5.1': 'lock/tas-rf50-v5.1/LockSDK.dll',
    'tt-e3': 'lock/ttv3/CardEncoder.dll',
    'ygs-rf50-v4.82': 'lock/ygs-rf50-v4.82/LockSDK.dll',
    'ylw-lock0918GaoJiV12': 'lock/ylw-lock0918GaoJiV12/proRFL.dll',
    F200: 'idcard/F200/SynIDCardAPI.dll',
    cvr100: 'idcard/huashi_cvr100/termb.dll',
    jinglun_idr210: 'idcard/jinglun/sdtapi.dll',
};
const removed = 'hx-e521';
const incomplete = 'pld-v2025-prousb-20211115';

const desk = simulatedDesk({
    prepare: (dir) => {
        fs.rmSync(path.join(dir, libraries[removed]));
        fs.copyFileSync(incompleteProRfl, path.join(dir, libraries[incomplete]));
        fs.mkdirSync(path.join(dir, 'localdata'), { recursive: true });
        fs.writeFileSync(path.join(dir, 'localdata', 'setting.ini'),
                         '[idcard]\nbrandKey=huashi\nbrandName=Huashi\nverKey=cvr100\nverName=CVR-100\n');
    },
});

const journals = () => fs.readdirSync(desk.simDir).filter((name) => name.endsWith('.journal.jsonl'));

test('every model is listed with its library: one missing, one without an export, the rest ready', async () => {
    const reply = await desk.call({ method: 'hardwareStatus' });

    assert.deepEqual(Object.keys(reply).sort(), ['drivers', 'method', 'selectedIdCard', 'succeed']);
    assert.equal(reply.method, 'hardwareStatus');
    assert.equal(reply.succeed, true);
    assert.equal(reply.selectedIdCard, 'cvr100');
    assert.deepEqual(reply.drivers.map((driver) => driver.key).sort(), Object.keys(libraries).sort());

    for (const driver of reply.drivers) {
        const expected = {
            key: driver.key,
            kind: ['F200', 'cvr100', 'jinglun_idr210'].includes(driver.key) ? 'idcard' : 'lock',
            library: libraries[driver.key],
            present: true,
            loadable: true,
            missingExports: [],
            error: null,
        };
        if (driver.key === removed) {
            Object.assign(expected, { present: false, loadable: false, error: driver.error });
            assert.match(driver.error, /HXLOCKSDK_E1\.dll/, 'the loader says which file it could not load');
        }
        if (driver.key === incomplete) expected.missingExports = ['GetGuestETimeByCardDataStr'];
        assert.deepEqual(driver, expected, driver.key);
    }
    assert.deepEqual(journals(), [], 'no library was called, so no device was touched');
});

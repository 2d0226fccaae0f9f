// The tt-e3 encoder from the page's side: the program fetches the hotel's configuration from the
// lock-cloud stand-in over verified HTTPS and drives the simulated CardEncoder.dll.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { simulatedDesk } from './lib/desk.mjs';
import { withoutErrorCode } from './lib/failure.mjs';

const lockVer = 'tt-e3';
const credentials = { clientId: 'hotel-e2e', clientSecret: 'e2e-secret-value' };
const standIn = fileURLToPath(new URL('../../simulators/lockcloud/lockcloud.py', import.meta.url));
const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-ttv3-'));
const journal = path.join(workDir, 'requests.jsonl');

function startCloud() {
    const child = spawn('python3', [standIn, '--port', '0', '--cert-dir', workDir, '--journal', journal,
                                    '--client-id', credentials.clientId, '--client-secret', credentials.clientSecret],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        let output = '';
        child.stdout.on('data', (chunk) => {
            output += chunk;
            const match = /listening on (127\.0\.0\.1:\d+)/.exec(output);
            if (match) resolve({ child, host: match[1] });
        });
        child.once('exit', (code) => reject(new Error(`lock cloud stand-in ended: ${code}`)));
    });
}

// The cloud is up before the program starts and goes after it has ended.
const cloudStarted = startCloud();
const desk = simulatedDesk({
    simDir: workDir,
    env: async () => ({
        HOSTARA_LOCK_CLOUD_HOST: (await cloudStarted).host,
        HOSTARA_LOCK_CLOUD_CA: path.join(workDir, 'cert.pem'),
        HOSTARA_SERIAL_PORTS: 'COM3',
    }),
    teardown: async () => {
        (await cloudStarted).child.kill('SIGTERM');
        fs.rmSync(workDir, { recursive: true, force: true });
    },
});
const { call } = desk;

test('a guest card is written for a lock, read back, and cleared', async () => {
    const cardInfo = { ...credentials, mac: 'AA:BB:CC:DD:EE:0F', buildNo: '3', floorNo: '7', roomNo: '307',
                       expire: 1893456000, allowLockOut: true };
    const written = await call({ method: 'writeLockCard', lockVer, cardInfo });
    assert.equal(written.succeed, true);
    assert.equal(written.cardInfo.roomNo, '307');
    assert.equal(written.cardInfo.expire, 1893456000);

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: credentials });
    assert.equal(read.succeed, true);
    assert.deepEqual(read.cardInfo, { hotelId: 'H20001', mac: 'AABBCCDDEE0F', lockNo: 'AABBCCDDEE0F', buildNo: 3,
                                      floorNo: 7, expire: 1893456000, allowLockOut: true });

    assert.deepEqual(await call({ method: 'clearLockCard', lockVer, cardInfo: credentials }),
                     { succeed: true, method: 'clearLockCard' });
    assert.deepEqual(withoutErrorCode(await call({ method: 'readLockCard', lockVer, cardInfo: credentials })),
                     { succeed: false, method: 'readLockCard', error: 'hotelArray 为空' });

    // One fetch served all four requests; the secret went to the cloud and nowhere else.
    const requests = fs.readFileSync(journal, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    assert.equal(requests.length, 1);
    assert.match(requests[0].body, /^clientId=hotel-e2e&clientSecret=e2e-secret-value&date=\d{13}$/);
    const log = desk.program.logText();
    assert.equal(log.split('[INFO] 配置发卡器成功').length - 1, 1);
    assert.match(log, /\[ERROR\] hotelArray 为空/);
    assert.doesNotMatch(log, /e2e-secret-value/);
});

test('a request without credentials fails without reaching the cloud', async () => {
    const reply = await call({ method: 'clearLockCard', lockVer, cardInfo: { clientId: 'hotel-e2e' } });
    assert.deepEqual(withoutErrorCode(reply),
                     { succeed: false, method: 'clearLockCard', error: 'clientId 或 clientSecret 为空' });
    assert.match(desk.program.logText(), /\[ERROR\] clientId 或 clientSecret 为空/);
});

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

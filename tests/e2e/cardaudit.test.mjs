// Every card operation leaves one line in localdata/card-audit.jsonl, and a failed one says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { simulatedDesk } from './lib/desk.mjs';
import { errorCodes } from './lib/failure.mjs';

const lockVer = 'pld-v2025-prousb-20211115';
const desk = simulatedDesk();
const { call } = desk;

const auditText = () => fs.readFileSync(path.join(desk.program.dir, 'localdata', 'card-audit.jsonl'), 'utf8');
const auditLines = () => auditText().trim().split('\n').map((line) => JSON.parse(line));

test('a write, a failed write and a read each leave one audit line, without secrets or identity data', async () => {
    const cardInfo = { hotelId: '2001', roomNo: '0101', lockNo: '00010101', cardNo: '5', checkin: 1733990400,
                       expire: 1734076800, replaceCard: true, clientSecret: 'cs-do-not-keep',
                       password: 'pw-do-not-keep', peopleName: '张三', peopleIDCode: '110101199001011234' };
    const written = await call({ method: 'writeLockCard', lockVer, cardInfo, requestId: 'w-1' });
    assert.equal(written.succeed, true);
    assert.equal(written.requestId, 'w-1');
    assert.equal('error' in written || 'errorCode' in written, false);

    // The encoder wants a numeric hotel number; the driver logs why it refused.
    const failed = await call({ method: 'writeLockCard', lockVer, cardInfo: { ...cardInfo, hotelId: 'abc' },
                                requestId: 'w-2' });
    assert.equal(failed.succeed, false);
    assert.equal(failed.error, 'WriteCard: Invalid hotelId.');
    assert.ok(errorCodes.includes(failed.errorCode), failed.errorCode);

    const read = await call({ method: 'readLockCard', lockVer, cardInfo: { hotelId: '2001' } });
    assert.equal(read.succeed, true);
    assert.equal('requestId' in read, false);

    const text = auditText();
    for (const secret of ['cs-do-not-keep', 'pw-do-not-keep', '张三', '110101199001011234', 'clientSecret',
                          'password', 'people', 'hotelId'])
        assert.equal(text.includes(secret), false, secret);
    const lines = auditLines();
    assert.equal(lines.length, 3);
    for (const line of lines) {
        assert.deepEqual(Object.keys(line).sort(), ['cardNo', 'checkin', 'durationMs', 'errorCode', 'expire', 'lockNo',
                                                    'lockVer', 'method', 'outcome', 'requestId', 'roomNo', 'time']);
        assert.match(line.time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$/);
        assert.ok(Number.isInteger(line.durationMs) && line.durationMs >= 0);
    }
    const card = { lockVer, roomNo: '0101', lockNo: '00010101', cardNo: '5', checkin: 1733990400, expire: 1734076800 };
    const strip = ({ time, durationMs, ...rest }) => rest;
    assert.deepEqual(lines.map(strip), [
        { method: 'writeLockCard', ...card, outcome: 'succeeded', errorCode: null, requestId: 'w-1' },
        { method: 'writeLockCard', ...card, outcome: 'failed', errorCode: failed.errorCode, requestId: 'w-2' },
        // This encoder reads back the lock number only.
        { method: 'readLockCard', ...card, roomNo: '', cardNo: '', checkin: 0, expire: 0, outcome: 'succeeded',
          errorCode: null, requestId: null },
    ]);
});

test('requests turned away before a driver ran are answered with their key and audited as refused', async () => {
    const unknown = await call({ method: 'clearLockCard', lockVer: 'no-such-model', requestId: 'c-1' });
    assert.equal(unknown.error, 'Unsupported lock version');
    assert.equal(unknown.errorCode, 'no-driver');
    assert.equal(unknown.requestId, 'c-1');

    const bad = await call({ method: 'writeLockCard', lockVer, cardInfo: { roomNo: '0102', checkin: 1734076800,
                                                                          expire: 1733990400 } });
    assert.equal(bad.error, 'Invalid parameters');
    assert.equal(bad.errorCode, 'invalid-input');

    const lines = auditLines().slice(-2);
    assert.deepEqual(lines.map(({ method, lockVer: model, roomNo, outcome, errorCode }) =>
        ({ method, model, roomNo, outcome, errorCode })), [
        { method: 'clearLockCard', model: 'no-such-model', roomNo: '', outcome: 'refused', errorCode: 'no-driver' },
        { method: 'writeLockCard', model: lockVer, roomNo: '0102', outcome: 'refused', errorCode: 'invalid-input' },
    ]);
});

test('the console reads the trail newest first', async () => {
    const reply = await call({ method: 'cardAuditTrail', requestId: 'audit' });
    assert.equal(reply.succeed, true);
    assert.equal(reply.requestId, 'audit');
    assert.deepEqual(reply.entries, auditLines().reverse());
});

test('a trail cut short by a crash still takes the next entry on a line of its own', async () => {
    fs.appendFileSync(path.join(desk.program.dir, 'localdata', 'card-audit.jsonl'), '{"method":"writeLo');
    const cancelled = await call({ method: 'cancelLockCard', lockVer, cardInfo: { hotelId: '2001' } });
    assert.equal(typeof cancelled.succeed, 'boolean');
    const lines = auditText().split('\n');
    assert.equal(lines.at(-3), '{"method":"writeLo');
    assert.equal(JSON.parse(lines.at(-2)).method, 'cancelLockCard');
    assert.match(desk.program.logText(), /\[WARNING\] CardAuditTrail: The last line of .* was cut short/);
    assert.equal((await call({ method: 'cardAuditTrail' })).entries[0].method, 'cancelLockCard');
});

test('a page can neither hide card entries nor wash them out with oversized values', async () => {
    const cardInfo = { hotelId: '2001', roomNo: '0103', lockNo: '00010103', cardNo: '6', checkin: 1733990400,
                       expire: 1734076800 };
    const kept = await call({ method: 'writeLockCard', lockVer, cardInfo, requestId: 'keep-1' });
    assert.equal(kept.succeed, true);
    const trail = auditText();
    for (const requestId of ['x'.repeat(1024 * 1024), 'x'.repeat(129), { desk: 1 }, [1], null, true]) {
        const reply = await call({ method: 'writeLockCard', lockVer, cardInfo, requestId });
        assert.deepEqual(reply, { message: 'invalid requestId', method: 'writeLockCard' });
    }
    assert.equal(auditText(), trail);

    // The longest values a page can send make a short line, which the console reads back.
    const requestId = 'r'.repeat(128);
    await call({ method: 'writeLockCard', lockVer: 'v'.repeat(1024 * 1024), requestId,
                 cardInfo: { ...cardInfo, roomNo: '\u0001'.repeat(4096), lockNo: '锁'.repeat(4096) } });
    assert.ok(Buffer.byteLength(auditText().trim().split('\n').at(-1)) < 4096);
    const { entries } = await call({ method: 'cardAuditTrail' });
    assert.deepEqual([entries[0].lockVer, entries[0].roomNo, entries[0].lockNo, entries[0].requestId],
                     ['v'.repeat(127) + '…', '\u0001'.repeat(127) + '…', '锁'.repeat(127) + '…', requestId]);
    assert.equal(entries[1].requestId, 'keep-1');
});

test('after the card requests the program ends cleanly', async () => {
    desk.page.close();
    assert.deepEqual(await desk.program.stop('SIGTERM'), { code: 0, signal: null });
});

// A page with several requests of one method under way tells their replies apart by the
// "requestId" it sent, whatever order the replies come back in.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { connectChannel, startProgram } from './lib/program.mjs';

let program;
let server;
let baseUrl;

before(async () => {
    server = http.createServer((request, response) => {
        const delay = request.url === '/slow' ? 1500 : 0;
        setTimeout(() => response.end(JSON.stringify({ which: request.url.slice(1) })), delay);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    baseUrl = `http://127.0.0.1:${server.address().port}`;
    program = await startProgram();
});

after(async () => {
    await program.stop();
    program.remove();
    server.close();
});

test('two relay requests on one channel are told apart by their requestId', async () => {
    const page = await connectChannel();
    const relay = (route, requestId) => ({
        method: 'otaRequest', channel: 'guests', requestId,
        api: { url: `${baseUrl}/${route}`, requestMethod: 'GET', headers: {} },
    });
    page.sendTogether([relay('slow', 41), relay('fast', 'r-42')]);

    const common = { method: 'otaRequest', apiMethod: '', channel: 'guests', succeed: true, message: '' };
    assert.deepEqual(await page.nextReply(), { ...common, requestId: 'r-42', response: { which: 'fast' } });
    assert.deepEqual(await page.nextReply(), { ...common, requestId: 41, response: { which: 'slow' } });
    page.close();
});

test('the unsupported-method and error replies carry the requestId too, and replies without one stay as they were', async () => {
    const page = await connectChannel();
    page.send({ method: 'openDoor', requestId: 7 });
    assert.deepEqual(await page.nextReply(), { message: 'unsupported method', method: 'openDoor', requestId: 7 });

    page.send({ method: 'readLockCard', requestId: 'r-1' });
    const { timestamp, ...error } = await page.nextReply();
    assert.match(timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/);
    assert.deepEqual(error, { succeed: false, method: 'readLockCard', error: 'Invalid parameters',
                              errorCode: 'invalid-input',
                              hint: '房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。', requestId: 'r-1' });

    page.send({ method: 'otaRequest', channel: 'c', requestId: 'bad-url', api: { url: '' } });
    assert.deepEqual(await page.nextReply(), { method: 'otaRequest', apiMethod: '', channel: 'c', succeed: false,
                                               message: '[ERROR] Invalid URL: ', requestId: 'bad-url' });

    // Byte for byte: the indented writer's text, nothing added.
    const texts = [];
    const listener = (text) => texts.push(text);
    page.qtClient.sendMessage.connect(listener);
    page.send({ method: 'openDoor' });
    await page.nextReply();
    page.qtClient.sendMessage.disconnect(listener);
    assert.equal(texts[0], '{\n    "message": "unsupported method",\n    "method": "openDoor"\n}\n');
    page.close();
});

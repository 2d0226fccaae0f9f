import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { connectChannel, startProgram } from './lib/program.mjs';

let program;
let server;
let baseUrl;

before(async () => {
    server = http.createServer((request, response) => {
        if (request.url === '/slow') {
            setTimeout(() => response.end(JSON.stringify({ which: 'slow' })), 1500);
        } else if (request.url === '/fast') {
            response.setHeader('Content-Encoding', 'gzip');
            response.end(zlib.gzipSync(JSON.stringify({ which: 'fast', guest: '张三' })));
        } else {
            response.statusCode = 404;
            response.end();
        }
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

test('setLocalStorage lands in localdata/setting.ini beside the program', async () => {
    const page = await connectChannel();
    page.send({ method: 'setLocalStorage', gcode: '88', hcode: 'H-1', token: 'tk-123', env: '测试' });
    page.send({ method: 'afterwards' });
    assert.equal((await page.nextReply()).method, 'afterwards', 'setLocalStorage sends no reply');
    page.close();

    const ini = fs.readFileSync(path.join(program.dir, 'localdata', 'setting.ini'), 'utf8');
    assert.match(ini, /^\[localStorage\]\nenv=测试\ngcode=88\nhcode=H-1\ntoken=tk-123\n/m);
    assert.doesNotMatch(program.logText().split('[INFO] handleLocalStorage: ')[1], /tk-123/);
});

test('a second otaRequest is answered while the first still waits for its server', async () => {
    const page = await connectChannel();
    const api = (route) => ({ url: `${baseUrl}${route}`, requestMethod: 'GET', headers: {} });
    page.sendTogether([
        { method: 'otaRequest', channel: 'first', api: api('/slow') },
        { method: 'otaRequest', channel: 'second', api: api('/fast') },
    ]);

    const common = { method: 'otaRequest', apiMethod: '', succeed: true, message: '' };
    assert.deepEqual(await page.nextReply(), {
        ...common, channel: 'second', response: { which: 'fast', guest: '张三' },
    });
    assert.deepEqual(await page.nextReply(), { ...common, channel: 'first', response: { which: 'slow' } });
    page.close();
});

test('a page message arriving with a relay request is answered while the relay waits', async () => {
    const page = await connectChannel();
    page.sendTogether([
        { method: 'otaRequest', channel: 'slow', api: { url: `${baseUrl}/slow`, requestMethod: 'GET' } },
        { method: 'openDoor' },
    ]);

    assert.deepEqual(await page.nextReply(), { message: 'unsupported method', method: 'openDoor' });
    assert.equal((await page.nextReply()).channel, 'slow');
    page.close();
});

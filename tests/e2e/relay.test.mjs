import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import http2 from 'node:http2';
import path from 'node:path';
import zlib from 'node:zlib';
import { connectChannel, startProgram } from './lib/program.mjs';

let program;
let server;
let baseUrl;
const logins = [];
// A self-signed certificate for 127.0.0.1, trusted by the program in place of the system's store.
const certificate = new URL('../net/fixtures/localhost.crt', import.meta.url).pathname;
const key = new URL('../net/fixtures/localhost.key', import.meta.url).pathname;

before(async () => {
    server = http.createServer((request, response) => {
        if (request.url === '/login') {
            let body = '';
            request.on('data', (chunk) => { body += chunk; });
            request.on('end', () => {
                logins.push({ body, apiKey: request.headers['x-api-key'] });
                response.end('access_token=answer-secret&token_type=bearer');
            });
        } else if (request.url === '/slow') {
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
    program = await startProgram({ env: { SSL_CERT_FILE: certificate } });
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

test('a login sent as a form, its form answer and a URL holding a space leave no secret in the log', async () => {
    const page = await connectChannel();
    const form = 'grant_type=password&username=li&password=form-secret&client_secret=client-secret';
    const login = (url) => ({ method: 'otaRequest', channel: 'login', api: {
        url, requestMethod: 'POST', body: form, headers: { 'X-Api-Key': 'key-secret' } } });
    const call = (request) => { page.send(request); return page.nextReply(); };
    const answered = await call(login(`${baseUrl}/login`));
    assert.equal(answered.succeed, false, 'a form answer is no JSON object');
    const spaced = `http://desk:SPC url-secret@${baseUrl.slice('http://'.length)}/login`;
    assert.equal((await call(login(spaced))).message, `[ERROR] Invalid URL: ${spaced}`);
    page.close();

    assert.deepEqual(logins, [{ body: form, apiKey: 'key-secret' }]);
    const log = program.logText();
    assert.match(log, /grant_type=password&username=li&password=\*\*\*&client_secret=\*\*\*/);
    assert.match(log, /\[INFO\] Raw response data: access_token=\*\*\*&token_type=bearer/);
    assert.ok(log.includes(`[ERROR] Invalid URL: http://***@${baseUrl.slice('http://'.length)}/login`));
    for (const secret of ['form-secret', 'client-secret', 'key-secret', 'answer-secret', 'url-secret'])
        assert.equal(log.includes(secret), false, secret);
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

test('requests to an HTTP/2 server share one connection and one handshake', async () => {
    const secure = http2.createSecureServer({ cert: fs.readFileSync(certificate), key: fs.readFileSync(key) });
    let connections = 0;
    const versions = [];
    const sessions = [];
    secure.on('secureConnection', () => { connections += 1; });
    secure.on('session', (session) => sessions.push(session));
    secure.on('request', (request, response) => {
        versions.push(request.httpVersion);
        response.setHeader('Content-Type', 'application/json');
        response.end(JSON.stringify({ room: '101', path: request.url }));
    });
    await new Promise((resolve) => secure.listen(0, '127.0.0.1', resolve));
    const url = `https://127.0.0.1:${secure.address().port}/rooms`;
    const page = await connectChannel();
    try {
        for (let i = 0; i < 5; ++i) {
            page.send({ method: 'otaRequest', channel: `h2-${i}`, api: { url: `${url}?i=${i}`, requestMethod: 'GET' } });
            const reply = await page.nextReply();
            assert.equal(reply.channel, `h2-${i}`);
            assert.deepEqual(reply.response, { room: '101', path: `/rooms?i=${i}` }, JSON.stringify(reply));
        }
    } finally {
        page.close();
        secure.close();
        // An HTTP/2 server closes only once its sessions have.
        for (const session of sessions) session.destroy();
    }

    assert.deepEqual(versions, ['2.0', '2.0', '2.0', '2.0', '2.0']);
    assert.equal(connections, 1);
});

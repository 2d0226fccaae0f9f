// The two clients of the comparison. Both offer request(url) -> promise of the time it took in
// milliseconds, and close().
import http from 'node:http';
import https from 'node:https';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import tls from 'node:tls';
import { connectWebChannel } from '../../bridge/lib/clients.mjs';

// The page's way: Qt's qwebchannel.js on the program's web channel, an "otaRequest" per request,
// the reply matched by its "channel". Also sends any other request the page could (probe()).
export async function connectPage(url) {
    const page = await connectWebChannel(url);
    const waiting = new Map();
    let next = 0;
    page.onReply((text) => {
        const reply = JSON.parse(text);
        const key = reply.channel ?? reply.method;
        const settle = waiting.get(key);
        if (!settle) return;
        waiting.delete(key);
        settle(reply);
    });
    const exchange = (request, key) => new Promise((resolve) => {
        waiting.set(key, resolve);
        page.send(JSON.stringify(request));
    });
    return {
        // The relay's reply, checked: a failed relay answers fast and must not be timed as a success.
        async request(target) {
            const channel = `bench-${next++}`;
            const started = process.hrtime.bigint();
            const reply = await exchange({
                method: 'otaRequest',
                channel,
                api: { url: target, requestMethod: 'GET', headers: { Accept: 'application/json' } },
            }, channel);
            const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
            if (reply.succeed !== true)
                throw new Error(`the relay failed: ${JSON.stringify(reply).slice(0, 300)}`);
            return elapsed;
        },
        // A request the relay has nothing to do with; the dispatcher answers it at once.
        async probe() {
            const method = `benchProbe${next++}`;
            const started = process.hrtime.bigint();
            await exchange({ method }, method);
            return Number(process.hrtime.bigint() - started) / 1e6;
        },
        // Keeps count relayed requests to target under way, each replaced as its reply arrives (a
        // relay that gives up on a hostile server answers at once), until stop() is called; stop()
        // gives how many were sent.
        keepRelaying(target, count) {
            let running = true;
            let sent = 0;
            const one = () => {
                if (!running) return;
                const channel = `flood-${next++}`;
                ++sent;
                exchange({ method: 'otaRequest', channel, api: { url: target, requestMethod: 'GET' } }, channel)
                    .then(one);
            };
            for (let i = 0; i < count; ++i) one();
            return { stop: () => { running = false; return sent; } };
        },
        close: () => page.close(),
    };
}

// Node's own HTTP client with kept connections, at most `sockets` at once.
export function keepAliveClient(pki, sockets) {
    const options = { keepAlive: true, maxSockets: sockets };
    const agents = {
        'http:': new http.Agent(options),
        'https:': new https.Agent({ ...options, ca: fs.readFileSync(path.join(pki, 'ca.pem')) }),
    };
    return {
        request: (target) => new Promise((resolve, reject) => {
            const url = new URL(target);
            const started = process.hrtime.bigint();
            const module = url.protocol === 'https:' ? https : http;
            const request = module.get(url, { agent: agents[url.protocol], headers: { Accept: 'application/json' } },
                (response) => {
                    response.resume();
                    response.on('end', () => {
                        if (response.statusCode !== 200) reject(new Error(`status ${response.statusCode}`));
                        else resolve(Number(process.hrtime.bigint() - started) / 1e6);
                    });
                });
            request.on('error', reject);
        }),
        close: () => Object.values(agents).forEach((agent) => agent.destroy()),
    };
}

// The least any client can pay for one exchange with the server: one kept socket per origin, the
// request's bytes written as they are, the answer read up to its announced length or its last
// chunk, and no HTTP library at all. The channel's own round trip plus this is what the page would
// wait if relaying cost the program nothing. One request at a time.
export function rawClient(pki) {
    const ca = fs.readFileSync(path.join(pki, 'ca.pem'));
    const sockets = new Map();
    const connect = (url) => new Promise((resolve, reject) => {
        const options = { host: url.hostname, port: Number(url.port) };
        const socket = url.protocol === 'https:'
            ? tls.connect({ ...options, ca }, () => resolve(socket))
            : net.connect(options, () => resolve(socket));
        socket.setNoDelay(true);
        socket.once('error', reject);
    });
    const exchange = (socket, url) => new Promise((resolve, reject) => {
        let received = Buffer.alloc(0);
        const settle = (error) => {
            socket.off('data', onData);
            socket.off('error', settle);
            if (error) reject(error);
            else resolve();
        };
        const onData = (chunk) => {
            received = Buffer.concat([received, chunk]);
            const headEnd = received.indexOf('\r\n\r\n');
            if (headEnd < 0) return;
            const head = received.subarray(0, headEnd).toString('latin1');
            const length = /\r\ncontent-length:\s*(\d+)/i.exec(head);
            const complete = length
                ? received.length >= headEnd + 4 + Number(length[1])
                : /\r\ntransfer-encoding:\s*chunked/i.test(head) && received.subarray(-7).toString() === '\r\n0\r\n\r\n';
            if (!complete) return;
            settle(head.startsWith('HTTP/1.1 200 ') ? undefined : new Error(`unexpected answer: ${head}`));
        };
        socket.on('data', onData);
        socket.once('error', settle);
        socket.write(`GET ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\n` +
            'Accept: application/json\r\n\r\n');
    });
    return {
        async request(target) {
            const url = new URL(target);
            if (!sockets.has(url.origin)) sockets.set(url.origin, await connect(url));
            const started = process.hrtime.bigint();
            await exchange(sockets.get(url.origin), url);
            return Number(process.hrtime.bigint() - started) / 1e6;
        },
        close: () => sockets.forEach((socket) => socket.destroy()),
    };
}

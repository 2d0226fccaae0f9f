// The servers the relay and the keep-alive client talk to. Each counts, on its side, the TCP
// connections it accepted, the TLS handshakes it completed and how many of those resumed a session.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';

const body = JSON.stringify({
    code: 0,
    rooms: [{ roomNo: '1208', type: 'double', rate: 328.5, note: '含早' }],
});

function answer(request, response) {
    request.resume();
    request.on('end', () => {
        response.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
        response.end(body);
    });
}

function counted(server, tls) {
    const counts = { connections: 0, handshakes: 0, resumed: 0 };
    server.on('connection', () => ++counts.connections);
    if (tls) {
        server.on('secureConnection', (socket) => {
            ++counts.handshakes;
            if (socket.isSessionReused()) ++counts.resumed;
        });
    }
    server.keepAliveTimeout = 30000;
    return counts;
}

async function listening(server, scheme, counts) {
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        origin: `${scheme}://127.0.0.1:${server.address().port}`,
        counts: () => ({ ...counts }),
        close: () => new Promise((resolve) => {
            server.closeAllConnections?.();
            server.close(resolve);
        }),
    };
}

export async function startHttpServer() {
    const server = http.createServer(answer);
    return listening(server, 'http', counted(server, false));
}

// pki: the folder run.sh made, with the server's key and the certificate its authority signed.
export async function startHttpsServer(pki) {
    const server = https.createServer({
        key: fs.readFileSync(path.join(pki, 'server.key')),
        cert: fs.readFileSync(path.join(pki, 'server.pem')),
    }, answer);
    return listening(server, 'https', counted(server, true));
}

// A hostile server: every connection gets "100 Continue" answers for as long as it stays open.
export async function startContinueFlood() {
    const sockets = new Set();
    let accepted = 0;
    let written = 0;
    const server = net.createServer((socket) => {
        ++accepted;
        sockets.add(socket);
        socket.on('error', () => {});
        socket.on('close', () => sockets.delete(socket));
        const interim = Buffer.from('HTTP/1.1 100 Continue\r\n\r\n'.repeat(64));
        const flood = () => {
            // Until the socket's buffer is full; the write that fills it is sent too.
            while (!socket.destroyed) {
                written += interim.length;
                if (!socket.write(interim)) break;
            }
        };
        socket.on('drain', flood);
        socket.once('data', flood);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        origin: `http://127.0.0.1:${server.address().port}`,
        open: () => sockets.size,
        accepted: () => accepted,
        written: () => written,
        close: () => new Promise((resolve) => {
            for (const socket of sockets) socket.destroy();
            server.close(resolve);
        }),
    };
}

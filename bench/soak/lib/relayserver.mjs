// The hotel's API as the relay sees it: a local HTTP server that answers each request with a
// JSON object naming the request's tag, after a short delay, gzip-encoded for every other tag
// when the relay accepts it. Its origin is also the one the pages connect from.
import http from 'node:http';
import zlib from 'node:zlib';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startRelayServer({ maxDelayMs = 20 } = {}) {
    let answered = 0;
    const server = http.createServer(async (request, response) => {
        const chunks = [];
        for await (const chunk of request) chunks.push(chunk);
        const url = new URL(request.url, 'http://127.0.0.1');
        const tag = url.searchParams.get('tag') ?? '';
        const body = JSON.stringify({
            code: 0,
            tag,
            path: url.pathname,
            verb: request.method,
            received: Buffer.concat(chunks).length,
            rooms: [{ roomNo: tag, type: 'double', rate: 328.5, note: '含早' }],
        });
        await sleep(Math.random() * maxDelayMs);
        const gzip = Number(tag.slice(-1)) % 2 === 1 && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '');
        const headers = { 'Content-Type': 'application/json; charset=utf-8' };
        if (gzip) headers['Content-Encoding'] = 'gzip';
        response.writeHead(200, headers);
        response.end(gzip ? zlib.gzipSync(body) : body);
        ++answered;
    });
    server.keepAliveTimeout = 1000;
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return {
        origin,
        answered: () => answered,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}

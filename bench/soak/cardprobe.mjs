// Probe: K requests in flight on one channel, writes and reads of the pld-v2025 encoder in turn.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { QWebChannel, WebSocket } from '../bridge/lib/paths.mjs';
import { startServer } from '../bridge/lib/servers.mjs';

const total = Number(process.argv[2] ?? 20000);
const inFlight = Number(process.argv[3] ?? 8);
const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'probe-sim-'));
const program = await startServer('hostara', { env: { HOSTARA_SIM_DIR: simDir, HOSTARA_ALLOWED_ORIGINS: 'http://127.0.0.1:1', HOSTARA_UPDATE_FEED_URL: 'http://127.0.0.1:9/updates.json' } });
const socket = new WebSocket('ws://127.0.0.1:12345', { origin: 'http://127.0.0.1:1', perMessageDeflate: false });
await new Promise((r) => socket.once('open', r));
const transport = { send: (t) => socket.send(t), onmessage: null };
socket.on('message', (d) => transport.onmessage?.({ data: d.toString() }));
const qtClient = await new Promise((r) => new QWebChannel(transport, (c) => r(c.objects.qtClient)));
const pending = new Map();
let failed = 0, answered = 0;
const samples = [];
qtClient.sendMessage.connect((text) => {
    const reply = JSON.parse(text);
    const tag = reply.cardInfo?.roomNo;
    const entry = pending.get(tag);
    if (!entry) return;
    pending.delete(tag);
    ++answered;
    if (reply.succeed === false) { ++failed; if (samples.length < 5) samples.push({ kind: entry.kind, reply }); }
    entry.resolve();
});
const card = { hotelId: '2001', lockNo: '01030312', cardNo: '1' };
let seq = 0;
function send() {
    const tag = String(100000000 + seq);
    const kind = seq % 2 === 0 ? 'writeLockCard' : 'readLockCard';
    ++seq;
    const request = kind === 'writeLockCard'
        ? { method: kind, lockVer: 'pld-v2025-prousb-20211115', cardInfo: { ...card, roomNo: tag, checkin: 1733990400, expire: 1733990400 + 172800, replaceCard: true } }
        : { method: kind, lockVer: 'pld-v2025-prousb-20211115', cardInfo: { roomNo: tag, hotelId: '2001' } };
    return new Promise((resolve) => { pending.set(tag, { kind, resolve }); qtClient.receiveMessage(JSON.stringify(request)); });
}
async function lane() { while (seq < total) await send(); }
await send(); // a card on the encoder before any read
await Promise.all(Array.from({ length: inFlight }, lane));
console.log(JSON.stringify({ answered, failed, samples }, null, 1));
fs.writeFileSync('/tmp/i23b-repro/log.txt', fs.readFileSync(path.join(program.dir, 'hostara_log.txt')));
process.kill(program.pid, 'SIGTERM');
process.exit(0);

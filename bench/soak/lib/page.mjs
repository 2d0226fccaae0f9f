// One page of the soak: a WebSocket from the allowed origin, Qt's qwebchannel.js on top, and a
// stream of requests, one at a time. A page that drops its connection does so right after a
// request left, before its answer, and connects again at once.
import { QWebChannel, WebSocket } from '../../bridge/lib/paths.mjs';
import { pickKind, requestFor } from './requests.mjs';

// qwebchannel.js warns of every signal that reaches a connection whose channel is not set up yet;
// with every reply going to every page, each reconnect would print dozens.
const warn = console.warn;
console.warn = (...args) => {
    if (!String(args[0]).startsWith('Unhandled signal: ')) warn(...args);
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

// Counters of one kind of request, merged over pages and workers by mergeStats.
function kindStats() {
    return { sent: 0, answered: 0, failed: 0, late: 0, lost: 0, abandoned: 0, measured: 0, latencies: [] };
}

export function newStats() {
    return { kinds: {}, cards: {}, drops: 0, reconnects: 0, connectFailures: 0, closedByProgram: 0, failureSamples: [], lostSamples: [] };
}

export function mergeStats(into, from) {
    for (const [kind, counts] of Object.entries(from.kinds)) {
        const target = (into.kinds[kind] ??= kindStats());
        for (const [key, value] of Object.entries(counts)) {
            if (key === 'latencies') target.latencies.push(...value);
            else target[key] += value;
        }
    }
    for (const [key, counts] of Object.entries(from.cards)) {
        const target = (into.cards[key] ??= { answered: 0, failed: 0, errorCodes: {} });
        target.answered += counts.answered;
        target.failed += counts.failed;
        for (const [code, count] of Object.entries(counts.errorCodes)) target.errorCodes[code] = (target.errorCodes[code] ?? 0) + count;
    }
    for (const key of ['drops', 'reconnects', 'connectFailures', 'closedByProgram']) into[key] += from[key];
    into.failureSamples.push(...from.failureSamples.slice(0, 5 - into.failureSamples.length));
    into.lostSamples.push(...from.lostSamples.slice(0, 10 - into.lostSamples.length));
    return into;
}

function openChannel(url, origin) {
    return new Promise((resolve, reject) => {
        const socket = new WebSocket(url, { origin, perMessageDeflate: false });
        socket.once('error', reject);
        socket.once('open', () => {
            const transport = { send: (text) => socket.send(text), onmessage: null };
            socket.on('message', (data) => transport.onmessage?.({ data: data.toString() }));
            new QWebChannel(transport, (channel) => resolve({ socket, qtClient: channel.objects.qtClient }));
        });
    });
}

export class Page {
    // control: { paused, stopping, measuring } shared by the pages of one worker.
    constructor(index, { url, origin, relayUrl, encoders, dropper, dropChance, answerTimeoutMs, thinkMs }, control, stats) {
        Object.assign(this, { index, url, origin, relayUrl, encoders, dropper, dropChance, answerTimeoutMs, thinkMs });
        this.control = control;
        this.stats = stats;
        this.seq = 0;
        this.connection = null;
        this.idle = false;
    }

    kind(name) {
        return (this.stats.kinds[name] ??= kindStats());
    }

    async connect() {
        for (let attempt = 1; ; ++attempt) {
            try {
                const { socket, qtClient } = await openChannel(this.url, this.origin);
                const connection = { socket, qtClient, pending: new Map(), open: true, dropped: false };
                socket.on('close', () => this.onClosed(connection));
                socket.on('error', () => {});
                qtClient.sendMessage.connect((text) => this.onReply(connection, text));
                this.connection = connection;
                return;
            } catch (error) {
                ++this.stats.connectFailures;
                if (attempt === 10) throw error;
                await sleep(200 * attempt);
            }
        }
    }

    onClosed(connection) {
        if (!connection.open) return;
        connection.open = false;
        if (connection.dropped) return;
        // The program ended a connection the page kept: whatever it still owed is lost.
        ++this.stats.closedByProgram;
        for (const entry of connection.pending.values()) this.lose(entry, 'connection closed by the program');
        connection.pending.clear();
    }

    // Every page receives every reply; only a reply that carries one of this connection's
    // outstanding tags is parsed.
    onReply(connection, text) {
        for (const entry of connection.pending.values()) {
            if (!entry.matches || !text.includes(entry.tag)) continue;
            const reply = JSON.parse(text);
            if (entry.matches(reply)) {
                this.complete(connection, entry, reply);
                return;
            }
        }
    }

    complete(connection, entry, reply) {
        connection.pending.delete(entry.tag);
        const counts = this.kind(entry.kind);
        ++counts.answered;
        if (entry.timedOut) ++counts.late;
        const failed = reply && (reply.succeed === false || (entry.kind === 'unsupported' && reply.message !== 'unsupported method'));
        if (failed) {
            ++counts.failed;
            if (this.stats.failureSamples.length < 5) this.stats.failureSamples.push({ kind: entry.kind, reply });
        }
        if (entry.request.lockVer && reply && entry.kind !== 'unsupported') this.countCard(entry, reply, failed);
        if (this.control.measuring) {
            ++counts.measured;
            counts.latencies.push(nowMs() - entry.sentAt);
        }
        entry.resolve();
    }

    // Guest-card answers per request kind and encoder, with the reasons of the failed ones.
    countCard(entry, reply, failed) {
        const card = (this.stats.cards[`${entry.kind} ${entry.request.lockVer}`] ??= { answered: 0, failed: 0, errorCodes: {} });
        ++card.answered;
        if (!failed) return;
        ++card.failed;
        const code = reply.errorCode ?? '(none)';
        card.errorCodes[code] = (card.errorCodes[code] ?? 0) + 1;
    }

    lose(entry, why) {
        ++this.kind(entry.kind).lost;
        if (this.stats.lostSamples.length < 10) this.stats.lostSamples.push({ page: this.index, kind: entry.kind, why, request: entry.request });
    }

    send(kind) {
        const connection = this.connection;
        const entry = requestFor(kind, { page: this.index, seq: this.seq++, relayUrl: this.relayUrl, encoders: this.encoders });
        entry.kind = kind;
        entry.done = new Promise((resolve) => { entry.resolve = resolve; });
        connection.pending.set(entry.tag, entry);
        ++this.kind(kind).sent;
        entry.sentAt = nowMs();
        connection.qtClient.receiveMessage(JSON.stringify(entry.request), () => {
            if (!entry.matches && connection.pending.has(entry.tag)) this.complete(connection, entry, null);
        });
        return entry;
    }

    // Sends one request and waits for its answer; for the runner's own set-up and checks.
    async call(kind) {
        const entry = this.send(kind);
        await entry.done;
        return entry;
    }

    async drop() {
        const connection = this.connection;
        await sleep(Math.random() * 15);
        connection.dropped = true;
        for (const entry of connection.pending.values()) ++this.kind(entry.kind).abandoned;
        connection.pending.clear();
        ++this.stats.drops;
        // Both ways a browser tab goes: a closing handshake, or the socket just gone.
        if (this.stats.drops % 2 === 0) connection.socket.close();
        else connection.socket.terminate();
        await this.connect();
        ++this.stats.reconnects;
    }

    async run() {
        while (!this.control.stopping) {
            if (this.control.paused) {
                this.idle = true;
                await this.control.resumed;
                this.idle = false;
                continue;
            }
            if (!this.connection.open) {
                await this.connect();
                ++this.stats.reconnects;
            }
            const entry = this.send(pickKind());
            if (this.dropper && Math.random() < this.dropChance) {
                await this.drop();
                continue;
            }
            const answered = await Promise.race([entry.done.then(() => true), sleep(this.answerTimeoutMs).then(() => false)]);
            if (!answered) entry.timedOut = true;
            if (this.thinkMs > 0) await sleep(this.thinkMs);
        }
    }

    // After the stream has stopped: waits for what is still outstanding, then counts the rest as lost.
    async finish(drainMs) {
        const connection = this.connection;
        const deadline = Date.now() + drainMs;
        while (connection.open && connection.pending.size > 0 && Date.now() < deadline) await sleep(50);
        for (const entry of connection.pending.values()) this.lose(entry, 'no answer on an open connection');
        connection.pending.clear();
        connection.dropped = true;
        connection.socket.close();
    }
}

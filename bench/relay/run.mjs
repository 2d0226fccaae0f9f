// The relay as the page meets it: Qt's qwebchannel.js in node -> the program's web channel ->
// the relay -> a local HTTP or HTTPS server, beside node's keep-alive client on the same server.
// See bench/README.md.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { cpuSeconds } from '../bridge/lib/measure.mjs';
import { startServer } from '../bridge/lib/servers.mjs';
import { connectPage, keepAliveClient, rawClient } from './lib/clients.mjs';
import { inFlight, median, percentile, sequential } from './lib/measure.mjs';
import { startServerProcess } from './lib/serverprocess.mjs';

const { values: options } = parseArgs({
    options: {
        rounds: { type: 'string', default: '5' },
        sequential: { type: 'string', default: '500' },
        'in-flight-requests': { type: 'string', default: '800' },
        'in-flight': { type: 'string', default: '8' },
        warmup: { type: 'string', default: '50' },
        'flood-connections': { type: 'string', default: '20' },
        probes: { type: 'string', default: '200' },
        out: { type: 'string' },
    },
});
const rounds = Number(options.rounds);
const sequentialCount = Number(options.sequential);
const inFlightRequests = Number(options['in-flight-requests']);
const inFlightCount = Number(options['in-flight']);
const warmup = Number(options.warmup);
const floodConnections = Number(options['flood-connections']);
const probes = Number(options.probes);
const pki = process.env.HOSTARA_BENCH_PKI;
if (!pki) throw new Error('run through bench/relay/run.sh, which makes the certificates');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fixed = (value, digits = 2) => (value === undefined ? '-' : value.toFixed(digits));

const servers = await startServerProcess(pki, ['http', 'https']);
const targets = { http: servers.http, https: servers.https };
// The hostile server gets the processors only when nothing else wants them: a server elsewhere
// floods the relay without taking the desk's processors from the program and its page.
const floodServer = await startServerProcess(pki, ['flood'], { priority: 19 });
const program = await startServer('hostara');
const page = await connectPage('ws://127.0.0.1:12345');
const keepAlive = keepAliveClient(pki, inFlightCount);
const raw = rawClient(pki);
const clients = { page, keepAlive };

// Server-side counts of what one client's requests cost, per request.
async function countedPerRequest(target, work, requests) {
    const before = await target.counts();
    await work();
    const after = await target.counts();
    return {
        connections: (after.connections - before.connections) / requests,
        handshakes: ((after.handshakes ?? 0) - (before.handshakes ?? 0)) / requests,
        resumed: ((after.resumed ?? 0) - (before.resumed ?? 0)) / requests,
    };
}

const results = [];
for (const scheme of ['http', 'https']) {
    const target = targets[scheme];
    const url = `${target.origin}/api/room?hotel=2001`;
    for (const client of [...Object.values(clients), raw]) await sequential(() => client.request(url), warmup);
    for (let round = 0; round < rounds; ++round) {
        const order = round % 2 === 0 ? ['page', 'keepAlive'] : ['keepAlive', 'page'];
        for (const name of order) {
            const request = () => clients[name].request(url);
            let one;
            const counts = await countedPerRequest(target, async () => {
                one = await sequential(request, sequentialCount);
            }, sequentialCount);
            let eight;
            const countsInFlight = await countedPerRequest(target, async () => {
                eight = await inFlight(request, inFlightRequests, inFlightCount);
            }, inFlightRequests);
            results.push({ scheme, client: name, round, sequential: one, inFlight: eight, counts, countsInFlight });
            if (name === 'page') {
                // The channel's own round trip on the same page, timed the same way: what any
                // reply costs the page before the relay does anything.
                const channelOnly = await sequential(() => page.probe(), sequentialCount);
                results.push({ scheme, client: 'channel', round, sequential: channelOnly });
                // The exchange with the server at its cheapest, timed the same way.
                const rawOnly = await sequential(() => raw.request(url), sequentialCount);
                results.push({ scheme, client: 'raw', round, sequential: rawOnly });
            }
            process.stderr.write(`${scheme} ${name} round ${round + 1}: p50 ${fixed(one.p50)} ms, ` +
                `${fixed(eight.perSecond, 0)} req/s with ${inFlightCount} in flight\n`);
        }
    }
}

// An unrelated page message while hostile servers keep the relay busy with interim answers.
async function probeLatencies() {
    const latencies = [];
    for (let i = 0; i < probes; ++i) {
        latencies.push(await page.probe());
        await sleep(5);
    }
    return latencies;
}
const quiet = await probeLatencies();
const flood = floodServer.flood;
const flooding = page.keepRelaying(`${flood.origin}/api/flood`, floodConnections);
const floodDeadline = Date.now() + 5000;
while (await flood.accepted() < floodConnections && Date.now() < floodDeadline) await sleep(10);
const floodReached = await flood.accepted();
// Processor time while the probes run under the flood: the program, the hostile server and the page.
const floodCpu = () => ({ program: cpuSeconds(program.pid), server: cpuSeconds(floodServer.pid), page: process.cpuUsage() });
const cpuBefore = floodCpu();
const floodStarted = process.hrtime.bigint();
const writtenBefore = await flood.written();
const flooded = await probeLatencies();
const cpuAfter = floodCpu();
const floodSeconds = Number(process.hrtime.bigint() - floodStarted) / 1e9;
const floodWritten = (await flood.written()) - writtenBefore;
const pageCpuSeconds = (cpuAfter.page.user + cpuAfter.page.system - cpuBefore.page.user - cpuBefore.page.system) / 1e6;
const cpuShare = {
    program: (cpuAfter.program - cpuBefore.program) / floodSeconds,
    server: (cpuAfter.server - cpuBefore.server) / floodSeconds,
    page: pageCpuSeconds / floodSeconds,
};
const stillFlooding = await flood.open();
const floodRequests = flooding.stop();
const floodAccepted = await flood.accepted();
const floodAcceptedDuring = floodAccepted - floodReached;
await flood.close();

page.close();
keepAlive.close();
raw.close();
await program.stop();
await servers.stop();
await floodServer.stop();

// Medians over the rounds.
const summary = [];
for (const scheme of ['http', 'https']) {
    for (const client of Object.keys(clients)) {
        const mine = results.filter((result) => result.scheme === scheme && result.client === client);
        const of = (pick) => median(mine.map(pick));
        summary.push({
            scheme,
            client,
            p50: of((r) => r.sequential.p50),
            p99: of((r) => r.sequential.p99),
            inFlightP50: of((r) => r.inFlight.p50),
            perSecond: of((r) => r.inFlight.perSecond),
            connections: of((r) => r.counts.connections),
            handshakes: of((r) => r.counts.handshakes),
            resumed: of((r) => r.counts.resumed),
            connectionsInFlight: of((r) => r.countsInFlight.connections),
            handshakesInFlight: of((r) => r.countsInFlight.handshakes),
        });
    }
}

const lines = [];
lines.push(`Relay through the page, ${rounds} rounds alternating (medians); sequential ${sequentialCount}, ` +
    `${inFlightCount} in flight ${inFlightRequests}.`, '');
lines.push('| scheme | client | p50 ms | p99 ms | p50 ms, ' + inFlightCount + ' in flight | req/s, ' + inFlightCount +
    ' in flight | connections/req | TLS handshakes/req | resumed/req | connections/req, in flight | handshakes/req, in flight |');
lines.push('|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|');
for (const s of summary) {
    lines.push(`| ${s.scheme} | ${s.client === 'page' ? 'page → program → server' : 'node keep-alive'} | ` +
        `${fixed(s.p50)} | ${fixed(s.p99)} | ${fixed(s.inFlightP50)} | ${fixed(s.perSecond, 0)} | ` +
        `${fixed(s.connections, 3)} | ${s.scheme === 'https' ? fixed(s.handshakes, 3) : '-'} | ` +
        `${s.scheme === 'https' ? fixed(s.resumed, 3) : '-'} | ${fixed(s.connectionsInFlight, 3)} | ` +
        `${s.scheme === 'https' ? fixed(s.handshakesInFlight, 3) : '-'} |`);
}
lines.push('');
const roundsP50 = (scheme, client) => median(results.filter((r) => r.scheme === scheme && r.client === client)
    .map((r) => r.sequential.p50));
for (const scheme of ['http', 'https']) {
    const [relay, node] = ['page', 'keepAlive'].map((client) =>
        summary.find((s) => s.scheme === scheme && s.client === client));
    const channel = roundsP50(scheme, 'channel');
    const exchange = roundsP50(scheme, 'raw');
    const target = scheme === 'http' ? 1.5 : 2;
    lines.push(`- ${scheme}: relay p50 ${fixed(relay.p50 / node.p50)}× the keep-alive client's (target at most ` +
        `${target}×), ${fixed(relay.inFlightP50 / node.inFlightP50)}× with ${inFlightCount} in flight; ` +
        `connections ${fixed(relay.connections, 3)}` +
        (scheme === 'https' ? `, TLS handshakes ${fixed(relay.handshakes, 3)}` : '') +
        ' per sequential request (target at most 0.05). The channel alone (a message nobody serves, ' +
        `same page, back to back): p50 ${fixed(channel)} ms, so the relay adds ${fixed(relay.p50 - channel)} ms ` +
        `to it against ${fixed(node.p50)} ms for the keep-alive client's whole request. The exchange alone (one ` +
        `kept socket, the request's bytes as they are, no HTTP library): p50 ${fixed(exchange)} ms; with the ` +
        `channel's ${fixed(channel + exchange)} ms, ${fixed((channel + exchange) / node.p50)}× the keep-alive ` +
        'client\'s: what the page would wait if relaying cost the program nothing.');
}
lines.push(`- An unrelated page message: p50 ${fixed(median(quiet))} ms, p99 ${fixed(percentile(quiet, 0.99))} ms, ` +
    `max ${fixed(Math.max(...quiet))} ms when quiet; p50 ${fixed(median(flooded))} ms, ` +
    `p99 ${fixed(percentile(flooded, 0.99))} ms, max ${fixed(Math.max(...flooded))} ms while the page kept ` +
    `${floodConnections} relayed requests under way to a server flooding "100 Continue" (each replaced as the ` +
    `relay gave it up: ${floodRequests} requests, ${floodAccepted} connections, ${floodReached} of them before ` +
    `the probes, ${stillFlooding} still open at their end; target: answered within 5 ms). While the probes ran, ` +
    `the program used ${fixed(cpuShare.program * 100, 0)}% of a processor, the hostile server ` +
    `${fixed(cpuShare.server * 100, 0)}% (${fixed(floodWritten / Math.max(1, floodAcceptedDuring) / 1024, 0)} KiB ` +
    `written per connection) and the page ${fixed(cpuShare.page * 100, 0)}%, of the ${os.cpus().length} this machine has.`);
console.log(lines.join('\n'));

const out = options.out ?? path.join(path.dirname(new URL(import.meta.url).pathname), '../../build/bench/relay/results',
    new Date().toISOString().replace(/[:.]/g, '-'));
fs.mkdirSync(out, { recursive: true });
fs.writeFileSync(path.join(out, 'results.json'),
    JSON.stringify({ options, host: os.hostname(), results, summary, quiet, flooded, floodReached, floodRequests, floodAccepted, floodWritten, cpuShare }, null, 2));
fs.writeFileSync(path.join(out, 'program-output.txt'), program.output());
program.remove();
console.log(`\nEvery round: ${path.join(out, 'results.json')}`);

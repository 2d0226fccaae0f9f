// The soak: 200 pages on the program's web channel at once for ten minutes, each sending
// unsupported methods, local-storage writes, guest-card writes and reads on simulated encoders
// and relay requests to a local server, while a tenth of them keep dropping their connection in
// the middle of a request. Reports lost replies, throughput, latency, the program's memory and
// descriptors after warm-up and at the end, and whether the settings file could be read whole
// at every moment. Run through run.sh, which builds what it needs and isolates the program.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { Worker } from 'node:worker_threads';
import { cpuSeconds } from '../bridge/lib/measure.mjs';
import { buildDir } from '../bridge/lib/paths.mjs';
import { startServer } from '../bridge/lib/servers.mjs';
import { mergeStats, newStats, Page } from './lib/page.mjs';
import { localStorageValues, modelsNamed } from './lib/requests.mjs';
import { startRelayServer } from './lib/relayserver.mjs';
import { startThreadSampler } from './lib/threadsampler.mjs';
import { descriptorChanges, sample } from './lib/programstate.mjs';
import { printReport } from './lib/report.mjs';

const { values: options } = parseArgs({
    options: {
        duration: { type: 'string', default: '600' },
        warmup: { type: 'string', default: '150' },
        pages: { type: 'string', default: '200' },
        'drop-chance': { type: 'string', default: '0.1' },
        workers: { type: 'string', default: '4' },
        think: { type: 'string', default: '0' },
        settle: { type: 'string', default: '3000' },
        encoders: { type: 'string' },
        out: { type: 'string' },
    },
});
const durationS = Number(options.duration);
const warmupS = Number(options.warmup);
const pageCount = Number(options.pages);
const workerCount = Math.min(Number(options.workers), pageCount);
const settleMs = Number(options.settle);
const outDir = options.out || path.join(buildDir, 'bench', 'soak', 'results', new Date().toISOString().replace(/[:.]/g, '-'));
fs.mkdirSync(outDir, { recursive: true });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const log = (text) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${text}`);

const relay = await startRelayServer();
const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-soak-sim-'));
const program = await startServer('hostara', {
    env: {
        HOSTARA_SIM_DIR: simDir,
        HOSTARA_ALLOWED_ORIGINS: relay.origin,
        HOSTARA_UPDATE_FEED_URL: 'http://127.0.0.1:9/updates.json',
    },
});
log(`program ${program.pid} in ${program.dir}`);
// A runner stopped or failing half-way takes the program with it.
function abandon() {
    process.kill(program.pid, 'SIGKILL');
    program.remove();
    process.exit(1);
}
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, abandon);
process.once('uncaughtException', (error) => {
    console.error(error);
    abandon();
});
const pageOptions = {
    url: 'ws://127.0.0.1:12345',
    origin: relay.origin,
    relayUrl: relay.origin,
    encoders: modelsNamed(options.encoders),
    dropChance: Number(options['drop-chance']),
    answerTimeoutMs: 30000,
    thinkMs: Number(options.think),
    drainMs: 15000,
};

// A page of the runner's own, beside the soak's: it puts a card on each encoder before any read,
// and writes the last local-storage values after the soak, which the file must then hold.
const control = { paused: false, stopping: false, measuring: false };
const ownStats = newStats();
const ownPage = new Page(pageCount, { ...pageOptions, dropper: false }, control, ownStats);
await ownPage.connect();
for (let seq = 0; seq < pageOptions.encoders.length; ++seq) {
    ownPage.seq = seq;
    await ownPage.call('writeLockCard');
}
if (ownStats.kinds.writeLockCard.failed > 0)
    throw new Error(`a card could not be written before the soak: ${JSON.stringify(ownStats.failureSamples)}`);

const settingsFile = path.join(program.dir, 'localdata', 'setting.ini');
const stopReader = new SharedArrayBuffer(4);
const reader = new Worker(new URL('./lib/settingsreader.mjs', import.meta.url), { workerData: { file: settingsFile, stopFlag: stopReader } });
const readerResult = new Promise((resolve, reject) => { reader.once('message', resolve); reader.once('error', reject); });

const workers = [];
for (let w = 0; w < workerCount; ++w) {
    const indices = [];
    for (let index = w; index < pageCount; index += workerCount) indices.push(index);
    const worker = new Worker(new URL('./lib/pageworker.mjs', import.meta.url), { workerData: { indices, options: pageOptions } });
    worker.on('error', (error) => {
        console.error(error);
        abandon();
    });
    workers.push(worker);
}
const replies = (type) => Promise.all(workers.map((worker) => new Promise((resolve) => {
    const listener = (message) => {
        if (message.type !== type) return;
        worker.off('message', listener);
        resolve(message);
    };
    worker.on('message', listener);
})));
const tell = (command) => workers.forEach((worker) => worker.postMessage(command));

await replies('connected');
log(`${pageCount} pages connected; warming up for ${warmupS} s`);
tell({ type: 'start', measuring: false });
await sleep(warmupS * 1000);

// Memory and descriptors are taken while every page waits between requests and the program has
// had time to release what finished requests leave for later, so the two moments compare.
async function quietSample() {
    const idle = replies('idle');
    tell({ type: 'pause' });
    const open = (await idle).reduce((sum, message) => sum + message.open, 0) + (ownPage.connection.open ? 1 : 0);
    await sleep(settleMs);
    return { ...sample(program.pid), pagesConnected: open };
}

const timeline = [];
const begin = await quietSample();
log(`after warm-up: ${begin.rssKiB} KiB resident, ${begin.fds.count} descriptors, ${begin.pagesConnected} pages connected; soaking for ${durationS} s`);
tell({ type: 'resume', measuring: true });
const measureStart = Date.now();
const sampler = setInterval(() => timeline.push(sample(program.pid)), 10000);
const threadSampler = startThreadSampler(program.pid);
while (Date.now() - measureStart < durationS * 1000) {
    await sleep(Math.min(30000, durationS * 1000 - (Date.now() - measureStart)));
    const last = timeline[timeline.length - 1];
    if (last) log(`${Math.round((Date.now() - measureStart) / 1000)} s: ${last.rssKiB} KiB resident, ${last.fds.count} descriptors`);
}
const measuredSeconds = (Date.now() - measureStart) / 1000;
const measuredCpuSeconds = cpuSeconds(program.pid) - begin.cpuSeconds;
const mainThread = threadSampler.stop();
const end = await quietSample();
clearInterval(sampler);
log(`at the end: ${end.rssKiB} KiB resident, ${end.fds.count} descriptors, ${end.pagesConnected} pages connected; draining`);

const finished = replies('stats');
tell({ type: 'stop' });
const stats = (await finished).reduce((all, message) => mergeStats(all, message.stats), newStats());
await Promise.all(workers.map((worker) => worker.terminate()));

// The last write of all, from the runner's page; its values must be what the file holds.
ownPage.seq = 99999999;
const last = await ownPage.call('setLocalStorage');
await sleep(100);
Atomics.store(new Int32Array(stopReader), 0, 1);
const settings = await readerResult;
const stored = fs.readFileSync(settingsFile, 'utf8');
const expected = localStorageValues(last.tag);
settings.lastWriteHeld = Object.entries(expected).every(([key, value]) => stored.includes(`\n${key}=${value}\n`));

ownPage.connection.socket.close();
let exit;
try {
    await program.stop();
    exit = 'clean (status 0)';
} catch (error) {
    exit = error.message.split('\n')[0];
}
const logTail = fs.existsSync(path.join(program.dir, 'hostara_log.txt'))
    ? fs.readFileSync(path.join(program.dir, 'hostara_log.txt'), 'utf8').split('\n').slice(-400).join('\n') : '';
fs.writeFileSync(path.join(outDir, 'hostara_log.tail.txt'), logTail);
fs.writeFileSync(path.join(outDir, 'program_output.txt'), program.output());
program.remove();
fs.rmSync(simDir, { recursive: true, force: true });
await relay.close();

const results = {
    options: { durationS, warmupS, pageCount, workerCount, dropChance: pageOptions.dropChance, thinkMs: pageOptions.thinkMs },
    measuredSeconds,
    measuredCpuSeconds,
    mainThread,
    begin,
    end,
    descriptorChanges: descriptorChanges(begin.fds, end.fds),
    settings,
    exit,
    relayAnswered: relay.answered(),
    stats,
    timeline,
};
printReport(results);
for (const counts of Object.values(stats.kinds)) delete counts.latencies;
fs.writeFileSync(path.join(outDir, 'results.json'), JSON.stringify(results, null, 2));
console.error(`results in ${outDir}`);

// The start-up benchmark: starts the program and a bare QtWebEngine view in alternating rounds,
// each showing the bundled page, and reports the time until the page's load finished and the
// memory of each one's process tree. Run through run.sh, which builds both programs and
// provides the display and the private network namespace.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.HOSTARA_BUILD_DIR || path.join(sourceDir, 'build');
const binDir = path.join(buildDir, 'bin');
const barePath = path.join(buildDir, 'bench', 'startup', 'bench_startup_bare');
// The program's bundled page, as the program addresses it by default.
const pageUrl = 'my://hostara.local/index.html?random=1';
const loadLine = /\[INFO\] Page load finished \((ok|failed)\) (-?\d+) ms after the program started\./;

const { values: options } = parseArgs({
    options: {
        rounds: { type: 'string', default: '5' },
        settle: { type: 'string', default: '2000' },
        variants: { type: 'string', default: 'hostara,bare,bareDefault' },
        out: { type: 'string' },
    },
});
const rounds = Number(options.rounds);
const settleMs = Number(options.settle);
const outDir = options.out ||
    path.join(buildDir, 'bench', 'startup', 'results', new Date().toISOString().replace(/[:.]/g, '-'));
fs.mkdirSync(outDir, { recursive: true });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Copies the program with everything it expects beside itself, so its log lands in the copy.
function copyProgram(dir) {
    const copy = path.join(dir, 'bin');
    fs.cpSync(binDir, copy, {
        recursive: true,
        filter: (source) => !/hostara_(log|exit|crash)\./.test(path.basename(source)),
    });
    return copy;
}

const variants = {
    hostara: {
        label: 'program (build/bin/hostara)',
        start(dir) {
            const copy = copyProgram(dir);
            return {
                command: path.join(copy, 'hostara'),
                args: [],
                loadText: (stdout) => {
                    const log = path.join(copy, 'hostara_log.txt');
                    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
                },
            };
        },
    },
    bare: {
        label: "bare QtWebEngine view, the program's Chromium switches",
        start: () => ({ command: barePath, args: ['--program-switches', path.join(binDir, 'html'), pageUrl], loadText: (stdout) => stdout }),
    },
    bareDefault: {
        label: "bare QtWebEngine view, Qt's default switches",
        start: () => ({ command: barePath, args: [path.join(binDir, 'html'), pageUrl], loadText: (stdout) => stdout }),
    },
};

function readProc(pid, file) {
    try {
        return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
    } catch {
        return ''; // the process has ended meanwhile
    }
}

// The process and all its descendants, found through the parent of every process.
function processTree(rootPid) {
    const children = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        const stat = readProc(entry, 'stat');
        if (!stat) continue;
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (!children.has(parent)) children.set(parent, []);
        children.get(parent).push(Number(entry));
    }
    const tree = [];
    const queue = [rootPid];
    while (queue.length > 0) {
        const pid = queue.shift();
        tree.push(pid);
        queue.push(...(children.get(pid) || []));
    }
    return tree;
}

function kibibytes(text, pattern) {
    const match = pattern.exec(text);
    return match ? Number(match[1]) : 0;
}

// Each process's own peak (VmHWM) summed over the tree, an upper bound on the tree's peak at any
// one moment; and the proportional set size summed, which counts pages the processes share (the
// Chromium library) once instead of once per process.
function treeMemory(rootPid) {
    const pids = processTree(rootPid);
    let peakKiB = 0;
    let pssKiB = 0;
    for (const pid of pids) {
        peakKiB += kibibytes(readProc(pid, 'status'), /^VmHWM:\s+(\d+) kB/m);
        pssKiB += kibibytes(readProc(pid, 'smaps_rollup'), /^Pss:\s+(\d+) kB/m);
    }
    return { pids, peakMiB: peakKiB / 1024, pssMiB: pssKiB / 1024 };
}

async function runOnce(name) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `hostara-startup-${name}-`));
    // A fresh home per start: both programs create their browser profile from nothing.
    const home = path.join(dir, 'home');
    fs.mkdirSync(home);
    const { command, args, loadText } = variants[name].start(dir);
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
                  XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache'),
                  QTWEBENGINE_DISABLE_SANDBOX: '1' };
    delete env.QT_QPA_PLATFORM;
    delete env.QTWEBENGINE_CHROMIUM_FLAGS;
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    let seen = [];
    try {
        let match;
        const deadline = Date.now() + 60000;
        while (!(match = loadLine.exec(loadText(stdout)))) {
            if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${name} ended before the page loaded:\n${stderr}`);
            if (Date.now() > deadline) throw new Error(`${name} never finished loading the page:\n${stderr}`);
            await sleep(10);
        }
        const seenMs = Number(process.hrtime.bigint() - started) / 1e6;
        if (match[1] !== 'ok') throw new Error(`${name} failed to load the page:\n${stderr}`);
        // Scripts of the page and the renderer's first paint go on after the load event.
        await sleep(settleMs);
        const memory = treeMemory(child.pid);
        seen = memory.pids;
        return { loadMs: Number(match[2]), seenMs, peakMiB: memory.peakMiB, pssMiB: memory.pssMiB, processes: memory.pids.length };
    } finally {
        child.kill('SIGTERM');
        const ended = await Promise.race([exited, sleep(10000).then(() => null)]);
        if (!ended) child.kill('SIGKILL');
        // Browser helpers that outlived their parent, by the ids seen in its tree.
        for (const pid of seen.slice(1)) {
            try {
                process.kill(pid, 'SIGKILL');
            } catch {
                // already gone
            }
        }
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

const names = options.variants.split(',');
for (const name of names) if (!variants[name]) throw new Error(`unknown variant ${name}; known: ${Object.keys(variants).join(', ')}`);
// One start of each first, not counted: it brings the libraries into the page cache for all.
for (const name of names) {
    console.error(`warm-up: ${name} ...`);
    await runOnce(name);
}
const results = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 1; round <= rounds; ++round) {
    for (const name of names) {
        console.error(`round ${round}: ${name} ...`);
        results[name].push(await runOnce(name));
    }
}
fs.writeFileSync(path.join(outDir, 'results.json'), JSON.stringify({ rounds, settleMs, results }, null, 2));

const keys = ['loadMs', 'seenMs', 'peakMiB', 'pssMiB', 'processes'];
const medians = Object.fromEntries(names.map((name) =>
    [name, Object.fromEntries(keys.map((key) => [key, median(results[name].map((run) => run[key]))]))]));
console.log(`Medians over ${rounds} alternating rounds after one warm-up start each; memory sampled ${settleMs} ms after the load finished.\n`);
console.log('| program | load finished, ms after process start | seen by the runner, ms | sum of VmHWM over the tree, MiB | sum of Pss over the tree, MiB | processes |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const name of names) {
    const m = medians[name];
    console.log(`| ${variants[name].label} | ${m.loadMs} | ${m.seenMs.toFixed(0)} | ${m.peakMiB.toFixed(1)} | ${m.pssMiB.toFixed(1)} | ${m.processes} |`);
}
const program = medians.hostara;
const bare = medians.bare;
if (program && bare) {
    const ratio = (key) => (program[key] / bare[key]).toFixed(2);
    console.log("\nProgram against the bare view with the program's switches (target: at most 1.25x):");
    console.log(`- time to load finished: ${ratio('loadMs')}x`);
    console.log(`- peak memory (sum of VmHWM): ${ratio('peakMiB')}x`);
    console.log(`- proportional memory (sum of Pss): ${ratio('pssMiB')}x`);
}
console.error(`results in ${outDir}`);

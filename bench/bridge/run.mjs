// The bridge round-trip benchmark: starts each server in turn, drives it the way the page does
// and prints latency, throughput, server CPU time and instructions per request.
// Run through run.sh, which builds the servers and provides the private network namespace.
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { buildDir } from './lib/paths.mjs';
import { requestsFor, scenarios } from './lib/scenarios.mjs';
import { startServer } from './lib/servers.mjs';
import { checkReplies, latencyByMethod, latencySummary, medianOfRounds, pipelined, sequential, withServerCpu } from './lib/measure.mjs';
import { instructionsPerRequest } from './lib/callgrind.mjs';
import { printReport } from './lib/report.mjs';

const { values: options } = parseArgs({
    options: {
        scenario: { type: 'string', default: 'unsupported' },
        servers: { type: 'string' },
        warmup: { type: 'string', default: '500' },
        sequential: { type: 'string', default: '5000' },
        pipelined: { type: 'string', default: '20000' },
        'in-flight': { type: 'string', default: '64' },
        'callgrind-requests': { type: 'string', default: '2000' },
        rounds: { type: 'string', default: '3' },
        out: { type: 'string' },
    },
});

const scenario = scenarios[options.scenario];
if (!scenario) throw new Error(`unknown scenario ${options.scenario}; known: ${Object.keys(scenarios).join(', ')}`);
const serverNames = options.servers ? options.servers.split(',') : scenario.servers;
const counts = {
    warmup: Number(options.warmup),
    sequential: Number(options.sequential),
    pipelined: Number(options.pipelined),
    inFlight: Number(options['in-flight']),
    callgrind: Number(options['callgrind-requests']),
    rounds: Number(options.rounds),
};
const outDir = options.out || path.join(buildDir, 'bench', 'bridge', 'results', new Date().toISOString().replace(/[:.]/g, '-'));
fs.mkdirSync(outDir, { recursive: true });

async function measureTimes(name) {
    const server = await startServer(name, { env: scenario.env() });
    try {
        const requests = requestsFor(scenario, name);
        const client = await server.connect();
        await checkReplies(client, requests, scenario.check);
        await sequential(client, requests, counts.warmup);
        const latency = await withServerCpu(server.pid, () => sequential(client, requests, counts.sequential));
        const throughput = await withServerCpu(server.pid, () =>
            pipelined(client, requests, counts.pipelined, counts.inFlight));
        client.close();
        await server.stop();
        return {
            ...latencySummary(latency.result),
            ...latencyByMethod(requests, latency.result),
            sequentialCpuMicros: (latency.cpuSeconds * 1e6) / counts.sequential,
            requestsPerSecond: counts.pipelined / throughput.result,
            pipelinedCpuMicros: (throughput.cpuSeconds * 1e6) / counts.pipelined,
        };
    } finally {
        server.remove();
    }
}

// Rounds alternate between the servers, so a burst of load from elsewhere on this shared machine
// hits one round of each rather than all rounds of one; each figure is the median over rounds.
const rounds = Object.fromEntries(serverNames.map((name) => [name, []]));
for (let round = 1; round <= counts.rounds; ++round) {
    for (const name of serverNames) {
        console.error(`round ${round}: timing ${name} ...`);
        rounds[name].push(await measureTimes(name));
    }
}
const results = Object.fromEntries(serverNames.map((name) => [name, medianOfRounds(rounds[name])]));
if (counts.callgrind > 0) {
    for (const name of serverNames) {
        console.error(`callgrind ${name} ...`);
        results[name].instructions = await instructionsPerRequest(
            name, requestsFor(scenario, name), counts.callgrind, outDir, scenario.env());
    }
}

fs.writeFileSync(path.join(outDir, 'results.json'), JSON.stringify({ scenario: options.scenario, counts, results, rounds }, null, 2));
printReport(scenario, counts, results);
console.error(`results and profiles in ${outDir}`);

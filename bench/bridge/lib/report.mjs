// The results as a Markdown table, and the program against the bare WebChannel server where
// both were measured.
import { servers } from './servers.mjs';

const fixed = (value, digits) => (value === undefined ? '-' : value.toFixed(digits));

export function printReport(scenario, counts, results) {
    console.log(`Scenario: ${scenario.description}; request ${scenario.requests.map((r) => r.length).join('+')} bytes`);
    console.log(`Medians over ${counts.rounds} alternating rounds. Latency over ${counts.sequential} sequential requests after ${counts.warmup} warm-up; ` +
        `throughput over ${counts.pipelined} requests with ${counts.inFlight} in flight; ` +
        `instructions from callgrind over ${counts.callgrind} vs ${2 * counts.callgrind} requests.\n`);
    console.log('| server | p50 µs | p99 µs | req/s (64 in flight) | CPU µs/req seq | CPU µs/req pipelined | instructions/req |');
    console.log('|---|---:|---:|---:|---:|---:|---:|');
    for (const [name, r] of Object.entries(results)) {
        console.log(`| ${servers[name].label} | ${fixed(r.p50, 0)} | ${fixed(r.p99, 0)} | ${fixed(r.requestsPerSecond, 0)} | ` +
            `${fixed(r.sequentialCpuMicros, 1)} | ${fixed(r.pipelinedCpuMicros, 1)} | ${fixed(r.instructions, 0)} |`);
    }

    const program = results.hostara;
    const bare = results.webchannel;
    if (!program || !bare) return;
    const ratio = (a, b) => (a === undefined || b === undefined ? '-' : (a / b).toFixed(2));
    console.log('\nProgram against the bare WebChannel server (target in brackets):');
    console.log(`- instructions/request: ${ratio(program.instructions, bare.instructions)}x (at most 1.5x)`);
    console.log(`- p50 latency: ${ratio(program.p50, bare.p50)}x (at most 1.5x)`);
    console.log(`- throughput: ${ratio(program.requestsPerSecond, bare.requestsPerSecond)}x (at least 0.6x)`);
    if (results.echo) console.log(`- bare WebChannel server against the echo, instructions/request: ${ratio(bare.instructions, results.echo.instructions)}x`);
}

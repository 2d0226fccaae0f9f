// The results as Markdown tables: the program against the bare WebChannel server, and the
// guest-card requests against the plain round trip, where both were measured.
import { requestsFor } from './scenarios.mjs';
import { servers } from './servers.mjs';

const fixed = (value, digits) => (value === undefined ? '-' : value.toFixed(digits));

export function printReport(scenario, counts, results) {
    const sizes = Object.keys(results).map((name) => `${name} ${requestsFor(scenario, name).map((r) => r.length).join('+')}`);
    console.log(`Scenario: ${scenario.description}; request bytes: ${sizes.join(', ')}`);
    console.log(`Medians over ${counts.rounds} alternating rounds. Latency over ${counts.sequential} sequential requests after ${counts.warmup} warm-up; ` +
        `throughput over ${counts.pipelined} requests with ${counts.inFlight} in flight; ` +
        `instructions from callgrind over ${counts.callgrind} vs ${2 * counts.callgrind} requests.\n`);
    console.log('| server | p50 µs | p99 µs | req/s (64 in flight) | CPU µs/req seq | CPU µs/req pipelined | instructions/req |');
    console.log('|---|---:|---:|---:|---:|---:|---:|');
    for (const [name, r] of Object.entries(results)) {
        console.log(`| ${servers[name].label} | ${fixed(r.p50, 0)} | ${fixed(r.p99, 0)} | ${fixed(r.requestsPerSecond, 0)} | ` +
            `${fixed(r.sequentialCpuMicros, 1)} | ${fixed(r.pipelinedCpuMicros, 1)} | ${fixed(r.instructions, 0)} |`);
    }

    printByMethod(results);
    printCardCost(results);

    const program = results.hostara;
    const bare = results.webchannel;
    if (!program || !bare) return;
    printAgainstBare(program, bare, results.echo);
}

function printAgainstBare(program, bare, echo) {
    const ratio = (a, b) => (a === undefined || b === undefined ? '-' : (a / b).toFixed(2));
    console.log('\nProgram against the bare WebChannel server (target in brackets):');
    console.log(`- instructions/request: ${ratio(program.instructions, bare.instructions)}x (at most 1.1x)`);
    console.log(`- p50 latency: ${ratio(program.p50, bare.p50)}x (at most 1.5x)`);
    console.log(`- throughput: ${ratio(program.requestsPerSecond, bare.requestsPerSecond)}x (at least 0.8x)`);
    if (echo) console.log(`- bare WebChannel server against the echo, instructions/request: ${ratio(bare.instructions, echo.instructions)}x`);
}

function printByMethod(results) {
    for (const [name, r] of Object.entries(results)) {
        const methods = Object.keys(r).filter((key) => key.startsWith('p50 ')).map((key) => key.slice(4));
        if (methods.length === 0) continue;
        console.log(`\n${servers[name].label}, by request:`);
        console.log('| request | p50 µs | p99 µs |');
        console.log('|---|---:|---:|');
        for (const method of methods) console.log(`| ${method} | ${fixed(r[`p50 ${method}`], 0)} | ${fixed(r[`p99 ${method}`], 0)} |`);
    }
}

// What the driver path (load, open, call, close, release) adds to a request of the same program,
// per request kind: writes and reads cost very different amounts, so the p50 of the mixed stream
// falls between the two and says little.
function printCardCost(results) {
    const card = results.hostaraCard;
    const plain = results.hostara;
    if (!card || !plain) return;
    console.log('\nGuest-card requests against the unsupported-method round trip (target: at most +1000 µs p50 per request):');
    const methods = Object.keys(card).filter((key) => key.startsWith('p50 ')).map((key) => key.slice(4));
    for (const method of methods) console.log(`- ${method}: p50 +${(card[`p50 ${method}`] - plain.p50).toFixed(0)} µs`);
    const pairMean = methods.reduce((sum, method) => sum + card[`p50 ${method}`], 0) / methods.length;
    console.log(`- mean of the two: p50 +${(pairMean - plain.p50).toFixed(0)} µs per request`);
    console.log(`- ${(card.requestsPerSecond / 2).toFixed(0)} write+read pairs/s with 64 requests in flight`);
    if (card.instructions !== undefined && plain.instructions !== undefined)
        console.log(`- +${(card.instructions - plain.instructions).toFixed(0)} instructions per request (mean of write and read)`);
}

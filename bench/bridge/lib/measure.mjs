// Latency, throughput and server CPU time over one open connection.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// utime + stime of a process, in seconds.
export function cpuSeconds(pid) {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces; the fields after it are fixed.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

function percentile(sorted, fraction) {
    return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

// Sends each request once and fails unless every reply names the request's method and passes
// the scenario's own check, so a server that answers something else is not timed as if it worked.
export async function checkReplies(client, requests, check = () => {}) {
    for (const request of requests) {
        const replied = new Promise((resolve) => client.onReply(resolve));
        client.send(request);
        const reply = await replied;
        const expected = JSON.parse(request).method;
        const answered = JSON.parse(client.replyMessage(reply));
        if (answered.method !== expected) throw new Error(`request for ${expected} answered with: ${reply}`);
        check(JSON.parse(request), answered);
    }
}

// One request at a time; returns each round trip in microseconds.
export async function sequential(client, requests, count) {
    const latencies = new Float64Array(count);
    let resolveReply;
    client.onReply(() => resolveReply());
    for (let i = 0; i < count; ++i) {
        const replied = new Promise((resolve) => { resolveReply = resolve; });
        const start = process.hrtime.bigint();
        client.send(requests[i % requests.length]);
        await replied;
        latencies[i] = Number(process.hrtime.bigint() - start) / 1000;
    }
    return latencies;
}

export function latencySummary(latencies) {
    const sorted = Float64Array.from(latencies).sort();
    return { p50: percentile(sorted, 0.5), p99: percentile(sorted, 0.99) };
}

// Where a server is sent more than one kind of request, each one's p50 and p99 as flat
// figures ("p50 writeLockCard"), so that rounds reduce to medians like the others.
export function latencyByMethod(requests, latencies) {
    if (requests.length < 2) return {};
    const figures = {};
    requests.forEach((request, k) => {
        const own = latencies.filter((_, i) => i % requests.length === k);
        const { p50, p99 } = latencySummary(own);
        const method = JSON.parse(request).method;
        figures[`p50 ${method}`] = p50;
        figures[`p99 ${method}`] = p99;
    });
    return figures;
}

// Keeps inFlight requests outstanding until total have been answered; returns elapsed seconds.
export function pipelined(client, requests, total, inFlight) {
    return new Promise((resolve) => {
        let sent = 0;
        let received = 0;
        const start = process.hrtime.bigint();
        const sendNext = () => client.send(requests[sent++ % requests.length]);
        client.onReply(() => {
            ++received;
            if (received === total) resolve(Number(process.hrtime.bigint() - start) / 1e9);
            else if (sent < total) sendNext();
        });
        while (sent < Math.min(inFlight, total)) sendNext();
    });
}

// Runs work and returns its result with the server's CPU seconds spent meanwhile.
export async function withServerCpu(pid, work) {
    const before = cpuSeconds(pid);
    const result = await work();
    return { result, cpuSeconds: cpuSeconds(pid) - before };
}

// Each figure's median over the rounds of one server.
export function medianOfRounds(rounds) {
    const median = {};
    for (const key of Object.keys(rounds[0])) {
        const values = rounds.map((round) => round[key]).sort((a, b) => a - b);
        median[key] = values[Math.floor(values.length / 2)];
    }
    return median;
}

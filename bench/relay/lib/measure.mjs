// Timing loops shared by both clients: one request at a time, and a fixed number kept in flight.
export function percentile(values, share) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

export function median(values) {
    return percentile(values, 0.5);
}

export async function sequential(request, count) {
    const latencies = [];
    for (let i = 0; i < count; ++i) latencies.push(await request());
    return { p50: median(latencies), p99: percentile(latencies, 0.99) };
}

// `count` requests, the next leaving as each one is answered, `inFlight` outstanding at any time.
export async function inFlight(request, count, inFlightCount) {
    const latencies = [];
    let started = 0;
    const worker = async () => {
        while (started < count) {
            ++started;
            latencies.push(await request());
        }
    };
    const begun = process.hrtime.bigint();
    await Promise.all(Array.from({ length: inFlightCount }, worker));
    const seconds = Number(process.hrtime.bigint() - begun) / 1e9;
    return { p50: median(latencies), p99: percentile(latencies, 0.99), perSecond: count / seconds };
}

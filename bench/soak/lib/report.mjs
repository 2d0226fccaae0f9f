// The soak's figures as Markdown, each against the limit the program is held to.
function percentile(sorted, fraction) {
    if (sorted.length === 0) return undefined;
    return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

function latency(values) {
    const sorted = Float64Array.from(values).sort();
    return { p50: percentile(sorted, 0.5), p99: percentile(sorted, 0.99) };
}

const ms = (value) => (value === undefined ? '-' : value.toFixed(1));
const verdict = (ok) => (ok ? 'ok' : 'FAILED');

// Adds the figures to results (results.summary) and prints them.
export function printReport(results) {
    const { stats, begin, end, settings, measuredSeconds, options } = results;
    const kinds = Object.entries(stats.kinds);
    const total = (key) => kinds.reduce((sum, [, counts]) => sum + counts[key], 0);
    const all = latency(kinds.flatMap(([, counts]) => counts.latencies));
    const growth = (end.rssKiB - begin.rssKiB) / begin.rssKiB;
    const summary = {
        lost: total('lost'),
        requestsPerSecond: total('measured') / measuredSeconds,
        p50Ms: all.p50,
        p99Ms: all.p99,
        rssGrowth: growth,
        byKind: Object.fromEntries(kinds.map(([kind, counts]) => [kind, latency(counts.latencies)])),
    };
    results.summary = summary;

    console.log(`Soak: ${options.pageCount} pages, ${options.warmupS} s warm-up, then ${measuredSeconds.toFixed(0)} s measured; ` +
        `${options.workerCount} client threads, ` +
        `every tenth page dropping its connection after ${(options.dropChance * 100).toFixed(0)}% of its requests.\n`);
    console.log('| request | sent | answered | failed | late (>30 s) | lost | dropped with the connection | p50 ms | p99 ms |');
    console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|');
    for (const [kind, counts] of kinds) {
        const figures = summary.byKind[kind];
        console.log(`| ${kind} | ${counts.sent} | ${counts.answered} | ${counts.failed} | ${counts.late} | ${counts.lost} | ` +
            `${counts.abandoned} | ${ms(figures.p50)} | ${ms(figures.p99)} |`);
    }
    console.log(`| all | ${total('sent')} | ${total('answered')} | ${total('failed')} | ${total('late')} | ${total('lost')} | ` +
        `${total('abandoned')} | ${ms(all.p50)} | ${ms(all.p99)} |`);
    console.log('\nThe answer to "setLocalStorage", which sends no reply, is the channel\'s response to the call.');
    console.log(`Connections dropped by pages: ${stats.drops}; reconnects: ${stats.reconnects}; failed connection attempts: ${stats.connectFailures}; ` +
        `connections the program closed: ${stats.closedByProgram}. Relay server answers: ${results.relayAnswered}.\n`);
    const cards = Object.entries(stats.cards).sort(([a], [b]) => a.localeCompare(b));
    const cardFailures = cards.reduce((sum, [, counts]) => sum + counts.failed, 0);
    summary.cardFailures = cardFailures;
    console.log('| guest card, encoder | answered | failed | reasons |');
    console.log('|---|---:|---:|---|');
    for (const [key, counts] of cards) {
        const reasons = Object.entries(counts.errorCodes).map(([code, count]) => `${code} ${count}`).join(', ');
        console.log(`| ${key} | ${counts.answered} | ${counts.failed} | ${reasons} |`);
    }

    console.log('\n| figure | value | limit | |');
    console.log('|---|---:|---|---|');
    console.log(`| replies lost on open connections | ${summary.lost} | 0 | ${verdict(summary.lost === 0)} |`);
    console.log(`| guest-card requests failed (a card lies on every encoder) | ${cardFailures} | 0 | ${verdict(cardFailures === 0)} |`);
    console.log(`| requests per second (measured part) | ${summary.requestsPerSecond.toFixed(0)} | | |`);
    console.log(`| latency p50 / p99, ms | ${ms(all.p50)} / ${ms(all.p99)} | | |`);
    console.log(`| program's processor time per second (measured part) | ${(results.measuredCpuSeconds / measuredSeconds).toFixed(2)} s | | |`);
    console.log(`| resident memory after warm-up / at the end, MiB | ${(begin.rssKiB / 1024).toFixed(1)} / ${(end.rssKiB / 1024).toFixed(1)} ` +
        `(${(growth * 100).toFixed(1)}%) | at most +10% | ${verdict(growth <= 0.1)} |`);
    console.log(`| open descriptors after warm-up / at the end | ${begin.fds.count} / ${end.fds.count} | equal | ${verdict(begin.fds.count === end.fds.count)} |`);
    console.log(`| setting.ini checks / failures | ${settings.checks} / ${settings.failures} | no failure | ${verdict(settings.failures === 0)} |`);
    console.log(`| setting.ini holds the last write | ${settings.lastWriteHeld ? 'yes' : 'no'} | yes | ${verdict(settings.lastWriteHeld)} |`);
    console.log(`| program exit | ${results.exit} | clean | ${verdict(results.exit.startsWith('clean'))} |`);

    console.log(`\nThe reader saw ${settings.distinctWrites} different writes in the file; ${settings.beforeFirstWrite} reads came before the first write.`);
    console.log(`The program's main thread during the measured part: ${results.mainThread.slice(0, 6)
        .map(({ where, share }) => `${where} ${(share * 100).toFixed(0)}%`).join(', ')}.`);
    const resident = results.timeline.map((point) => point.rssKiB / 1024);
    if (resident.length > 0)
        console.log(`Resident memory every 10 s under load: ${Math.min(...resident).toFixed(1)} to ${Math.max(...resident).toFixed(1)} MiB, ` +
            `last ${resident[resident.length - 1].toFixed(1)} MiB.`);
    const channelSockets = (fds) => fds.byKind['socket (tcp channel ESTABLISHED)'] ?? 0;
    console.log(`Channel connections the program holds / pages connected (the runner's own included): ` +
        `${channelSockets(begin.fds)} / ${begin.pagesConnected} after warm-up, ${channelSockets(end.fds)} / ${end.pagesConnected} at the end.`);
    if (Object.keys(results.descriptorChanges).length > 0) console.log(`Descriptors changed by kind: ${JSON.stringify(results.descriptorChanges)}`);
    if (settings.samples.length > 0) console.log(`Settings file failures, first ones: ${JSON.stringify(settings.samples, null, 1)}`);
    if (stats.failureSamples.length > 0) console.log(`Failed replies, first ones: ${JSON.stringify(stats.failureSamples)}`);
    if (stats.lostSamples.length > 0) console.log(`Lost replies, first ones: ${JSON.stringify(stats.lostSamples)}`);
}

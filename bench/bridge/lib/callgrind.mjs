// Instructions per request: the server runs under callgrind twice, once answering n requests and
// once 2n, after identical start-up, connection and shutdown. The difference of the two totals
// divided by n is what the requests cost, free of start-up and exit.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startServer } from './servers.mjs';
import { sequential } from './measure.mjs';

function totalInstructions(outFile) {
    const match = /^(?:summary|totals):\s+(\d+)/m.exec(fs.readFileSync(outFile, 'utf8'));
    if (!match) throw new Error(`no instruction total in ${outFile}`);
    return Number(match[1]);
}

async function instructionsFor(name, requests, count, outFile, env) {
    const server = await startServer(name, {
        wrapper: ['valgrind', '--tool=callgrind', `--callgrind-out-file=${outFile}`, '--quiet'],
        env,
        startTimeoutMs: 180000,
    });
    try {
        const client = await server.connect();
        await sequential(client, requests, count);
        client.close();
        await server.stop();
    } finally {
        server.remove();
    }
    return totalInstructions(outFile);
}

// Returns instructions per request; keeps both profiles and an annotated listing of the larger
// run in outDir for reading where the time goes.
export async function instructionsPerRequest(name, requests, count, outDir, env) {
    const single = path.join(outDir, `callgrind.${name}.${count}.out`);
    const double = path.join(outDir, `callgrind.${name}.${2 * count}.out`);
    const base = await instructionsFor(name, requests, count, single, env);
    const more = await instructionsFor(name, requests, 2 * count, double, env);
    const annotated = execFileSync('callgrind_annotate', ['--inclusive=yes', '--threshold=99', double], {
        maxBuffer: 64 * 1024 * 1024,
    });
    fs.writeFileSync(path.join(outDir, `callgrind.${name}.annotated.txt`), annotated);
    return (more - base) / count;
}

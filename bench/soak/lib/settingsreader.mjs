// Reads localdata/setting.ini in a loop while the pages write it, on a thread of its own, and
// checks every read: a file of section and key lines only, ending with a line break, whose
// localStorage group holds the four values of one single write (requests.mjs derives all four
// from one tag, so a torn or mixed file shows). Until the first write lands the file may be
// missing or lack the group; after that, either is a failure.
import fs from 'node:fs';
import { parentPort, workerData } from 'node:worker_threads';
import { localStorageValues } from './requests.mjs';

const { file, stopFlag } = workerData;
const stop = new Int32Array(stopFlag);
const pause = new Int32Array(new SharedArrayBuffer(4));

function parseIni(text) {
    if (!text.endsWith('\n')) return { error: 'the file does not end with a line break' };
    const groups = {};
    let group = null;
    for (const line of text.slice(0, -1).split('\n')) {
        const section = /^\[(.+)\]$/.exec(line);
        const entry = /^([^=\s]+)=(.*)$/.exec(line);
        if (section) group = groups[section[1]] ??= {};
        else if (entry && group) group[entry[1]] = entry[2];
        else if (line !== '') return { error: `a line that is neither a section nor a key: ${JSON.stringify(line)}` };
    }
    return { groups };
}

function check(text) {
    const { groups, error } = parseIni(text);
    if (error) return { error };
    const stored = groups.localStorage;
    if (!stored) return { missing: 'no localStorage group' };
    const tag = /^G(\d+)$/.exec(stored.gcode ?? '')?.[1];
    if (!tag) return { error: `gcode is not one the pages write: ${JSON.stringify(stored.gcode)}` };
    const expected = localStorageValues(tag);
    for (const key of Object.keys(expected)) {
        if (stored[key] !== expected[key])
            return { error: `${key} is ${JSON.stringify(stored[key])}, the write of gcode ${stored.gcode} has ${JSON.stringify(expected[key])}` };
    }
    return { tag };
}

const result = { checks: 0, failures: 0, beforeFirstWrite: 0, distinctWrites: 0, samples: [] };
let lastTag = null;
while (Atomics.load(stop, 0) === 0) {
    let outcome;
    try {
        outcome = check(fs.readFileSync(file, 'utf8'));
    } catch (error) {
        if (error.code !== 'ENOENT') throw error;
        outcome = { missing: 'no file' };
    }
    ++result.checks;
    if (outcome.tag) {
        if (outcome.tag !== lastTag) ++result.distinctWrites;
        lastTag = outcome.tag;
    } else if (outcome.missing && lastTag === null) {
        ++result.beforeFirstWrite;
    } else {
        ++result.failures;
        if (result.samples.length < 10) result.samples.push(outcome.error ?? outcome.missing);
    }
    Atomics.wait(pause, 0, 0, 1);
}
parentPort.postMessage(result);

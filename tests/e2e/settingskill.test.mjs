import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const kills = 30;
const writesPerRound = 40;
const keys = ['gcode', 'hcode', 'token', 'env'];
// Long values keep the program writing most of the time, so that most kills land mid-write.
const filler = 'abcdefghij'.repeat(2000);
const valueOf = (key, write) => `${key}${write}_${filler}`;

// The settings file as QSettings writes it: [group] lines, then key=value lines.
function readSettings(file) {
    const text = fs.readFileSync(file, 'utf8');
    assert.ok(text.endsWith('\n'), `the file ends mid-line after ${text.length} bytes`);
    const groups = {};
    let group = null;
    for (const line of text.split('\n')) {
        if (line === '') continue;
        const section = /^\[(.+)\]$/.exec(line);
        if (section) {
            group = groups[section[1]] = {};
            continue;
        }
        const entry = /^([^=]+)=(.*)$/.exec(line);
        assert.ok(group && entry, `not a line of the settings file: ${line.slice(0, 80)}`);
        group[entry[1]] = entry[2];
    }
    return groups;
}

// The write whose four values the file holds, or null before the first one; a mix throws.
function storedWrite(groups) {
    const stored = groups.localStorage;
    if (!stored) return null;
    assert.deepEqual(Object.keys(stored).sort(), [...keys].sort());
    const write = Number(/^gcode(\d+)_/.exec(stored.gcode)?.[1]);
    for (const key of keys) assert.equal(stored[key], valueOf(key, write), `${key} does not belong to write ${write}`);
    return write;
}

let program;
after(async () => {
    await program?.stop('SIGKILL');
    program?.remove();
});

test('a program killed while the page writes the local store leaves the old or the new values', async (t) => {
    const foreign = '[style]\nskin=3\n\n[other]\nkey=value\n';
    program = await startProgram({
        prepare: (dir) => {
            fs.mkdirSync(path.join(dir, 'localdata'), { recursive: true });
            fs.writeFileSync(path.join(dir, 'localdata', 'setting.ini'), foreign);
        },
    });
    const { dir } = program;
    const file = path.join(dir, 'localdata', 'setting.ini');

    let stored = null;
    let advanced = 0;
    let midWrite = 0;
    let next = 0;
    for (let kill = 0; kill < kills; ++kill) {
        const page = await connectChannel();
        const first = next;
        for (let i = 0; i < writesPerRound; ++i, ++next)
            page.send({ method: 'setLocalStorage', ...Object.fromEntries(keys.map((key) => [key, valueOf(key, next)])) });
        await new Promise((resolve) => setTimeout(resolve, 20 + Math.random() * 60));
        assert.deepEqual(await program.stop('SIGKILL'), { code: null, signal: 'SIGKILL' });

        const groups = readSettings(file);
        const write = storedWrite(groups);
        assert.ok(write === stored || (write >= first && write < next),
            `kill ${kill}: the file holds write ${write}, neither the old ${stored} nor one of ${first} to ${next - 1}`);
        assert.deepEqual(groups.style, { skin: '3' });
        assert.deepEqual(groups.other, { key: 'value' });
        if (write !== stored) ++advanced;
        // Each request is logged before it is handled.
        const logged = Math.max(...[...program.logText().matchAll(/"gcode": ?"gcode(\d+)_/g)].map((match) => Number(match[1])));
        if (logged > write) ++midWrite;
        stored = write;

        program = await startProgram({ dir });
    }
    t.diagnostic(`${advanced} of ${kills} kills found newer values, ${midWrite} came between a write's log line and its file`);
    assert.ok(advanced > 0, 'no write reached the file');
    assert.ok(midWrite > 0, 'no kill came while a write was under way');
});

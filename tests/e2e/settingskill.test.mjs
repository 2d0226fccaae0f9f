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
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

    let midWrite = 0;
    let next = 0;
    for (let kill = 0; kill < kills; ++kill) {
        const page = await connectChannel();
        const first = next;
        for (let i = 0; i < writesPerRound; ++i, ++next)
            page.send({ method: 'setLocalStorage', ...Object.fromEntries(keys.map((key) => [key, valueOf(key, next)])) });
        // However fast this build writes, the kill comes once the round's writes are under way;
        // the file read meanwhile must be whole too.
        const deadline = Date.now() + 20000;
        while ((storedWrite(readSettings(file)) ?? -1) < first) {
            assert.ok(Date.now() < deadline, `kill ${kill}: no write reached the file`);
            await sleep(5);
        }
        await sleep(Math.random() * 30);
        assert.deepEqual(await program.stop('SIGKILL'), { code: null, signal: 'SIGKILL' });

        const groups = readSettings(file);
        const write = storedWrite(groups);
        assert.ok(write >= first && write < next, `kill ${kill}: the file holds write ${write}, not one of ${first} to ${next - 1}`);
        assert.deepEqual(groups.style, { skin: '3' });
        assert.deepEqual(groups.other, { key: 'value' });
        // Each request is logged before it is handled.
        const logged = Math.max(...[...program.logText().matchAll(/"gcode": ?"gcode(\d+)_/g)].map((match) => Number(match[1])));
        if (logged > write) ++midWrite;

        program = await startProgram({ dir });
    }
    t.diagnostic(`${midWrite} of ${kills} kills came between a write's log line and its file`);
    assert.ok(midWrite > 0, 'no kill came while a write was under way');
});

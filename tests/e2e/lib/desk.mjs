// The whole program on simulated devices with the page connected, as the card tests stand it up:
// one call at a test file's top declares the node:test hooks that start it before the file's tests
// and stop and remove it after them.
import { after, before } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './program.mjs';

// `simDir` is where the simulators keep their files; without it the desk makes a folder of its
// own and removes it at the end. `env` may be an async function, for values that come from a
// service the file starts itself; `teardown` stops such a service once the program has ended.
// `display` and `prepare` go to startProgram.
export function simulatedDesk({ simDir, env = {}, display = false, prepare, teardown = () => {} } = {}) {
    const ownSimDir = !simDir;
    const desk = {
        simDir: simDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-sim-')),
        program: null,
        page: null,

        // Sends one request the page's way and resolves with its reply.
        async call(request) {
            desk.page.send(request);
            return desk.page.nextReply();
        },

        journalText: (device) => fs.readFileSync(path.join(desk.simDir, `${device}.journal.jsonl`), 'utf8'),
        journal: (device) => desk.journalText(device).trim().split('\n').map((line) => JSON.parse(line)),
        state: (device) => JSON.parse(fs.readFileSync(path.join(desk.simDir, `${device}.state.json`), 'utf8')),
    };

    before(async () => {
        const extra = typeof env === 'function' ? await env() : env;
        desk.program = await startProgram({ env: { HOSTARA_SIM_DIR: desk.simDir, ...extra }, display, prepare });
        desk.page = await connectChannel();
    });
    after(async () => {
        desk.page?.close();
        await desk.program?.stop();
        desk.program?.remove();
        if (ownSimDir) fs.rmSync(desk.simDir, { recursive: true, force: true });
        await teardown();
    });
    return desk;
}

// The benchmark's servers run in node processes of their own, as any server does: a server on the
// clients' own event loop would answer the keep-alive client without a single switch between
// processes, and the flood would take the processor time of the page that is being timed.
import { fork } from 'node:child_process';
import os from 'node:os';

// names: the servers this process runs (http, https, flood). priority: its nice value.
export async function startServerProcess(pki, names, { priority = 0 } = {}) {
    const child = fork(new URL('./servermain.mjs', import.meta.url), [pki, ...names], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    if (priority !== 0) os.setPriority(child.pid, priority);
    const waiting = new Map();
    let next = 0;
    const ready = new Promise((resolve, reject) => {
        child.once('error', reject);
        child.once('exit', (code) => reject(new Error(`the server process ended (${code})`)));
        child.on('message', (message) => {
            if (message.origins) {
                resolve(message.origins);
                return;
            }
            waiting.get(message.id)?.(message.value);
            waiting.delete(message.id);
        });
    });
    const ask = (server, call) => new Promise((resolve) => {
        const id = next++;
        waiting.set(id, resolve);
        child.send({ id, server, call });
    });
    const origins = await ready;
    const server = (name) => ({
        origin: origins[name],
        counts: () => ask(name, 'counts'),
        open: () => ask(name, 'open'),
        accepted: () => ask(name, 'accepted'),
        written: () => ask(name, 'written'),
        close: () => ask(name, 'close'),
    });
    return {
        pid: child.pid,
        ...Object.fromEntries(names.map((name) => [name, server(name)])),
        stop: async () => {
            child.removeAllListeners('exit');
            const ended = new Promise((resolve) => child.once('exit', resolve));
            child.kill();
            await ended;
        },
    };
}

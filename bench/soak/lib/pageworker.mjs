// A share of the soak's pages on a thread of its own: every reply reaches every page, so one
// thread alone would spend the run parsing channel messages rather than sending requests.
// Commands from the runner: start, pause (answered with idle and the connections open once every
// page waits), resume,
// stop (answered with the counters).
import { parentPort, workerData } from 'node:worker_threads';
import { newStats, Page } from './page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const { indices, options } = workerData;

const stats = newStats();
const control = { paused: false, stopping: false, measuring: false, resumed: null, release: null };
const pages = indices.map((index) => new Page(index, { ...options, dropper: index % 10 === 9 }, control, stats));

// Figures count from a resume with measuring until the next pause.
function pause() {
    control.measuring = false;
    control.paused = true;
    control.resumed = new Promise((resolve) => { control.release = resolve; });
}

function resume(measuring) {
    control.measuring = measuring;
    control.paused = false;
    control.release();
}

// Several at a time: the program's server holds a limited queue of connections not yet taken.
for (let i = 0; i < pages.length; i += 10) await Promise.all(pages.slice(i, i + 10).map((page) => page.connect()));
parentPort.postMessage({ type: 'connected' });

let loops = [];
parentPort.on('message', async (command) => {
    switch (command.type) {
    case 'start':
        control.measuring = command.measuring;
        loops = pages.map((page) => page.run());
        break;
    case 'pause':
        pause();
        while (!pages.every((page) => page.idle)) await sleep(20);
        parentPort.postMessage({ type: 'idle', open: pages.filter((page) => page.connection.open).length });
        break;
    case 'resume':
        resume(command.measuring);
        break;
    case 'stop':
        control.stopping = true;
        if (control.paused) resume(false);
        await Promise.all(loops);
        await Promise.all(pages.map((page) => page.finish(options.drainMs)));
        parentPort.postMessage({ type: 'stats', stats });
        break;
    }
});

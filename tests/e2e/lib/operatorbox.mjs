// The program's message boxes, answered as the operator would: the suite runs on a display, and
// a box holds its request's reply until it is closed.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Waits for a box of that title, then presses Enter on it; resolves with the box's window. Only a
// shown box counts: an earlier box of the same title may still be on its way out.
export async function dismissBox(title = '提示') {
    const { stdout } = await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`],
                                 { timeout: 20000 });
    const box = stdout.trim().split('\n').at(-1);
    await run('xdotool', ['windowfocus', '--sync', box]);
    await run('xdotool', ['key', 'Return']);
    return box;
}

// Where the program's main thread spends the soak, sampled from /proc every few milliseconds:
// running (on a processor or waiting for one) or blocked in a system call, by name. Every request
// is served on that thread, so this tells a program that computes from one that waits for its
// disk (a synced file) or for its pages (poll with nothing to do).
import fs from 'node:fs';

// x86-64 numbers of the calls a Qt program blocks in.
const names = {
    0: 'read', 1: 'write', 2: 'open', 3: 'close', 4: 'stat', 5: 'fstat', 7: 'poll', 8: 'lseek', 9: 'mmap',
    11: 'munmap', 17: 'pread64', 18: 'pwrite64', 20: 'writev', 21: 'access', 44: 'sendto', 45: 'recvfrom',
    46: 'sendmsg', 47: 'recvmsg', 74: 'fsync', 75: 'fdatasync', 76: 'truncate', 77: 'ftruncate', 82: 'rename',
    83: 'mkdir', 87: 'unlink', 89: 'readlink', 202: 'futex', 228: 'clock_gettime', 232: 'epoll_wait',
    257: 'openat', 262: 'newfstatat', 271: 'ppoll', 285: 'fallocate', 316: 'renameat2', 332: 'statx',
};

export function startThreadSampler(pid, intervalMs = 5) {
    const counts = {};
    let total = 0;
    const file = `/proc/${pid}/task/${pid}/syscall`;
    const timer = setInterval(() => {
        let where;
        try {
            const first = fs.readFileSync(file, 'utf8').split(' ')[0].trim();
            where = first === 'running' ? 'running' : (names[first] ?? `system call ${first}`);
        } catch {
            return;
        }
        counts[where] = (counts[where] ?? 0) + 1;
        ++total;
    }, intervalMs);
    return {
        // Shares of the samples, largest first.
        stop() {
            clearInterval(timer);
            return Object.entries(counts).sort((a, b) => b[1] - a[1]).map(([where, n]) => ({ where, share: n / total }));
        },
    };
}

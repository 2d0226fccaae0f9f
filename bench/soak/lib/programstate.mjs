// What the program holds at a moment: resident memory, open file descriptors by kind, and the
// processor time it has used so far.
import fs from 'node:fs';
import path from 'node:path';
import { cpuSeconds } from '../../bridge/lib/measure.mjs';

export function residentKiB(pid) {
    const match = /^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return Number(match[1]);
}

// Descriptor targets without their inode numbers, so that two moments compare by kind.
export function descriptors(pid) {
    const dir = `/proc/${pid}/fd`;
    const targets = [];
    for (const fd of fs.readdirSync(dir)) {
        try {
            targets.push(fs.readlinkSync(path.join(dir, fd)).replace(/:\[\d+\]$/, ''));
        } catch {
            // closed while listing
        }
    }
    const byKind = {};
    for (const target of targets) byKind[target] = (byKind[target] ?? 0) + 1;
    return { count: targets.length, byKind };
}

export function sample(pid) {
    return { at: new Date().toISOString(), rssKiB: residentKiB(pid), fds: descriptors(pid), cpuSeconds: cpuSeconds(pid) };
}

// The kinds whose counts differ between two samples.
export function descriptorChanges(before, after) {
    const kinds = new Set([...Object.keys(before.byKind), ...Object.keys(after.byKind)]);
    const changes = {};
    for (const kind of kinds) {
        const delta = (after.byKind[kind] ?? 0) - (before.byKind[kind] ?? 0);
        if (delta !== 0) changes[kind] = delta;
    }
    return changes;
}

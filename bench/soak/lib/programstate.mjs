// What the program holds at a moment: resident memory, open file descriptors by kind, and the
// processor time it has used so far.
import fs from 'node:fs';
import path from 'node:path';
import { cpuSeconds } from '../../bridge/lib/measure.mjs';

export function residentKiB(pid) {
    const match = /^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return Number(match[1]);
}

const tcpStates = { '01': 'ESTABLISHED', '06': 'TIME_WAIT', '07': 'CLOSE', '08': 'CLOSE_WAIT', '0A': 'LISTEN' };

// What each socket inode of the process's network namespace is: a TCP socket by its state and
// the channel's port where it is one end, so that a socket too many or too few can be named.
function socketKinds(pid) {
    const kinds = new Map();
    for (const table of ['tcp', 'tcp6']) {
        const lines = fs.readFileSync(`/proc/${pid}/net/${table}`, 'utf8').trim().split('\n').slice(1);
        for (const line of lines) {
            const fields = line.trim().split(/\s+/);
            const localPort = parseInt(fields[1].split(':')[1], 16);
            const remotePort = parseInt(fields[2].split(':')[1], 16);
            const state = tcpStates[fields[3]] ?? `state ${fields[3]}`;
            const role = localPort === 12345 ? 'channel' : remotePort === 12345 ? 'to the channel' : 'other';
            kinds.set(fields[9], `tcp ${role} ${state}`);
        }
    }
    const others = [['unix', 6], ['udp', 9], ['udp6', 9], ['netlink', 9]];
    for (const [table, inodeField] of others) {
        const lines = fs.readFileSync(`/proc/${pid}/net/${table}`, 'utf8').trim().split('\n').slice(1);
        for (const line of lines) kinds.set(line.trim().split(/\s+/)[inodeField], table);
    }
    return kinds;
}

// Descriptor targets without their inode numbers, sockets by kind, so that two moments compare.
export function descriptors(pid) {
    const dir = `/proc/${pid}/fd`;
    const sockets = socketKinds(pid);
    const targets = [];
    for (const fd of fs.readdirSync(dir)) {
        try {
            const target = fs.readlinkSync(path.join(dir, fd));
            const socket = /^socket:\[(\d+)\]$/.exec(target);
            targets.push(socket ? `socket (${sockets.get(socket[1]) ?? 'unknown'})` : target.replace(/:\[\d+\]$/, ''));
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

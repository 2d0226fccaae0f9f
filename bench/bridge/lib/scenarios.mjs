// What one benchmark run sends. Every request gets exactly one reply; a scenario lists the
// servers that can answer it and the request texts, sent round-robin: one list for all its
// servers, or a list per server where servers of one run are sent different requests.

// About 300 bytes, shaped like a card request of the page, for a method no handler serves:
// the program logs it, parses it, finds no handler and sends the unsupported-method reply.
const unsupportedRequest = JSON.stringify({
    method: 'benchmarkRoundTrip',
    lockVer: 'pld-v2025-prousb-20211115',
    cardInfo: {
        hotelId: 'HX-00042',
        buildNo: '01',
        floorNo: '03',
        roomNo: '0312',
        mac: '00:1A:2B:3C:4D:5E',
        checkin: 1714550400,
        expire: 1714723200,
        allowLockOut: false,
        replaceCard: true,
        checkTime: true,
        cardNo: '000000012345',
        lockNo: '0103031200',
    },
});

// A guest card on the simulated encoder that every driver step accepts: a numeric hotel number,
// an eight-character lock number and a stay of two days.
const lockVer = 'pld-v2025-prousb-20211115';
const guestCard = {
    hotelId: '2001',
    roomNo: '0312',
    lockNo: '01030312',
    cardNo: '1',
    checkin: 1714550400,
    expire: 1714723200,
    replaceCard: true,
};
const writeCardRequest = JSON.stringify({ method: 'writeLockCard', lockVer, cardInfo: guestCard });
const readCardRequest = JSON.stringify({ method: 'readLockCard', lockVer, cardInfo: { hotelId: guestCard.hotelId } });

// A card reply only counts when the encoder did the work: a failed write or a read that found
// another lock number would otherwise be timed as if it had succeeded, and failures are cheaper.
function checkCardReply(request, reply) {
    if (request.method !== 'writeLockCard' && request.method !== 'readLockCard') return;
    if (reply.succeed !== true) throw new Error(`${request.method} failed: ${JSON.stringify(reply)}`);
    if (request.method === 'readLockCard' && reply.cardInfo?.lockNo !== guestCard.lockNo)
        throw new Error(`readLockCard found lock number ${reply.cardInfo?.lockNo}, not ${guestCard.lockNo}`);
}

export const scenarios = {
    unsupported: {
        description: 'unsupported-method round trip (log line, parse, dispatch, reply)',
        servers: ['hostara', 'webchannel', 'echo'],
        requests: [unsupportedRequest],
        // Environment for the servers, e.g. a simulator directory for card scenarios.
        env: () => ({}),
    },
    card: {
        description: 'writeLockCard+readLockCard pairs against the simulated encoder, next to the unsupported-method round trip',
        servers: ['hostaraCard', 'hostara'],
        requests: {
            hostaraCard: [writeCardRequest, readCardRequest],
            hostara: [unsupportedRequest],
        },
        check: checkCardReply,
        // The simulator keeps its card and journal beside the library in the program's copy,
        // which is removed with it.
        env: () => ({}),
    },
};

// The request texts a scenario sends to one of its servers.
export function requestsFor(scenario, serverName) {
    return Array.isArray(scenario.requests) ? scenario.requests : scenario.requests[serverName];
}

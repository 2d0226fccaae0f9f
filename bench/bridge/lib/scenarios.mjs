// What one benchmark run sends. Every request gets exactly one reply; a scenario lists the
// servers that can answer it and the request texts, sent round-robin.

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

export const scenarios = {
    unsupported: {
        description: 'unsupported-method round trip (log line, parse, dispatch, reply)',
        servers: ['hostara', 'webchannel', 'echo'],
        requests: [unsupportedRequest],
        // Environment for the servers, e.g. a simulator directory for card scenarios.
        env: () => ({}),
    },
};

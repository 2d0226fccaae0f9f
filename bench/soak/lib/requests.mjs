// What the soak's pages send. Every request carries a tag of its own in a member its reply
// echoes, because the channel hands every reply to every connected page and replies carry no
// request identifier: a page knows its reply by the tag alone.

// Encoder models whose replies echo the request's room number, each with a guest card every
// driver step accepts. Reads always find a card: the runner writes one on each before the pages
// start, and nothing erases it.
export const cardModels = [
    { lockVer: 'pld-v2025-prousb-20211115', card: { hotelId: '2001', lockNo: '01030312', cardNo: '1' } },
    { lockVer: 'pld-proRFL-V10-57', card: { hotelId: '2001', lockNo: '01030312', cardNo: '1' } },
    { lockVer: 'lingbao-v4.2d', card: { lockNo: '00080801', cardNo: '1', allowLockOut: true } },
];

const checkin = 1733990400;
const stay = 2 * 86400;

// Relative weights of the request kinds in each page's stream.
export const mix = [
    ['unsupported', 30],
    ['setLocalStorage', 15],
    ['writeLockCard', 15],
    ['readLockCard', 15],
    ['otaRequest', 25],
];
const totalWeight = mix.reduce((sum, [, weight]) => sum + weight, 0);

export function modelsNamed(names) {
    if (!names) return cardModels;
    const models = names.split(',').map((name) => cardModels.find((model) => model.lockVer === name));
    if (models.some((model) => !model)) throw new Error(`--encoders takes some of: ${cardModels.map((m) => m.lockVer).join(', ')}`);
    return models;
}

export function pickKind(random = Math.random) {
    let roll = random() * totalWeight;
    for (const [kind, weight] of mix) {
        roll -= weight;
        if (roll < 0) return kind;
    }
    return mix[mix.length - 1][0];
}

// Digits only: the room number goes to the encoders as it is.
export function tagFor(page, seq) {
    return `${1000 + page}${String(seq).padStart(8, '0')}`;
}

// The four values one "setLocalStorage" writes, all derived from its tag, so that a reader of
// the settings file can tell a complete write from a torn or mixed one.
export function localStorageValues(tag) {
    return { gcode: `G${tag}`, hcode: `H${tag}`, token: `T${tag}${'0123456789abcdef'.repeat(2)}`, env: `测试${tag}` };
}

// Card requests carry their tag as "requestId" too: a failed card reply has no "cardInfo" to echo
// the room number in, but every reply names its request's id.
export function cardWriteRequest(model, tag) {
    return {
        method: 'writeLockCard',
        requestId: tag,
        lockVer: model.lockVer,
        cardInfo: { ...model.card, roomNo: tag, checkin, expire: checkin + stay, replaceCard: true },
    };
}

export function cardReadRequest(model, tag) {
    const cardInfo = { roomNo: tag };
    if (model.card.hotelId) cardInfo.hotelId = model.card.hotelId;
    return { method: 'readLockCard', requestId: tag, lockVer: model.lockVer, cardInfo };
}

// One request of the given kind. `matches(reply)` tells its reply by the echoed tag; it is null
// where the method sends no reply and the channel's response to the call is the answer.
// `encoders` narrows the card requests to those models (all of them when absent).
export function requestFor(kind, { page, seq, relayUrl, encoders = cardModels, random = Math.random }) {
    const tag = tagFor(page, seq);
    const model = encoders[seq % encoders.length];
    switch (kind) {
    case 'unsupported':
        return {
            tag,
            matches: (reply) => reply.method === `soakUnsupported${tag}`,
            request: {
                method: `soakUnsupported${tag}`,
                lockVer: model.lockVer,
                cardInfo: { ...model.card, roomNo: tag, checkin, expire: checkin + stay },
            },
        };
    case 'setLocalStorage':
        return { tag, matches: null, request: { method: 'setLocalStorage', ...localStorageValues(tag) } };
    case 'writeLockCard':
        return { tag, matches: (reply) => reply.method === 'writeLockCard' && reply.requestId === tag, request: cardWriteRequest(model, tag) };
    case 'readLockCard':
        return { tag, matches: (reply) => reply.method === 'readLockCard' && reply.requestId === tag, request: cardReadRequest(model, tag) };
    case 'otaRequest': {
        const post = random() < 0.5;
        const api = {
            url: `${relayUrl}/api/${post ? 'order' : 'room'}?tag=${tag}`,
            requestMethod: post ? 'POST' : 'get',
            headers: { 'Content-Type': 'application/json', 'X-Page': String(page) },
        };
        if (post) api.body = JSON.stringify({ tag, rooms: [tag, 'double', 2] });
        return { tag, matches: (reply) => reply.method === 'otaRequest' && reply.channel === tag, request: { method: 'otaRequest', channel: tag, api } };
    }
    default:
        throw new Error(`unknown request kind ${kind}`);
    }
}

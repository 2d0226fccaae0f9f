'use strict';

const statusLabel = document.getElementById('status');
const replies = document.getElementById('replies');
const idReader = document.getElementById('idReader');
const idOutcome = document.getElementById('idOutcome');
const noReaderChosen = 'no identity-card reader chosen';
let qtClient = null;

function show(title, body, kind = '') {
    const entry = document.createElement('li');
    entry.className = kind;
    entry.textContent = `${new Date().toLocaleTimeString()}  ${title}\n${body}`;
    replies.prepend(entry);
}

function showIdOutcome(text, failed) {
    idOutcome.textContent = text;
    idOutcome.className = failed ? 'outcome failed' : 'outcome read';
}

// The host says which reader answered only by answering; it names the case of none.
function showReaderAnswered(answered) {
    idReader.textContent = answered ? 'the one chosen with the reader button in the title bar'
        : 'none chosen: choose one with the reader button in the title bar';
    idReader.className = answered ? '' : 'failed';
}

// Empty fields are an answer too: the reader found no card (the operator was told why).
function showIdCard(fields, route) {
    for (const cell of document.querySelectorAll('#idCard [data-field]')) {
        const value = fields[cell.dataset.field];
        cell.textContent = value === undefined ? '(not sent)' : value;
    }
    showReaderAnswered(true);
    if (fields.peopleIDCode) showIdOutcome(`Card read (${route}).`, false);
    else showIdOutcome(`No card read (${route}).`, true);
}

// A failed read leaves no earlier card on show.
function showIdFailure(message, readerMissing) {
    for (const cell of document.querySelectorAll('#idCard [data-field]')) cell.textContent = '';
    if (readerMissing) showReaderAnswered(false);
    showIdOutcome(message, true);
}

function showReply(text) {
    let kind = '';
    try {
        const reply = JSON.parse(text);
        if (reply.succeed === false || reply.error) kind = 'failed';
        if (reply.method === 'readIdCard') {
            if (reply.error) showIdFailure(reply.error, reply.error === noReaderChosen);
            else showIdCard(reply, 'web channel');
        }
    } catch (error) {
        kind = 'failed';
    }
    show('reply', text, kind);
}

function send(request) {
    if (!qtClient) {
        show('not sent', 'Not connected to the desktop client.', 'failed');
        return;
    }
    const text = typeof request === 'string' ? request : JSON.stringify(request);
    show('request', text);
    qtClient.receiveMessage(text);
}

// datetime-local values are wall-clock times; the client wants seconds since the epoch.
function secondsOf(input) {
    const date = new Date(input.value);
    return Number.isNaN(date.getTime()) ? 0 : Math.floor(date.getTime() / 1000);
}

function cardRequest(method) {
    const form = document.getElementById('card').elements;
    return {
        method,
        lockVer: form.lockVer.value,
        cardInfo: {
            hotelId: form.hotelId.value,
            roomNo: form.roomNo.value,
            lockNo: form.lockNo.value,
            cardNo: form.cardNo.value,
            checkin: secondsOf(form.checkin),
            expire: secondsOf(form.expire),
            replaceCard: form.replaceCard.checked,
            allowLockOut: form.allowLockOut.checked,
        },
    };
}

function relayRequest() {
    const form = document.getElementById('relay').elements;
    let headers = {};
    try {
        headers = form.headers.value.trim() ? JSON.parse(form.headers.value) : {};
    } catch (error) {
        show('not sent', `The headers are not a JSON object: ${error.message}`, 'failed');
        return null;
    }
    return {
        method: 'otaRequest',
        channel: form.channel.value,
        api: { url: form.url.value, requestMethod: form.requestMethod.value, headers, body: form.body.value },
    };
}

function defaultStay() {
    const local = (date) => new Date(date.getTime() - date.getTimezoneOffset() * 60000).toISOString().slice(0, 16);
    const form = document.getElementById('card').elements;
    const now = new Date();
    form.checkin.value = local(now);
    form.expire.value = local(new Date(now.getTime() + 24 * 3600 * 1000));
}

// The browser component's own route, present when the page runs inside the desktop client.
function queryIdCard() {
    if (!window.CallBridge) {
        show('not sent', 'The browser query route exists only inside the desktop client.', 'failed');
        return;
    }
    show('query', '{"method":"readIdCard"}');
    CallBridge.query({
        request: JSON.stringify({ method: 'readIdCard' }),
        onSuccess: (response) => {
            show('query answer', response);
            showIdCard(JSON.parse(response), 'browser query');
        },
        onFailure: (failure) => {
            show('query failed', JSON.stringify(failure), 'failed');
            showIdFailure(`Query failed: ${failure.message} (error ${failure.error}).`,
                          failure.message === noReaderChosen);
        },
    });
}

function connect() {
    const socket = new WebSocket('ws://127.0.0.1:12345');
    socket.onopen = () => {
        new QWebChannel(socket, (channel) => {
            qtClient = channel.objects.qtClient;
            qtClient.sendMessage.connect(showReply);
            statusLabel.textContent = 'connected';
            statusLabel.className = 'online';
        });
    };
    socket.onclose = () => {
        qtClient = null;
        statusLabel.textContent = 'offline';
        statusLabel.className = 'offline';
        setTimeout(connect, 2000);
    };
}

document.querySelectorAll('[data-method]').forEach((button) => {
    button.addEventListener('click', () => send(cardRequest(button.dataset.method)));
});
document.getElementById('readIdCard').addEventListener('click', () => send({ method: 'readIdCard' }));
document.getElementById('queryIdCard').addEventListener('click', queryIdCard);
document.getElementById('continuousRead').addEventListener('click', () => {
    if (qtClient && typeof qtClient.onContinuRead === 'function') qtClient.onContinuRead();
    else show('not sent', 'This desktop client does not offer the continuous read.', 'failed');
});
document.getElementById('setLocalStorage').addEventListener('click', () => {
    const form = document.getElementById('store').elements;
    send({ method: 'setLocalStorage', gcode: form.gcode.value, hcode: form.hcode.value,
           token: form.token.value, env: form.env.value });
});
document.getElementById('otaRequest').addEventListener('click', () => {
    const request = relayRequest();
    if (request) send(request);
});
document.getElementById('sendRaw').addEventListener('click', () => send(document.getElementById('raw').elements.request.value));
document.getElementById('clearReplies').addEventListener('click', () => { replies.textContent = ''; });

if (window.CallBridge) {
    CallBridge.addEventListener('sendIdCardInfo', (idNumber, name, address, nation, sex) => {
        show('event sendIdCardInfo', JSON.stringify([idNumber, name, address, nation, sex]), 'event');
        showIdCard({ peopleIDCode: idNumber, peopleName: name, peopleAddress: address, peopleNation: nation,
                     peopleSex: sex }, 'event');
    });
    CallBridge.addEventListener('sendIdCardInfoFail', (title, text) => {
        show('event sendIdCardInfoFail', JSON.stringify([title, text]), 'failed');
        showIdFailure(`${title}: ${text}`, true);
    });
}
defaultStay();
connect();

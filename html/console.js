'use strict';

const statusLabel = document.getElementById('status');
const replies = document.getElementById('replies');
let qtClient = null;

function show(title, body, kind = '') {
    const entry = document.createElement('li');
    entry.className = kind;
    entry.textContent = `${new Date().toLocaleTimeString()}  ${title}\n${body}`;
    replies.prepend(entry);
}

function showReply(text) {
    let kind = '';
    try {
        if (JSON.parse(text).succeed === false) kind = 'failed';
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
        onSuccess: (response) => show('query answer', response),
        onFailure: (failure) => show('query failed', JSON.stringify(failure), 'failed'),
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
    CallBridge.addEventListener('sendIdCardInfo', (...fields) => show('event sendIdCardInfo', JSON.stringify(fields), 'event'));
}
defaultStay();
connect();

'use strict';

const statusLabel = document.getElementById('status');
const replies = document.getElementById('replies');
let qtClient = null;

function show(text) {
    replies.textContent = text + '\n' + replies.textContent;
}

function send(request) {
    if (!qtClient) {
        show('Not connected to the desktop client.');
        return;
    }
    qtClient.receiveMessage(JSON.stringify(request));
}

function secondsOf(input) {
    const time = input.valueAsNumber;
    return Number.isNaN(time) ? 0 : Math.floor((time + new Date().getTimezoneOffset() * 60000) / 1000);
}

function cardRequest(method) {
    const form = document.getElementById('card');
    const field = (name) => form.elements[name];
    return {
        method,
        lockVer: field('lockVer').value,
        cardInfo: {
            hotelId: field('hotelId').value,
            roomNo: field('roomNo').value,
            lockNo: field('lockNo').value,
            cardNo: field('cardNo').value,
            checkin: secondsOf(field('checkin')),
            expire: secondsOf(field('expire')),
            replaceCard: field('replaceCard').checked,
        },
    };
}

function defaultStay() {
    const now = new Date();
    const local = (date) => new Date(date.getTime() - date.getTimezoneOffset() * 60000).toISOString().slice(0, 16);
    const form = document.getElementById('card');
    form.elements.checkin.value = local(now);
    form.elements.expire.value = local(new Date(now.getTime() + 24 * 3600 * 1000));
}

function connect() {
    const socket = new WebSocket('ws://127.0.0.1:12345');
    socket.onopen = () => {
        new QWebChannel(socket, (channel) => {
            qtClient = channel.objects.qtClient;
            qtClient.sendMessage.connect(show);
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
document.getElementById('otaRequest').addEventListener('click', () => {
    const form = document.getElementById('relay');
    send({ method: 'otaRequest', type: form.elements.type.value, url: form.elements.url.value,
           body: form.elements.body.value });
});

defaultStay();
connect();

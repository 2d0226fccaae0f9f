'use strict';

const statusLabel = document.getElementById('status');
const replies = document.getElementById('replies');
const idReader = document.getElementById('idReader');
const idOutcome = document.getElementById('idOutcome');
const noReaderChosen = 'no identity-card reader chosen';
const cardOutcome = document.getElementById('cardOutcome');
const relayOutcome = document.getElementById('relayOutcome');
const rawOutcome = document.getElementById('rawOutcome');
// The method of the last request sent from the "any request" panel, whose reply its line shows.
let rawMethod;
const auditEntries = document.querySelector('#auditEntries tbody');
const auditOutcome = document.getElementById('auditOutcome');
// The panel's own reads of the trail carry this id; their replies fill the panel, not the log.
// It reads only when asked: every page on the channel gets every reply, and a page reading by
// itself would slip replies in among another page's.
const auditRequestId = 'console-audit-panel';
let qtClient = null;

const keptEntries = 200;
const secretNames = new Set(['password', 'clientsecret', 'secret', 'token', 'authorization',
                             'proxy-authorization', 'cookie']);
const timeNames = new Set(['checkin', 'checkout', 'expire', 'timestamp', 'time', 'starttime', 'endtime']);
let entryCount = 0;

function isSecret(name) {
    return secretNames.has(name.toLowerCase());
}

// Credentials may also sit in a text that holds JSON (a relayed body), in a URL, or in a cut text.
function masked(value) {
    if (Array.isArray(value)) return value.map(masked);
    if (value && typeof value === 'object') {
        const copy = {};
        for (const [name, member] of Object.entries(value)) copy[name] = isSecret(name) ? '***' : masked(member);
        return copy;
    }
    if (typeof value === 'string') return maskedText(value);
    return value;
}

function maskedText(text) {
    const trimmed = text.trim();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        try {
            return JSON.stringify(masked(JSON.parse(trimmed)));
        } catch (error) {
            // Not JSON after all: masked by its shape below.
        }
    }
    return text
        .replace(/("(?:password|clientSecret|secret|token|authorization|proxy-authorization|cookie)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]*)/gi,
                 '$1"***"')
        .replace(/([a-z][a-z0-9+.-]*:\/\/)[^\/?#@\s]+@/gi, '$1***@')
        .replace(/([?&](?:password|clientSecret|secret|token)=)[^&#\s]*/gi, '$1***');
}

function isTime(name, value) {
    return timeNames.has(name.toLowerCase()) && Number.isInteger(value) && value > 0 && value < 2 ** 32;
}

function localTime(seconds) {
    const date = new Date(seconds * 1000);
    const two = (number) => String(number).padStart(2, '0');
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} `
        + `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

// JSON as text, one top-level member a line, with times also in local date and time.
function appendJson(parent, value, name = '', depth = 0) {
    const text = (string) => parent.append(string);
    if (Array.isArray(value)) {
        text('[');
        value.forEach((item, index) => {
            if (index) text(', ');
            appendJson(parent, item, '', depth + 1);
        });
        text(']');
    } else if (value && typeof value === 'object') {
        const members = Object.entries(value);
        const top = depth === 0 && members.length > 0;
        text(top ? '{\n  ' : '{');
        members.forEach(([member, item], index) => {
            if (index) text(top ? ',\n  ' : ', ');
            text(`${JSON.stringify(member)}: `);
            appendJson(parent, item, member, depth + 1);
        });
        text(top ? '\n}' : '}');
    } else {
        text(JSON.stringify(value));
        if (isTime(name, value)) {
            const time = document.createElement('span');
            time.className = 'time';
            time.textContent = ` (${localTime(value)})`;
            parent.append(time);
        }
    }
}

// Entries keep their number for good; only the last keptEntries stay on the page.
function show(title, body, kind = '') {
    const entry = document.createElement('li');
    entry.className = kind;
    entry.dataset.seq = ++entryCount;
    const heading = document.createElement('span');
    heading.className = 'heading';
    const seq = document.createElement('span');
    seq.className = 'seq';
    seq.textContent = `#${entryCount}`;
    heading.append(seq, `  ${new Date().toLocaleTimeString()}  ${title}`);
    entry.append(heading, '\n');
    let value;
    try {
        value = typeof body === 'string' ? JSON.parse(body) : body;
    } catch (error) {
        value = undefined;
    }
    // The echo of a request is one wrapped line: the operator knows what was sent.
    if (value !== null && typeof value === 'object') appendJson(entry, masked(value), '', kind === 'request' ? 1 : 0);
    else entry.append(maskedText(String(body)));
    replies.prepend(entry);
    replies.scrollTop = 0;
    while (replies.childElementCount > keptEntries) replies.lastElementChild.remove();
}

function showIdOutcome(text, failed) {
    idOutcome.textContent = text;
    idOutcome.className = failed ? 'outcome failed' : 'outcome read';
}

// The host names the reader after each page load and whenever the title bar's choice changes.
function showReaderChosen(key, name) {
    idReader.textContent = key ? `${name} (${key})` : '未选择：请用标题栏的阅读器按钮选择';
    idReader.className = key ? '' : 'failed';
}

// Empty fields are an answer too: the reader found no card (the operator was told why).
function showIdCard(fields, route) {
    for (const cell of document.querySelectorAll('#idCard [data-field]')) {
        const value = fields[cell.dataset.field];
        cell.textContent = value === undefined ? '(not sent)' : value;
    }
    if (fields.peopleIDCode) showIdOutcome(`已读卡（${route}）。`, false);
    else showIdOutcome(`没有读到卡（${route}）。`, true);
}

// A failed read leaves no earlier card on show.
function showIdFailure(message, readerMissing) {
    for (const cell of document.querySelectorAll('#idCard [data-field]')) cell.textContent = '';
    if (readerMissing) showReaderChosen('', '');
    showIdOutcome(message, true);
}

// An identity-card answer without a number read no card.
function failedReply(reply) {
    if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) return true;
    if (reply.succeed === false || reply.error) return true;
    if (reply.message === 'unsupported method') return true;
    if (reply.method === 'readIdCard' && !reply.peopleIDCode) return true;
    return false;
}

// One row per model; the reader chosen in the title bar is marked.
function showHardwareStatus(reply) {
    const table = document.getElementById('hardwareTable');
    const body = table.tBodies[0];
    body.textContent = '';
    const drivers = Array.isArray(reply.drivers) ? reply.drivers : [];
    for (const driver of drivers) {
        const row = body.insertRow();
        // Lines break after a folder or between exports, never inside a name.
        const cell = (parts, className = '', separator = null) => {
            const td = row.insertCell();
            td.className = className;
            parts.forEach((part, index) => {
                if (index && separator) td.append(separator.cloneNode());
                td.append(part);
            });
        };
        const yesNo = (value) => cell([value ? '是' : '否'], value ? 'yes' : 'no');
        const chosen = driver.kind === 'idcard' && driver.key === reply.selectedIdCard;
        if (chosen) row.className = 'selected';
        cell([chosen ? `${driver.key}（已选）` : driver.key]);
        cell([driver.kind === 'idcard' ? '阅读器' : '发卡器']);
        cell(String(driver.library).split(/(?<=\/)/), 'library', document.createElement('wbr'));
        yesNo(driver.present);
        yesNo(driver.loadable);
        const missing = Array.isArray(driver.missingExports) ? driver.missingExports : [];
        cell(missing, 'exports', document.createElement('br'));
        cell([driver.error || ''], 'error');
    }
    const ready = drivers.filter((driver) => driver.loadable && !(driver.missingExports || []).length).length;
    const outcome = document.getElementById('hardwareOutcome');
    outcome.textContent = `${new Date().toLocaleTimeString()} 检查：${drivers.length} 个驱动库中 ${ready} 个已安装且完整。`;
    outcome.className = ready === drivers.length ? 'outcome read' : 'outcome failed';
    table.hidden = false;
}

const operationNames = { readLockCard: '读卡', writeLockCard: '写卡', clearLockCard: '清卡',
                         cancelLockCard: '注销卡' };
const outcomeNames = { succeeded: '成功', failed: '失败', refused: '拒绝' };

function auditCell(row, text, className = '') {
    const cell = row.insertCell();
    cell.textContent = text;
    cell.className = className;
}

function showAuditTrail(reply) {
    if (!reply.succeed) {
        auditOutcome.textContent = `无法读取操作记录：${reply.error}`;
        auditOutcome.className = 'outcome failed';
        return;
    }
    auditEntries.textContent = '';
    for (const entry of reply.entries) {
        const row = auditEntries.insertRow();
        row.className = entry.outcome;
        // Month, day and minutes are enough to tell a stay; the full time is the cell's tool tip.
        const day = (seconds) => (seconds ? localTime(seconds).slice(5, 16) : '?');
        const stay = entry.checkin || entry.expire ? `${day(entry.checkin)} – ${day(entry.expire)}` : '';
        auditCell(row, String(entry.time).slice(5, 19).replace('T', ' '));
        row.cells[0].title = entry.time;
        auditCell(row, operationNames[entry.method] ?? entry.method);
        auditCell(row, entry.lockVer);
        auditCell(row, entry.roomNo);
        auditCell(row, entry.lockNo);
        auditCell(row, entry.cardNo);
        auditCell(row, stay);
        const outcome = outcomeNames[entry.outcome] ?? entry.outcome;
        auditCell(row, entry.errorCode ? `${outcome}：${entry.errorCode}` : outcome, 'outcome');
        auditCell(row, entry.durationMs);
        auditCell(row, entry.requestId === null || entry.requestId === undefined ? '' : JSON.stringify(entry.requestId));
    }
    auditOutcome.textContent = reply.entries.length
        ? `共 ${reply.entries.length} 条，${new Date().toLocaleTimeString()} 读取。`
        : '还没有房卡操作。';
    auditOutcome.className = 'outcome';
}

// A panel's one line: what became of its last request, and for a failure what to do about it.
function showOutcome(line, what, reply, failed) {
    const time = new Date().toLocaleTimeString();
    if (!failed) {
        line.textContent = `${time} ${what}成功。`;
        line.className = 'outcome read';
        return;
    }
    const reason = reply && typeof reply === 'object' ? (reply.hint || reply.error || reply.message || '') : '';
    line.textContent = `${time} ${what}失败${reason ? `：${reason}` : '。'}`;
    line.title = reply && reply.error ? reply.error : '';
    line.className = 'outcome failed';
}

function refreshAuditTrail() {
    if (qtClient) qtClient.receiveMessage(JSON.stringify({ method: 'cardAuditTrail', requestId: auditRequestId }));
}

function showReply(text) {
    let reply;
    try {
        reply = JSON.parse(text);
    } catch (error) {
        reply = undefined;
    }
    if (reply && reply.method === 'cardAuditTrail') {
        showAuditTrail(reply);
        if (reply.requestId === auditRequestId) return;
    }
    const failed = failedReply(reply);
    if (reply && reply.method === 'readIdCard') {
        if (reply.error === noReaderChosen) showIdFailure('没有选择身份证阅读器：请用标题栏的阅读器按钮选择。', true);
        else if (reply.error) showIdFailure(reply.error, false);
        else showIdCard(reply, 'web channel');
    }
    if (reply && reply.method === 'hardwareStatus') showHardwareStatus(reply);
    if (reply && reply.method in operationNames) showOutcome(cardOutcome, operationNames[reply.method], reply, failed);
    if (reply && reply.method === 'otaRequest') showOutcome(relayOutcome, '转发', reply, failed);
    if (reply && reply.method === rawMethod) showOutcome(rawOutcome, reply.method, reply, failed);
    const method = reply && typeof reply.method === 'string' ? ` ${reply.method}` : '';
    show(`${failed ? '失败' : '回复'}${method}`, text, failed ? 'failed' : 'succeeded');
}

function send(request) {
    if (!qtClient) {
        show('未发送', '没有连接桌面客户端。', 'failed');
        return false;
    }
    const text = typeof request === 'string' ? request : JSON.stringify(request);
    show(typeof request === 'string' ? '请求' : `请求 ${request.method}`, text, 'request');
    qtClient.receiveMessage(text);
    return true;
}

// datetime-local values are wall-clock times; the client wants seconds since the epoch.
function secondsOf(input) {
    const date = new Date(input.value);
    return Number.isNaN(date.getTime()) ? 0 : Math.floor(date.getTime() / 1000);
}

// Members only some encoders ask for, sent for the model chosen.
function modelMembers(form, lockVer) {
    const members = {};
    for (const fieldset of form.querySelectorAll('fieldset.model')) {
        if (!fieldset.dataset.models.split(' ').includes(lockVer)) continue;
        for (const input of fieldset.querySelectorAll('input'))
            members[input.name] = input.type === 'checkbox' ? input.checked : input.value;
    }
    return members;
}

function showModelFields() {
    const form = document.getElementById('card');
    for (const fieldset of form.querySelectorAll('fieldset.model'))
        fieldset.hidden = !fieldset.dataset.models.split(' ').includes(form.elements.lockVer.value);
}

function cardRequest(method) {
    const card = document.getElementById('card');
    const form = card.elements;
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
            ...modelMembers(card, form.lockVer.value),
        },
    };
}

function relayRequest() {
    const form = document.getElementById('relay').elements;
    let headers = {};
    try {
        headers = form.headers.value.trim() ? JSON.parse(form.headers.value) : {};
    } catch (error) {
        show('未发送', `请求头不是 JSON 对象：${error.message}`, 'failed');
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
        show('未发送', '浏览器查询只在桌面客户端里可用。', 'failed');
        return;
    }
    show('查询', '{"method":"readIdCard"}', 'request');
    CallBridge.query({
        request: JSON.stringify({ method: 'readIdCard' }),
        onSuccess: (response) => {
            const card = JSON.parse(response);
            show('查询结果', response, card.peopleIDCode ? 'succeeded' : 'failed');
            showIdCard(card, '浏览器查询');
        },
        onFailure: (failure) => {
            show('查询失败', JSON.stringify(failure), 'failed');
            showIdFailure(`查询失败：${failure.message}（错误 ${failure.error}）。`,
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
            statusLabel.textContent = '已连接';
            statusLabel.className = 'online';
        });
    };
    socket.onclose = () => {
        qtClient = null;
        statusLabel.textContent = '未连接';
        statusLabel.className = 'offline';
        setTimeout(connect, 2000);
    };
}

document.querySelectorAll('[data-method]').forEach((button) => {
    button.addEventListener('click', () => send(cardRequest(button.dataset.method)));
});
document.getElementById('readIdCard').addEventListener('click', () => send({ method: 'readIdCard' }));
document.getElementById('hardwareStatus').addEventListener('click', () => send({ method: 'hardwareStatus' }));
document.getElementById('queryIdCard').addEventListener('click', queryIdCard);
document.getElementById('continuousRead').addEventListener('click', () => {
    if (qtClient && typeof qtClient.onContinuRead === 'function') qtClient.onContinuRead();
    else show('未发送', '这个桌面客户端不提供连续读卡。', 'failed');
});
// The store sends no answer: the console says what it handed over, the token only by its length.
document.getElementById('setLocalStorage').addEventListener('click', () => {
    const form = document.getElementById('store').elements;
    const request = { method: 'setLocalStorage', gcode: form.gcode.value, hcode: form.hcode.value,
                      token: form.token.value, env: form.env.value };
    const outcome = document.getElementById('storeOutcome');
    if (!send(request)) {
        outcome.textContent = '没有保存：没有连接桌面客户端。';
        outcome.className = 'outcome failed';
        return;
    }
    const token = request.token ? `令牌 ${request.token.length} 个字符` : '没有令牌';
    outcome.textContent = `${new Date().toLocaleTimeString()} 已保存：集团编号 ${JSON.stringify(request.gcode)}，`
        + `酒店编码 ${JSON.stringify(request.hcode)}，环境 ${JSON.stringify(request.env)}，${token}。`;
    outcome.className = 'outcome read';
});
document.getElementById('otaRequest').addEventListener('click', () => {
    const request = relayRequest();
    if (request) send(request);
});
document.getElementById('sendRaw').addEventListener('click', () => {
    const text = document.getElementById('raw').elements.request.value;
    try {
        rawMethod = JSON.parse(text).method;
    } catch (error) {
        rawMethod = undefined;
    }
    if (send(text)) {
        rawOutcome.textContent = `${new Date().toLocaleTimeString()} 已发送，等待回复。`;
        rawOutcome.className = 'outcome';
    }
});
document.querySelector('#card [name=lockVer]').addEventListener('change', showModelFields);
document.getElementById('refreshAudit').addEventListener('click', refreshAuditTrail);
document.getElementById('clearReplies').addEventListener('click', () => { replies.textContent = ''; });

if (window.CallBridge) {
    CallBridge.addEventListener('idCardReaderChosen', showReaderChosen);
    CallBridge.addEventListener('sendIdCardInfo', (idNumber, name, address, nation, sex) => {
        show('事件 sendIdCardInfo', JSON.stringify([idNumber, name, address, nation, sex]), 'event');
        showIdCard({ peopleIDCode: idNumber, peopleName: name, peopleAddress: address, peopleNation: nation,
                     peopleSex: sex }, '事件');
    });
    CallBridge.addEventListener('sendIdCardInfoFail', (title, text) => {
        show('事件 sendIdCardInfoFail', JSON.stringify([title, text]), 'failed');
        showIdFailure(`${title}: ${text}`, true);
    });
}
defaultStay();
showModelFields();
connect();

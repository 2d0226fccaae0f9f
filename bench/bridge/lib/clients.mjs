// Page-side clients. Each offers send(text) and one reply callback; replies arrive in the order
// the requests were sent, since every server answers a connection's requests one by one.
// replyMessage(reply) gives the JSON text a reply carries, for checking what came back.
import { QWebChannel, WebSocket } from './paths.mjs';

function openSocket(url) {
    return new Promise((resolve, reject) => {
        const socket = new WebSocket(url, { perMessageDeflate: false });
        socket.once('open', () => resolve(socket));
        socket.once('error', reject);
    });
}

function replyHub() {
    let listener = () => {
        throw new Error('a reply arrived while nobody was waiting for one');
    };
    return {
        deliver: (text) => listener(text),
        onReply: (callback) => {
            listener = callback;
        },
    };
}

// The page's way: qwebchannel.js calls receiveMessage, the answer comes on sendMessage.
export async function connectWebChannel(url) {
    const socket = await openSocket(url);
    const transport = { send: (text) => socket.send(text), onmessage: null };
    socket.on('message', (data) => transport.onmessage({ data: data.toString() }));
    const qtClient = await new Promise((resolve) => {
        new QWebChannel(transport, (channel) => resolve(channel.objects.qtClient));
    });
    const hub = replyHub();
    qtClient.sendMessage.connect(hub.deliver);
    // A callback instead of the returned promise: the void method's response would otherwise
    // reject it, and the frame on the wire is the same either way.
    const ignoreResponse = () => {};
    return {
        send: (text) => qtClient.receiveMessage(text, ignoreResponse),
        onReply: hub.onReply,
        replyMessage: (reply) => reply,
        close: () => socket.close(),
    };
}

// The frame qwebchannel.js would send for receiveMessage(text), echoed back unchanged.
export async function connectEcho(url) {
    const socket = await openSocket(url);
    const hub = replyHub();
    socket.on('message', (data) => hub.deliver(data.toString()));
    let id = 0;
    return {
        send: (text) => socket.send(JSON.stringify({ type: 6, object: 'qtClient', method: 5, args: [text], id: id++ })),
        onReply: hub.onReply,
        replyMessage: (reply) => JSON.parse(reply).args[0],
        close: () => socket.close(),
    };
}

export { openSocket };

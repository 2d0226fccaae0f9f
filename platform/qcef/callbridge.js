// Injected into every page before its own scripts: the page's interface to the host.
// The view fills in Qt's channel client and the interface's global name.
(function () {
    'use strict';
    QWEBCHANNEL_SOURCE

    const pending = new Map();
    const listeners = new Map();
    const waiting = [];
    let nextId = 1;
    let host = null;

    new QWebChannel(qt.webChannelTransport, (channel) => {
        host = channel.objects.qcefPageBridge;
        host.queryAnswered.connect((id, success, response, error) => {
            const query = pending.get(id);
            if (!query) return;
            pending.delete(id);
            if (success) query.resolve(response);
            else query.reject({ error, message: response });
        });
        host.eventBroadcast.connect((name, args) => {
            for (const listener of (listeners.get(name) || []).slice()) {
                try {
                    listener(...args);
                } catch (error) {
                    console.error(error);
                }
            }
        });
        for (const [id, request] of waiting.splice(0)) host.query(id, request);
    });

    // Resolves with the host's answer, rejects with {error, message}; the callbacks of the
    // request object are called too, so callers may use either style.
    function query({ request, onSuccess, onFailure } = {}) {
        const id = nextId++;
        const answer = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
        answer.then(onSuccess, onFailure).catch((error) => console.error(error));
        if (host) host.query(id, String(request));
        else waiting.push([id, String(request)]);
        return answer;
    }

    function addEventListener(name, listener) {
        if (typeof listener !== 'function') return;
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(listener);
    }

    function removeEventListener(name, listener) {
        const list = listeners.get(name);
        if (!list) return;
        const index = list.indexOf(listener);
        if (index >= 0) list.splice(index, 1);
    }

    Object.defineProperty(window, 'BRIDGE_NAME', {
        value: Object.freeze({ query, addEventListener, removeEventListener }),
        enumerable: true,
    });
})();

// A page in headless Chromium (Debian's) that talks to the program the way the hotel's web
// application does: Qt's qwebchannel.js over ws://127.0.0.1:12345, from an allowed origin.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const pageHtml = `<!DOCTYPE html><html><head><script src="/qwebchannel.js"></script></head><body><script>
window.replies = [];
window.ready = new Promise((resolve) => {
    const socket = new WebSocket('ws://127.0.0.1:12345');
    socket.onopen = () => new QWebChannel(socket, (channel) => {
        window.qtClient = channel.objects.qtClient;
        qtClient.sendMessage.connect((text) => replies.push(JSON.parse(text)));
        resolve(true);
    });
    socket.onerror = () => resolve(false);
});
</script></body></html>`;

// Serves the test page and Qt's client script on a free loopback port.
export async function servePage(binDir) {
    const script = fs.readFileSync(path.join(binDir, 'html', 'qwebchannel.js'));
    const server = http.createServer((request, response) => {
        if (request.url === '/qwebchannel.js') {
            response.writeHead(200, { 'Content-Type': 'text/javascript' });
            response.end(script);
        } else {
            response.writeHead(200, { 'Content-Type': 'text/html' });
            response.end(pageHtml);
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export async function openBrowserPage(origin) {
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-chromium-'));
    const browser = await chromium.launchPersistentContext(userDataDir, {
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = await browser.newPage();
    await page.goto(`${origin}/`);
    if (!(await page.evaluate(() => window.ready))) throw new Error('the page could not reach the web channel');

    let seen = 0;
    return {
        // Sends a request that gets no reply.
        send: (request) => page.evaluate((text) => qtClient.receiveMessage(text), JSON.stringify(request)),
        // Sends one request and resolves with the next reply the page receives.
        async call(request) {
            await page.evaluate((text) => qtClient.receiveMessage(text), JSON.stringify(request));
            await page.waitForFunction((count) => window.replies.length > count, seen, { timeout: 20000 });
            return page.evaluate((index) => window.replies[index], seen++);
        },
        async close() {
            await browser.close();
            fs.rmSync(userDataDir, { recursive: true, force: true });
        },
    };
}

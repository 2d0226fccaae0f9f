// The server process: the plain and TLS servers and the "100 Continue" flood, each answering the
// runner's questions about what it counted over the IPC channel.
import { startContinueFlood, startHttpServer, startHttpsServer } from './servers.mjs';

const servers = {
    http: await startHttpServer(),
    https: await startHttpsServer(process.argv[2]),
    flood: await startContinueFlood(),
};
process.on('message', async ({ id, server, call }) => {
    process.send({ id, value: await servers[server][call]() });
});
process.send({ origins: Object.fromEntries(Object.entries(servers).map(([name, server]) => [name, server.origin])) });

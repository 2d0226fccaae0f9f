// A server process: the servers named on the command line (after the certificate folder), each
// answering the runner's questions about what it counted over the IPC channel.
import { startContinueFlood, startHttpServer, startHttpsServer } from './servers.mjs';

const [pki, ...names] = process.argv.slice(2);
const starters = {
    http: () => startHttpServer(),
    https: () => startHttpsServer(pki),
    flood: () => startContinueFlood(),
};
const servers = {};
for (const name of names) servers[name] = await starters[name]();
process.on('message', async ({ id, server, call }) => {
    process.send({ id, value: await servers[server][call]() });
});
process.send({ origins: Object.fromEntries(Object.entries(servers).map(([name, server]) => [name, server.origin])) });

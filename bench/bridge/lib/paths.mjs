// Where the runner finds the build and the node tooling it drives the servers with.
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.HOSTARA_BUILD_DIR || path.join(sourceDir, 'build');
export const binDir = path.join(buildDir, 'bin');
export const benchBinDir = path.join(buildDir, 'bench', 'bridge');

// ws is installed once for tests and benchmarks alike, under tests/.
const testsRequire = createRequire(path.join(sourceDir, 'tests', 'package.json'));
export const WebSocket = testsRequire('ws');

// Qt's own client, extracted by the build; the page loads the same file.
export const { QWebChannel } = createRequire(import.meta.url)(path.join(binDir, 'html', 'qwebchannel.js'));

// Identity cards from the whole program on the simulated readers: "readIdCard" on the web channel
// and the continuous read the page invokes on qtClient, through Qt's own qwebchannel.js.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectChannel, startProgram } from './lib/program.mjs';

const simDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostara-sim-'));
let program;
let page;

const sampleCard = {
    peopleIDCode: '330106199001020028',
    peopleName: '林晓雯',
    peopleAddress: '浙江省杭州市西湖区示例路18号',
    peopleNation: '汉',
    peopleSex: '女',
};
const noCard = { peopleIDCode: '', peopleName: '', peopleAddress: '', peopleNation: '', peopleSex: '', peopleBirthday: '' };

// What the title bar's reader menu stores; the program reads it afresh for every read.
function chooseReader(dir, verKey) {
    fs.mkdirSync(path.join(dir, 'localdata'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'localdata', 'setting.ini'),
                     `[idcard]\nbrandKey=test\nbrandName=Test\nverKey=${verKey}\nverName=Test reader\n`);
}

function calls(device, name) {
    const file = path.join(simDir, `${device}.journal.jsonl`);
    if (!fs.existsSync(file)) return 0;
    return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line && JSON.parse(line).call === name).length;
}

async function readIdCard() {
    page.send({ method: 'readIdCard' });
    return page.nextReply();
}

before(async () => {
    program = await startProgram({ env: { HOSTARA_SIM_DIR: simDir }, prepare: (dir) => chooseReader(dir, 'cvr100') });
    page = await connectChannel();
});
after(async () => {
    page.close();
    await program.stop();
    program.remove();
    fs.rmSync(simDir, { recursive: true, force: true });
});

test('each reader answers with the card lying on it, its birthday in its own form', async () => {
    for (const [verKey, peopleBirthday] of [['F200', '1990-01-02'], ['jinglun_idr210', '19900102'],
                                            ['cvr100', '1990-01-02']]) {
        chooseReader(program.dir, verKey);
        assert.deepEqual(await readIdCard(), { ...sampleCard, peopleBirthday, method: 'readIdCard' }, verKey);
    }
    assert.doesNotMatch(program.logText(), /林晓雯|330106199001020028/, 'identity data stays out of the log');
});

test('a reader without card answers six empty fields', async () => {
    chooseReader(program.dir, 'cvr100');
    const state = path.join(simDir, 'huashi_cvr100.state.json');
    fs.writeFileSync(state, '{"present": false}');
    try {
        assert.deepEqual(await readIdCard(), { ...noCard, method: 'readIdCard' });
    } finally {
        fs.rmSync(state);
    }
});

test('without a reader choice the page is told so', async () => {
    chooseReader(program.dir, '');
    assert.deepEqual(await readIdCard(), { ...noCard, error: 'no identity-card reader chosen', method: 'readIdCard' });
});

test('the continuous read reads at once and then at most every 2 s', async () => {
    chooseReader(program.dir, 'cvr100');
    const before = calls('huashi_cvr100', 'CVR_Read_Content');
    page.qtClient.onContinuRead();
    page.qtClient.onContinuRead();
    // Messages are handled in order: once this answer arrives, both calls have been handled.
    await readIdCard();
    assert.equal(calls('huashi_cvr100', 'CVR_Read_Content') - before, 2, 'one continuous read and the sync read');

    await new Promise((resolve) => setTimeout(resolve, 2100));
    page.qtClient.onContinuRead();
    await readIdCard();
    assert.equal(calls('huashi_cvr100', 'CVR_Read_Content') - before, 4);
});

// Identity cards from the whole program on the simulated readers: "readIdCard" on the web channel
// and the continuous read the page invokes on qtClient, through Qt's own qwebchannel.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { simulatedDesk } from './lib/desk.mjs';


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
    const file = path.join(desk.simDir, `${device}.journal.jsonl`);
    if (!fs.existsSync(file)) return 0;
    return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line && JSON.parse(line).call === name).length;
}

async function readIdCard() {
    return desk.call({ method: 'readIdCard' });
}

const desk = simulatedDesk({ prepare: (dir) => chooseReader(dir, 'cvr100') });

test('each reader answers with the card lying on it, its birthday in its own form', async () => {
    for (const [verKey, peopleBirthday] of [['F200', '1990-01-02'], ['jinglun_idr210', '19900102'],
                                            ['cvr100', '1990-01-02']]) {
        chooseReader(desk.program.dir, verKey);
        assert.deepEqual(await readIdCard(), { ...sampleCard, peopleBirthday, method: 'readIdCard' }, verKey);
    }
    assert.doesNotMatch(desk.program.logText(), /林晓雯|330106199001020028/, 'identity data stays out of the log');
});

test('a reader without card answers six empty fields', async () => {
    chooseReader(desk.program.dir, 'cvr100');
    const state = path.join(desk.simDir, 'huashi_cvr100.state.json');
    fs.writeFileSync(state, '{"present": false}');
    try {
        assert.deepEqual(await readIdCard(), { ...noCard, method: 'readIdCard' });
    } finally {
        fs.rmSync(state);
    }
});

test('without a reader choice the page is told so', async () => {
    chooseReader(desk.program.dir, '');
    assert.deepEqual(await readIdCard(), { ...noCard, error: 'no identity-card reader chosen', method: 'readIdCard' });
});

test('the continuous read reads at once and then at most every 2 s', async () => {
    chooseReader(desk.program.dir, 'cvr100');
    const before = calls('huashi_cvr100', 'CVR_Read_Content');
    desk.page.qtClient.onContinuRead();
    desk.page.qtClient.onContinuRead();
    // Messages are handled in order: once this answer arrives, both calls have been handled.
    await readIdCard();
    assert.equal(calls('huashi_cvr100', 'CVR_Read_Content') - before, 2, 'one continuous read and the sync read');

    await new Promise((resolve) => setTimeout(resolve, 2100));
    desk.page.qtClient.onContinuRead();
    await readIdCard();
    assert.equal(calls('huashi_cvr100', 'CVR_Read_Content') - before, 4);
});

'use strict';
// The golden runs through the node stand-in: the typical dialogue's transcript as kept under
// tests/golden/, and for every kept set of answers the same transcript and driver bytes as the
// native simulator writes on the sample driver.
//   node golden_test.cjs WEB_BUILD_DIR NATIVE_BUILD_DIR GOLDEN_DIR
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync, execFileSync } = require('child_process');

const [web, native, golden] = process.argv.slice(2).map((p) => path.resolve(p));

function run(command, args, answers) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kormix-golden-'));
  try {
    execFileSync(path.join(native, 'make-sample-driver'), [path.join(dir, 'TARNWICK.COM')]);
    const done = spawnSync(command, args, { cwd: dir, input: answers });
    return { status: done.status, out: done.stdout, driver: fs.readFileSync(path.join(dir, 'TARNWICK.COM')) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const onNode = (answers) => run(process.execPath, [path.join(web, 'kormix-install-sim.cjs'), '--attributes'], answers);
const natively = (answers) => run(path.join(native, 'tools/sim/kormix-install-sim'), ['--attributes'], answers);

test('the typical dialogue matches its golden transcript', () => {
  const answers = fs.readFileSync(path.join(golden, 'overview_run.answers'));
  const result = onNode(answers);
  assert.strictEqual(result.status, 0);
  assert.ok(result.out.equals(fs.readFileSync(path.join(golden, 'overview_run.transcript'))),
    'transcript:\n' + result.out.toString('latin1').slice(0, 400));
});

for (const name of fs.readdirSync(golden).filter((n) => n.endsWith('.answers'))) {
  test(name + ' gives the native transcript and bytes', () => {
    const answers = fs.readFileSync(path.join(golden, name));
    const mine = onNode(answers);
    const theirs = natively(answers);
    assert.strictEqual(mine.status, theirs.status);
    assert.ok(mine.out.equals(theirs.out), 'the transcripts differ');
    assert.ok(mine.driver.equals(theirs.driver), 'the drivers differ');
    assert.ok(!mine.driver.equals(run('true', [], '').driver), 'the answers change the driver');
  });
}

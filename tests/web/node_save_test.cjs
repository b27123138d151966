'use strict';
// The save's edges (tests/robustness/save_edges.json, the table every face runs) through the node
// stand-in over a real folder: another program's act while the dialogue waits, and each fault
// injected through the host's disk calls. Then a folder or a hung-up terminal as standard input,
// the help's word on what node cannot do, and the simulator's picture meeting a fault.
//   node node_save_test.cjs WEB_BUILD_DIR NATIVE_BUILD_DIR EDGES_JSON
// With --child WEB_BUILD_DIR PROGRAM FAULT ARGS... it is that stand-in itself, with that fault.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync, execFileSync } = require('child_process');

// A save's journal is no backup's copy: the backup's faults are not the journal's.
const isJournal = (name) => Buffer.from(name).toString('latin1').endsWith('.kormix-journal');

// The one call that fails, in the host's disk calls: a new file's writes meet a full disk; the
// driver's first write or flush fails; the rename or the folder's flush fails.
function injecting(fault) {
  return (host) => {
    const disk = host.disk;
    const created = new Set();
    const writing = new Set();
    let spent = false;
    const fail = (code) => { host.errno = code; return -1; };
    const once = (fd, call) => (writing.has(fd) && !spent ? (spent = true, fail('EIO')) : call());
    const { open, close, writeAt, sync } = disk;
    disk.open = (name, how, mode) => {
      const fd = open(name, how, mode);
      if (fd >= 0 && how === 2 && !isJournal(name)) created.add(fd);
      if (fd >= 0 && how === 1) writing.add(fd);
      return fd;
    };
    disk.close = (fd) => { created.delete(fd); writing.delete(fd); return close(fd); };
    if (fault === 'backup-write') {
      disk.writeAt = (fd, bytes, offset) => (created.has(fd) ? fail('ENOSPC') : writeAt(fd, bytes, offset));
    } else if (fault === 'driver-write') {
      disk.writeAt = (fd, bytes, offset) => once(fd, () => writeAt(fd, bytes, offset));
    } else if (fault === 'driver-sync') {
      disk.sync = (fd) => once(fd, () => sync(fd));
    } else if (fault === 'backup-rename') {
      disk.rename = () => fail('EIO');
    } else if (fault === 'folder-flush') {
      const { syncFolder } = disk;
      disk.syncFolder = (name) => (isJournal(name) ? syncFolder(name) : fail('EIO'));
    }
  };
}

if (process.argv[2] === '--child') {
  const [web, program, fault] = process.argv.slice(3, 6);
  process.argv.splice(2, 4);  // the stand-in's own command line follows
  require(path.join(web, 'node-console.cjs')).main(program, injecting(fault));
  return;
}

const test = require('node:test');
const assert = require('node:assert');

const [web, native, edgesFile] = process.argv.slice(2).map((p) => path.resolve(p));
const edges = JSON.parse(fs.readFileSync(edgesFile, 'utf8')).edges;
const older = Buffer.from([1, 2, 3]);
const staleName = 'D.COM.kormix-backup-a1b2c3.tmp';
const lookAlikeName = 'D.COM.kormix-backup-notes.txt';
const answersAfterName = '61\n' + '\n'.repeat(40);
const successLine = 'successfully modified!';

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kormix-node-save-'));
}

function sample(dir) {
  execFileSync(path.join(native, 'make-sample-driver'), [path.join(dir, 'D.COM')]);
  return fs.readFileSync(path.join(dir, 'D.COM'));
}

// What the native program saves with the same answers.
function nativelySaved() {
  const dir = folder();
  try {
    sample(dir);
    spawnSync(path.join(native, 'kormix-install'), [], { cwd: dir, input: 'D.COM\n' + answersAfterName, timeout: 60000 });
    return fs.readFileSync(path.join(dir, 'D.COM'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Another program's act on the loaded driver; what it left.
function act(edge, dir, original) {
  const driver = path.join(dir, 'D.COM');
  const other = Buffer.from(original);
  if (edge.act === 'replace') {
    other[300] ^= 0xff;
    fs.writeFileSync(path.join(dir, 'D.NEW'), other);
    fs.renameSync(path.join(dir, 'D.NEW'), driver);
  } else if (edge.act === 'change') {
    other[301] ^= 0xff;
    const fd = fs.openSync(driver, 'r+');
    fs.writeSync(fd, other, 301, 1, 301);
    fs.closeSync(fd);
  } else if (edge.act === 'append') {
    fs.appendFileSync(driver, Buffer.from([0x90]));
    return Buffer.concat([other, Buffer.from([0x90])]);
  }
  return other;
}

// The stand-in in `dir` with the fault; the name is answered, then `between` runs once the
// vector question is asked, then the other answers go.
function runStandIn(program, dir, fault, between) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [__filename, '--child', web, program, fault || 'none', '--backup'], { cwd: dir });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('no end within 60 s')); }, 60000);
    let out = '';
    let err = '';
    let asked = false;
    child.stdout.on('data', (chunk) => {
      out += chunk.toString('latin1');
      if (!asked && out.includes('Input desired interrupt vector no')) {
        asked = true;
        between();
        child.stdin.end(answersAfterName);
      }
    });
    child.stderr.on('data', (chunk) => { err += chunk.toString('latin1'); });
    child.on('close', (status) => { clearTimeout(timer); resolve({ status, out: out + err }); });
    child.stdin.write('D.COM\n');
  });
}

const saved = nativelySaved();

for (const [program, edge] of ['kormix-install', 'kormix-install-sim'].flatMap((p) => edges.map((e) => [p, e]))) {
  test(program + ' save edge: ' + edge.name, async () => {
    const dir = folder();
    try {
      const original = sample(dir);
      if (edge.older_backup) fs.writeFileSync(path.join(dir, 'D.BAK'), older);
      if (edge.stale) {
        fs.writeFileSync(path.join(dir, staleName), original);
        fs.writeFileSync(path.join(dir, lookAlikeName), Buffer.from([7]));
      }
      let other = original;
      const result = await runStandIn(program, dir, edge.fault, () => { other = act(edge, dir, original); });
      assert.strictEqual(result.status, edge.status, result.out);
      assert.ok(result.out.includes(edge.said), 'not said: ' + edge.said + '\n' + result.out);
      assert.strictEqual(result.out.includes(successLine), edge.status === 0, result.out);
      const driver = { original, saved, other }[edge.driver];
      assert.ok(fs.readFileSync(path.join(dir, 'D.COM')).equals(driver), 'D.COM is not ' + edge.driver);
      const expected = ['D.COM'];
      if (edge.backup !== 'none') {
        expected.push('D.BAK');
        const backup = edge.backup === 'older' ? older : original;
        assert.ok(fs.readFileSync(path.join(dir, 'D.BAK')).equals(backup), 'D.BAK is not ' + edge.backup);
      }
      // A run never removes a file it did not make, a temporary backup's look-alike too.
      if (edge.stale) expected.push(lookAlikeName, staleName);
      assert.deepStrictEqual(fs.readdirSync(dir).sort(), expected.sort());
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// A native run killed in its save by a real SIGKILL (the tracer sends it as the call is entered)
// leaves its journal, and its copy of the old driver; the next run under node finishes what it
// left as the next native run does on a copy of the same folder.
const tracer = (() => {
  const found = spawnSync('sh', ['-c', 'command -v strace'], { timeout: 10000 });
  return found.status === 0 ? String(found.stdout).trim() : '';
})();
const killedArgs = ['--backup', '--set', 'vector=61', 'D.COM'];
for (const [when, call, count] of [
  ['after it wrote the driver', 'rename', 1],
  ['before it wrote the driver', 'write', 3],
]) {
  test('a journal left by a native run killed ' + when + ' is finished under node as natively', (t) => {
    if (!tracer) {
      t.skip('needs strace (Debian: strace) to kill the native run in its save');
      return;
    }
    const left = folder();
    const copy = folder();
    try {
      const original = sample(left);
      fs.writeFileSync(path.join(left, 'D.BAK'), older);
      spawnSync(tracer, ['-qq', '-o', '/dev/null', '-e', 'trace=' + call, '-e',
        'inject=' + call + ':signal=KILL:when=' + count, path.join(native, 'kormix-install'), ...killedArgs],
      { cwd: left, timeout: 60000 });
      assert.ok(fs.readdirSync(left).some(isJournal), 'no journal left: ' + fs.readdirSync(left));
      for (const name of fs.readdirSync(left)) fs.copyFileSync(path.join(left, name), path.join(copy, name));
      const onNode = spawnSync(process.execPath, [path.join(web, 'kormix-install.cjs'), ...killedArgs], { cwd: left, timeout: 60000 });
      const natively = spawnSync(path.join(native, 'kormix-install'), killedArgs, { cwd: copy, timeout: 60000 });
      assert.strictEqual(natively.status, 0, String(natively.stderr));
      assert.match(String(natively.stderr), /An earlier run ended/);
      assert.ok(fs.readFileSync(path.join(copy, 'D.BAK')).equals(original), 'D.BAK is not the old driver');
      for (const stream of ['status', 'stdout', 'stderr']) {
        assert.deepStrictEqual(onNode[stream], natively[stream], stream + ': ' + onNode.stderr);
      }
      assert.deepStrictEqual(fs.readdirSync(left).sort(), ['D.BAK', 'D.COM']);
      assert.deepStrictEqual(fs.readdirSync(copy).sort(), ['D.BAK', 'D.COM']);
      for (const name of ['D.BAK', 'D.COM']) {
        assert.ok(fs.readFileSync(path.join(left, name)).equals(fs.readFileSync(path.join(copy, name))), name + ' differs');
      }
    } finally {
      fs.rmSync(left, { recursive: true, force: true });
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });
}

test('a folder as standard input is a read error, not the end of the input', () => {
  const dir = folder();
  try {
    const original = sample(dir);
    const input = fs.openSync(dir, 'r');
    let done;
    try {
      done = spawnSync(process.execPath, [path.join(web, 'kormix-install.cjs'), 'D.COM'],
        { cwd: dir, stdio: [input, 'pipe', 'pipe'], timeout: 60000 });
    } finally {
      fs.closeSync(input);
    }
    const said = done.stdout.toString('latin1') + done.stderr.toString('latin1');
    assert.strictEqual(done.status, 1, said);
    assert.ok(!said.includes(successLine), said);
    assert.ok(fs.readFileSync(path.join(dir, 'D.COM')).equals(original));
    assert.deepStrictEqual(fs.readdirSync(dir), ['D.COM']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// node takes no lock, and opens a closed standard stream on the null device before any script
// runs, opened as a caller's own redirection to it may be: the help says what follows from both,
// within 80 columns.
test('the help says what node cannot do: lock the driver, see a closed standard stream', () => {
  for (const program of ['kormix-install.cjs', 'kormix-install-sim.cjs']) {
    const done = spawnSync(process.execPath, [path.join(web, program), '--help'], { timeout: 60000 });
    assert.strictEqual(done.status, 0);
    const help = done.stdout.toString();
    const lines = help.slice(help.indexOf('Under node')).split('\n');
    for (const line of lines) assert.ok(line.length <= 80, 'wider than 80 columns: ' + line);
    const note = lines.join(' ');
    assert.match(note, /^Under node this stand-in takes no lock on the driver file\. Before it writes the file or puts its old bytes back, it checks that the file holds just what it last read or wrote there\. /);
    assert.match(note, / It never removes a file it did not make, and it leaves alone the journal of a save \(NAME\.kormix-journal\) whose run may still be going on: one whose process is alive\. /);
    assert.match(note, / node opens a closed standard stream on the null device before the program starts, so the stand-in cannot tell it from a redirection to the null device\. $/);
  }
});

test('standard output on the null device is written as natively: the reports succeed', () => {
  const dir = folder();
  try {
    sample(dir);
    for (const args of [['--version'], ['--help'], ['--list-keys'], ['--show', 'D.COM'], ['--set', 'vector=61', '--dry-run', 'D.COM']]) {
      const output = fs.openSync('/dev/null', 'w');
      try {
        const options = { cwd: dir, stdio: ['ignore', output, 'pipe'], timeout: 60000 };
        const natively = spawnSync(path.join(native, 'kormix-install'), args, options);
        const done = spawnSync(process.execPath, [path.join(web, 'kormix-install.cjs'), ...args], options);
        assert.strictEqual(natively.status, 0, args.join(' ') + ': ' + natively.stderr);
        assert.strictEqual(done.status, 0, args.join(' ') + ': ' + done.stderr);
      } finally {
        fs.closeSync(output);
      }
    }
    assert.deepStrictEqual(fs.readdirSync(dir), ['D.COM']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A terminal that hangs up after one typed line, its hang-up signal ignored: python3 gives the
// program a pseudo-terminal as standard input and output (not its controlling terminal, so no
// signal comes at all), types the line, waits until it has been read, and closes the terminal.
// Standard error goes to a pipe, to be read. The status and what was said are printed as JSON.
const hangUp = String.raw`
import json, os, select, signal, subprocess, sys, termios, fcntl, struct, time
line, command = sys.argv[1].encode(), sys.argv[2:]
master, slave = os.openpty()
child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                         start_new_session=True,
                         preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
def unread():
    return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"))[0]
shown = b""
def shown_until(done, seconds):
    global shown
    deadline = time.monotonic() + seconds
    while not done() and time.monotonic() < deadline:
        if select.select([master], [], [], 0.1)[0]:
            shown += os.read(master, 4096)
    return done()
os.write(master, line + b"\n")
echoed = shown_until(lambda: line + b"\r\n" in shown, 30)
taken = echoed and shown_until(lambda: unread() == 0, 30)
os.close(master)
os.close(slave)
try:
    err = child.communicate(timeout=30)[1]
except subprocess.TimeoutExpired:
    child.kill()
    err = child.communicate()[1] + b" (no end within 30 s)"
print(json.dumps({"taken": taken, "status": child.returncode, "said": err.decode("latin1")}))
`;

for (const [name, line, args] of [
  ['named settings from standard input', 'screen.border=4', ['--settings', '-', 'D.COM']],
  ['the dialogue', '61', ['D.COM']],
]) {
  test('a terminal that hangs up under ' + name + ' is a failed read, as natively: nothing written', () => {
    for (const command of [[path.join(native, 'kormix-install')], [process.execPath, path.join(web, 'kormix-install.cjs')]]) {
      const dir = folder();
      try {
        const original = sample(dir);
        const done = spawnSync('python3', ['-c', hangUp, line, ...command, ...args], { cwd: dir, timeout: 120000 });
        assert.strictEqual(done.status, 0, String(done.stderr));
        const result = JSON.parse(done.stdout);
        const what = command.join(' ') + ': ' + result.said;
        assert.ok(result.taken, 'the line was not read: ' + what);
        assert.strictEqual(result.status, 1, what);
        assert.match(result.said, /could not be read/, what);
        assert.ok(fs.readFileSync(path.join(dir, 'D.COM')).equals(original), 'D.COM changed: ' + what);
        assert.deepStrictEqual(fs.readdirSync(dir), ['D.COM']);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
  });
}

// The simulator's picture meets a fault as it is written beside the old one: the old picture
// stays whole and no temporary file is left, however often it is tried. The fault is the one the
// save edges inject: every new file's writes meet a full disk, or every rename fails.
const oldPicture = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><!-- the old picture --></svg>\n');
for (const [name, fault, said] of [
  ['a full disk', 'backup-write', 'cannot write the picture p.svg: No space left on device'],
  ['a failed rename into place', 'backup-rename', 'cannot write the picture p.svg: I/O error'],
]) {
  test('the picture meets ' + name + ': the old one is kept whole and no temporary file is left', () => {
    const dir = folder();
    try {
      sample(dir);
      const args = ['--set', 'vector=61', '--screenshot', 'p.svg', 'D.COM'];
      execFileSync(path.join(native, 'tools/sim/kormix-install-sim'), args, { cwd: dir, timeout: 60000 });
      const set = fs.readFileSync(path.join(dir, 'D.COM'));
      fs.rmSync(path.join(dir, 'p.svg'));
      sample(dir);
      fs.writeFileSync(path.join(dir, 'p.svg'), oldPicture);
      for (let run = 0; run < 2; run++) {
        const done = spawnSync(process.execPath, [__filename, '--child', web, 'kormix-install-sim', fault, ...args],
          { cwd: dir, timeout: 60000 });
        const out = done.stdout.toString('latin1') + done.stderr.toString('latin1');
        assert.strictEqual(done.status, 3, out);
        assert.ok(out.includes(said), 'not said: ' + said + '\n' + out);
        assert.ok(fs.readFileSync(path.join(dir, 'p.svg')).equals(oldPicture), 'the old picture is not whole');
        assert.ok(fs.readFileSync(path.join(dir, 'D.COM')).equals(set), 'D.COM is not as natively set');
        assert.deepStrictEqual(fs.readdirSync(dir).sort(), ['D.COM', 'p.svg']);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

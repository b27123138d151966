'use strict';
// The node stand-in's stops against the native programs': a termination signal while the
// dialogue waits and in the middle of the save.
//   node node_stops_test.cjs WEB_BUILD_DIR NATIVE_BUILD_DIR
// With --child WEB_BUILD_DIR SIGNAL ARGS... it is kormix-install.cjs sending itself SIGNAL, a
// real one, as its save first writes the driver.
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync, execFileSync } = require('child_process');

if (process.argv[2] === '--child') {
  const [web, signal] = process.argv.slice(3, 5);
  process.argv.splice(2, 3);  // the stand-in's own command line follows
  require(path.join(web, 'node-console.cjs')).main('kormix-install', (host) => {
    const disk = host.disk;
    const { open, writeAt } = disk;
    const driver = new Set();  // opened for reading and writing: the driver
    let sent = false;
    disk.open = (name, how, mode) => {
      const fd = open(name, how, mode);
      if (fd >= 0 && how === 1) driver.add(fd);
      return fd;
    };
    disk.writeAt = (fd, bytes, offset) => {
      if (driver.has(fd) && !sent) {
        sent = true;
        process.kill(process.pid, signal);
      }
      return writeAt(fd, bytes, offset);
    };
  });
  return;
}

const test = require('node:test');
const assert = require('node:assert');

const [web, native] = process.argv.slice(2).map((p) => path.resolve(p));
const installer = path.join(native, 'kormix-install');
const simulator = path.join(native, 'tools/sim/kormix-install-sim');
const onNode = (program) => [process.execPath, path.join(web, program + '.cjs')];
const faces = (program, nativeProgram) => [['native', [nativeProgram]], ['node', onNode(program)]];

// Every signal that ends the native program by its handler and that node lets a script take;
// SIGXFSZ, which the native program ignores, so that a write over the file-size limit fails
// with an error it tells, apart.
const signals = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGUSR1', 'SIGUSR2', 'SIGALRM', 'SIGTERM', 'SIGPIPE',
  'SIGXCPU', 'SIGVTALRM', 'SIGPROF', 'SIGPOLL', 'SIGSTKFLT', 'SIGPWR']
  .filter((name) => name in os.constants.signals);
const ignored = 'SIGXFSZ';
const notChanged = 'The driver file was not changed.\n';
const savedFirst = 'The driver file was saved before the program ended.\n';

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kormix-node-stops-'));
}

function withFolder(work) {
  return async () => {
    const dir = folder();
    try {
      await work(dir);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };
}

// `name` in the folder `dir`, as bytes: a name need not be UTF-8.
const inFolder = (dir, name) => Buffer.concat([Buffer.from(dir + '/'), Buffer.from(name)]);

// The sample driver, made in `dir` under `name`; its bytes.
function sample(dir, name = 'D.COM') {
  const made = path.join(dir, 'made.COM');
  execFileSync(path.join(native, 'make-sample-driver'), [made]);
  const bytes = fs.readFileSync(made);
  fs.renameSync(made, inFolder(dir, name));
  return bytes;
}

const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Each entry of the folder, its bytes (or where a link leads, or that it is a folder), by name.
function snapshot(dir) {
  const seen = {};
  for (const name of fs.readdirSync(dir, { encoding: 'buffer' })) {
    const at = inFolder(dir, name);
    const st = fs.lstatSync(at);
    const key = name.toString('latin1');
    if (st.isSymbolicLink()) seen[key] = 'link to ' + fs.readlinkSync(at);
    else if (st.isDirectory()) seen[key] = snapshot(at.toString('latin1'));
    else if (st.isFile()) seen[key] = (st.mode & 0o777).toString(8) + ' ' + digest(fs.readFileSync(at));
    else seen[key] = 'special';
  }
  return seen;
}

// Runs `command` in `dir`; `started(child)` may write its input and act on what it says
// (`child.said()` so far). Resolves to its status (128+n when a signal ended it) and streams.
function run(command, dir, started = (child) => child.stdin.end()) {
  return new Promise((resolve, reject) => {
    const child = spawn(command[0], command.slice(1), { cwd: dir });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(command.join(' ') + ': no end within 60 s')); }, 60000);
    const out = [];
    const err = [];
    child.said = () => Buffer.concat(out).toString('latin1');
    child.stdout.on('data', (chunk) => { out.push(chunk); if (child.onOutput) child.onOutput(); });
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.stdin.on('error', () => { /* a run that ended without reading all of it */ });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({
        status: code === null ? 128 + os.constants.signals[signal] : code,
        out: Buffer.concat(out).toString('latin1'),
        err: Buffer.concat(err).toString('latin1'),
      });
    });
    started(child);
  });
}

function strace() {
  const found = spawnSync('sh', ['-c', 'command -v strace'], { timeout: 10000 });
  return found.status === 0 ? String(found.stdout).trim() : '';
}

// The signal is sent once the dialogue asks its first question after the name, and the other
// answers right after it: a run that the signal ends reads none of them.
async function signalledAtTheWait(command, signal) {
  let result;
  await withFolder(async (dir) => {
    sample(dir);
    const done = await run(command, dir, (child) => {
      child.onOutput = () => {
        if (child.said().includes('Input desired interrupt vector') && !child.sent) {
          child.sent = true;
          child.kill(signal);
          child.stdin.end('61\n' + '\n'.repeat(40));
        }
      };
      child.stdin.write('D.COM\n');
    });
    result = { ...done, files: snapshot(dir) };
  })();
  return result;
}

for (const signal of [...signals, ignored]) {
  const ends = signal !== ignored;
  test(signal + ' while the dialogue waits ' + (ends ? 'ends the run' : 'is ignored') +
       ' as natively: the status, standard error and files', async () => {
    const seen = {};
    for (const [face, command] of faces('kormix-install', installer)) {
      seen[face] = await signalledAtTheWait(command, signal);
    }
    assert.strictEqual(seen.native.status, ends ? 128 + os.constants.signals[signal] : 0, seen.native.err);
    assert.strictEqual(seen.native.err, ends ? notChanged : '');
    assert.deepStrictEqual(Object.keys(seen.native.files), ['D.COM']);
    assert.deepStrictEqual(seen.node, seen.native);
  });
}

// The native program takes the signal in its save's write of the driver from the tracer, and
// acts on it once the save is over (it blocks the signals meanwhile); the stand-in sends it to
// itself there, and acts on it at its next turn, after the save, which is one synchronous
// stretch. The stand-in has by then said that the driver was modified, as the run went on to
// its end: so standard output is not compared.
const tracer = strace();
const args = ['--backup', '--set', 'vector=61', 'D.COM'];
const older = Buffer.from([1, 2, 3]);
// The driver before and after the same run, not stopped: made once, when first asked for.
let plainSave = null;
const plainlySaved = () => plainSave || (plainSave = (async () => {
  const dir = folder();
  try {
    const original = sample(dir);
    assert.strictEqual((await run([installer, ...args], dir)).status, 0);
    return { original, saved: fs.readFileSync(path.join(dir, 'D.COM')) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})());
for (const signal of signals) {
  test(signal + ' in the middle of a save acts once the save is over: the driver new, its backup whole, the line on standard error', async (t) => {
    const { original, saved } = await plainlySaved();
    const commands = [['node', [process.execPath, __filename, '--child', web, signal, ...args]]];
    if (tracer) {
      commands.push(['native', [tracer, '-qq', '-o', '/dev/null', '-e', 'trace=write', '-e',
        'inject=write:signal=' + os.constants.signals[signal] + ':when=3', installer, ...args]]);
    } else {
      t.diagnostic('no strace (Debian: strace): the native program is not signalled in its save');
    }
    for (const [face, command] of commands) {
      await withFolder(async (dir) => {
        sample(dir);
        fs.writeFileSync(path.join(dir, 'D.BAK'), older);
        const done = await run(command, dir);
        const what = face + ': ' + done.err;
        assert.strictEqual(done.status, 128 + os.constants.signals[signal], what);
        assert.strictEqual(done.err, savedFirst, what);
        assert.ok(fs.readFileSync(path.join(dir, 'D.COM')).equals(saved), face + ': D.COM is not the saved driver');
        assert.ok(fs.readFileSync(path.join(dir, 'D.BAK')).equals(original), face + ': D.BAK is not the old driver');
        assert.deepStrictEqual(fs.readdirSync(dir).sort(), ['D.BAK', 'D.COM'], face);
      })();
    }
  });
}

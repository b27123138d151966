'use strict';
// The node stand-in's stops and names against the native programs': a termination signal while
// the dialogue waits and in the middle of the save, driver names that are bytes and not UTF-8,
// a picture written through a symbolic link, and settings files that are no regular file.
//   node node_stops_test.cjs WEB_BUILD_DIR NATIVE_BUILD_DIR
// With --child WEB_BUILD_DIR SIGNAL ARGS... it is kormix-install.cjs sending itself SIGNAL, a
// real one, as its save first writes the driver.
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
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

// A command line of bytes: node's own spawn takes only text, which it gives as UTF-8.
function bytesCommand(words) {
  return ['python3', '-c', 'import os, sys; w = [bytes.fromhex(h) for h in sys.argv[1:]]; os.execv(w[0], w)',
    ...words.map((word) => Buffer.from(word).toString('hex'))];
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

// Names as the system has them: one byte that is no UTF-8, and an accented letter in UTF-8.
for (const [what, name] of [
  ['a byte that is no UTF-8', Buffer.from([0x44, 0xff, 0x2e, 0x43, 0x4f, 0x4d])],
  ['an accented letter in UTF-8', Buffer.from('\u00e9t\u00e9.COM')],
]) {
  test('a driver named with ' + what + ' is edited and shown by node as natively', async () => {
    const steps = [['--set', 'vector=61'], ['--show'], ['--show', '--json'], ['--set', 'screen.border=4', '--backup']];
    const seen = {};
    for (const [face, command] of faces('kormix-install', installer)) {
      await withFolder(async (dir) => {
        sample(dir, name);
        seen[face] = [];
        for (const step of steps) {
          const done = await run(bytesCommand([...command, ...step, name]), dir);
          seen[face].push({ step: step.join(' '), ...done, files: snapshot(dir) });
        }
      })();
    }
    assert.strictEqual(seen.native[0].status, 0, seen.native[0].err);
    assert.deepStrictEqual(seen.node, seen.native);
  });
}

// A picture given as a symbolic link goes where it leads, with the old picture's permissions;
// a link that leads nowhere is replaced, as a rename replaces any name.
for (const [what, make] of [
  ['a symbolic link to a picture', (dir) => {
    fs.mkdirSync(path.join(dir, 'pictures'));
    fs.writeFileSync(path.join(dir, 'pictures/old.svg'), '<svg/>\n', { mode: 0o640 });
    fs.chmodSync(path.join(dir, 'pictures/old.svg'), 0o640);
    fs.symlinkSync('pictures/old.svg', path.join(dir, 'p.svg'));
  }],
  ['a symbolic link that leads nowhere', (dir) => {
    fs.symlinkSync('pictures/none.svg', path.join(dir, 'p.svg'));
  }],
]) {
  test('--screenshot on ' + what + ' writes the picture where native does', async () => {
    const seen = {};
    for (const [face, command] of faces('kormix-install-sim', simulator)) {
      await withFolder(async (dir) => {
        sample(dir);
        make(dir);
        const done = await run([...command, '--set', 'vector=61', '--screenshot', 'p.svg', 'D.COM'], dir);
        seen[face] = { ...done, files: snapshot(dir) };
      })();
    }
    assert.strictEqual(seen.native.status, 0, seen.native.err);
    assert.deepStrictEqual(seen.node, seen.native);
  });
}

// Settings files that are no regular file, or too large, each read as natively: a FIFO waits
// for its writer, a device and a pipe by name are read as they come, a folder, a socket and an
// over-large file are refused with the native words and status. `prepare` makes the file in
// the folder and gives what to do once the run has started and once it is over.
const settingsText = 'screen.border = 4\n';
function fifo(dir, text) {
  const at = path.join(dir, 'fifo');
  execFileSync('mkfifo', [at]);
  let writing = null;
  return {
    started: () => {
      writing = new Promise((resolve) => fs.open(at, 'w', (e, fd) => {
        if (!e) {
          fs.writeSync(fd, text);
          fs.closeSync(fd);
        }
        resolve();
      }));
    },
    // A writer still waiting for a reader (the run never opened the FIFO) is let go.
    over: async () => {
      const reader = fs.openSync(at, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
      await writing;
      fs.closeSync(reader);
    },
  };
}
for (const [what, name, prepare] of [
  ['a FIFO with a writer', 'fifo', (dir) => fifo(dir, settingsText)],
  ['a FIFO whose writer writes nothing', 'fifo', (dir) => fifo(dir, '')],
  ['a device without end (/dev/zero)', '/dev/zero', () => ({})],
  ['an empty device (/dev/null)', '/dev/null', () => ({})],
  ['standard input by name (/dev/stdin)', '/dev/stdin', () => ({})],
  ['a folder', 'settings', (dir) => { fs.mkdirSync(path.join(dir, 'settings')); return {}; }],
  ['a socket', 'socket', async (dir) => {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(path.join(dir, 'socket'), resolve));
    return { over: () => new Promise((resolve) => server.close(resolve)) };
  }],
  ['a file larger than a settings file can be', 'big.txt', (dir) => {
    fs.writeFileSync(path.join(dir, 'big.txt'), settingsText);
    fs.truncateSync(path.join(dir, 'big.txt'), 2 << 20);
    return {};
  }],
]) {
  test('--settings on ' + what + ': the native status, words and files', async () => {
    const seen = {};
    for (const [face, command] of faces('kormix-install', installer)) {
      await withFolder(async (dir) => {
        sample(dir);
        const { started, over } = await prepare(dir);
        const done = await run([...command, '--settings', name, 'D.COM'], dir, (child) => {
          if (started) started();
          child.stdin.end(name === '/dev/stdin' ? settingsText : '');
        });
        if (over) await over();
        seen[face] = { ...done, files: snapshot(dir) };
      })();
    }
    assert.deepStrictEqual(seen.node, seen.native);
  });
}

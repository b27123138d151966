'use strict';
// The module as a console program under node: standard input and output, the files on the disk.
// The driver files are reached through `disk`, node's synchronous file calls, as the native
// program reaches them: the driver read and written in place, checked unchanged since the load,
// its old bytes put back after a failed write, its backup made beside it first. node offers no
// lock on a file, so this stand-in takes none (its help says so).
const fs = require('fs');
const os = require('os');
const path = require('path');

const errorOf = (e) => (e && typeof e.code === 'string' ? e.code : 'EIO');

function writeAll(fd, bytes, offset) {
  let done = 0;
  while (done < bytes.length) {
    try {
      done += fs.writeSync(fd, bytes, done, bytes.length - done,
                           offset === undefined ? null : offset + done);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
}

function status(st) {
  return { regular: st.isFile(), size: st.size, dev: st.dev, ino: st.ino };
}

// The file's kind, size, identity and permissions, as the module's disk calls take them.
function diskStatus(st) {
  const kind = st.isFile() ? 0 : st.isDirectory() ? 1 : st.isFIFO() ? 2 : st.isCharacterDevice() ? 3
    : st.isBlockDevice() ? 4 : st.isSocket() ? 5 : 6;
  const high = (n) => Number(BigInt(n) >> 32n);
  const low = (n) => Number(BigInt(n) & 0xffffffffn);
  return {
    kind, size: Number(st.size), devHigh: high(st.dev), devLow: low(st.dev),
    inoHigh: high(st.ino), inoLow: low(st.ino), mode: Number(st.mode) & 0o777,
  };
}

// Which of descriptors 0-2 were terminals at the start: one that no longer says so has hung up.
const tty = require('tty');
const wasTerminal = [0, 1, 2].map((fd) => tty.isatty(fd));
const hungUp = (fd) => wasTerminal[fd] && !tty.isatty(fd);

// Standard input as a queue of chunks, with its end. One that is a folder cannot be read at all:
// every read fails, as a read of it fails on the command line. A terminal that hung up ends the
// stream for node as if the end had been typed; it is a failed read (EIO), as it is natively.
function standardInput() {
  let folder = false;
  try { folder = fs.fstatSync(0).isDirectory(); } catch (e) { /* closed: read as the stream has it */ }
  if (folder) return { read: async () => null, failure: () => 'EISDIR' };
  const chunks = [];
  let ended = false;
  let wake = null;
  let failed = null;
  let reading = false;
  // Read from the first wait on, so that a run that reads a settings file such as /dev/stdin
  // before it asks anything gets the bytes, as natively.
  const start = () => {
    reading = true;
    process.stdin.on('data', (chunk) => { chunks.push(chunk); if (wake) wake(); });
    process.stdin.on('end', () => {
      if (hungUp(0)) failed = 'EIO';
      ended = true;
      if (wake) wake();
    });
    process.stdin.on('error', (e) => { failed = errorOf(e); ended = true; if (wake) wake(); });
  };
  const read = async (capacity) => {
    if (!reading) start();
    while (chunks.length === 0 && !ended) {
      await new Promise((resolve) => { wake = resolve; });
      wake = null;
    }
    if (chunks.length === 0 && failed) return null;  // failed rather than ended
    if (chunks.length === 0) return new Uint8Array(0);
    const chunk = chunks.shift();
    if (chunk.length > capacity) chunks.unshift(chunk.subarray(capacity));
    return chunk.subarray(0, capacity);
  };
  return { read, failure: () => failed || 'EIO' };
}

// node puts a terminal's settings back as it exits, and aborts when that fails, as it does on a
// terminal that has hung up: such a descriptor is put on the null device first, which node then
// leaves alone as one the program has reopened.
function releaseHungUpTerminals() {
  for (const fd of [0, 1, 2]) {
    if (!hungUp(fd)) continue;
    try {
      fs.closeSync(fd);
      fs.openSync('/dev/null', fd === 0 ? 'r' : 'w');  // the lowest free descriptor: fd itself
    } catch (e) { /* left as it is */ }
  }
}

function exit(code) {
  releaseHungUpTerminals();
  process.exit(code);
}

// node's synchronous file calls for the module's driver files: each answers at once, and a
// failure is -1 (null for what gives back an object) with the error's code in host.errno.
function diskCalls(host) {
  const c = fs.constants;
  const call = (work) => { try { work(); return 0; } catch (e) { return host.fail(e); } };
  return {
    list: (folder) => host.listFolder(folder),
    stat(name) {
      try { return diskStatus(fs.statSync(Buffer.from(name), { bigint: true })); } catch (e) { host.fail(e); return null; }
    },
    fstat(fd) {
      try { return diskStatus(fs.fstatSync(fd, { bigint: true })); } catch (e) { host.fail(e); return null; }
    },
    present(name) {
      try { fs.lstatSync(Buffer.from(name)); return true; } catch (e) { return false; }
    },
    // how: 0 for reading, 1 for reading and writing, 2 a new file (never one that is there).
    // Without waiting, should a FIFO have taken the name.
    open(name, how, mode) {
      const flags = how === 0 ? c.O_RDONLY : how === 1 ? c.O_RDWR : c.O_WRONLY | c.O_CREAT | c.O_EXCL;
      const file = Buffer.from(name);
      let fd = -1;
      try {
        fd = fs.openSync(file, flags | c.O_NONBLOCK | c.O_NOCTTY, 0o600);
        if (how === 2) fs.fchmodSync(fd, mode);
        return fd;
      } catch (e) {
        if (fd >= 0) {
          try { fs.closeSync(fd); fs.unlinkSync(file); } catch (ignored) { /* as it is */ }
        }
        return host.fail(e);
      }
    },
    readAt(fd, length, offset) {
      try {
        const buffer = Buffer.alloc(length);
        return buffer.subarray(0, fs.readSync(fd, buffer, 0, length, offset));
      } catch (e) { return host.fail(e); }
    },
    writeAt(fd, bytes, offset) {
      try { return fs.writeSync(fd, bytes, 0, bytes.length, offset); } catch (e) { return host.fail(e); }
    },
    // A settings file, opened and read as the native program reads one: the open waits for a
    // FIFO's writer and each read for its bytes, on node's own threads, so that a signal is
    // taken meanwhile. The descriptor is closed by `close`.
    openInput(name) {
      return new Promise((resolve) => {
        fs.open(Buffer.from(name), c.O_RDONLY | c.O_NOCTTY, (e, fd) => resolve(e ? host.fail(e) : fd));
      });
    },
    // Up to `capacity` bytes from where the last read ended, none at the end; null on a failure.
    readInput(fd, capacity) {
      return new Promise((resolve) => {
        const buffer = Buffer.alloc(capacity);
        fs.read(fd, buffer, 0, capacity, null, (e, got) => {
          if (e) host.fail(e);
          resolve(e ? null : buffer.subarray(0, got));
        });
      });
    },
    processId: () => process.pid,
    // A process another user runs is there all the same (EPERM).
    processRunning(id) {
      try { process.kill(id, 0); return true; } catch (e) { return e.code === 'EPERM'; }
    },
    sync: (fd) => call(() => fs.fdatasyncSync(fd)),
    close: (fd) => call(() => fs.closeSync(fd)),
    rename: (from, to) => call(() => fs.renameSync(Buffer.from(from), Buffer.from(to))),
    unlink: (name) => call(() => fs.unlinkSync(Buffer.from(name))),
    // The folder's entries reach the disk; one that cannot be flushed (EINVAL) keeps them itself.
    syncFolder(name) {
      const text = Buffer.from(name).toString('latin1');
      const slash = text.lastIndexOf('/');
      const folder = Buffer.from(slash < 0 ? '.' : text.slice(0, slash + 1), 'latin1');
      let fd = -1;
      try {
        fd = fs.openSync(folder, 'r');
        fs.fsyncSync(fd);
        return 0;
      } catch (e) {
        return e.code === 'EINVAL' ? 0 : host.fail(e);
      } finally {
        if (fd >= 0) fs.closeSync(fd);
      }
    },
  };
}

// What the help adds under node: the lock it cannot take and what it does instead, and the
// closed standard stream it cannot see (node puts one on the null device before any script runs,
// opened just as a caller's own redirection may be, so nothing the stand-in can look at tells the
// two apart).
const noLockNote = 'Under node this stand-in takes no lock on the driver file. Before it writes\n' +
  'the file or puts its old bytes back, it checks that the file holds just what\n' +
  'it last read or wrote there. It never removes a file it did not make, and it\n' +
  'leaves alone the journal of a save (NAME.kormix-journal) whose run may still\n' +
  'be going on: one whose process is alive. node opens a closed standard stream\n' +
  'on the null device before the program starts, so the stand-in cannot tell it\n' +
  'from a redirection to the null device.\n';

// Whether the command line asks for the help.
function asksForHelp(args) {
  for (const word of args) {
    if (word === '--') return false;
    if (word === '--help' || word === '-h') return true;
  }
  return false;
}

// Whether the console has had PC colours, which a termination signal's handler then gives back.
let coloured = false;

// The signals that end the native program by its handler (src/platform/posix/
// termination_signals.cpp), those of them node lets a script take. From the moment the program
// takes them (the module's install_termination_handlers), each ends the run as natively: the
// console put back, the driver file's outcome said, status 128+n. node calls a handler only
// between two turns of its loop, and the module's save is one synchronous stretch, so a signal
// during a save acts once it is over. Before that moment a signal does what it does by default
// (ends the program, without a word), as natively, and not what node would do with it (start
// its inspector, or ignore a broken pipe). SIGXFSZ stays ignored, by node as by the native
// program, so that a write over the file-size limit fails with an error the program tells.
// node offers no handler for the real-time signals.
const endingSignals = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGUSR1', 'SIGUSR2', 'SIGALRM', 'SIGTERM',
  'SIGPIPE', 'SIGXCPU', 'SIGVTALRM', 'SIGPROF', 'SIGPOLL', 'SIGSTKFLT', 'SIGPWR']
  .filter((name) => name in os.constants.signals);

// The run's module once it is made, and whether the program has taken the signals.
const signalState = { kormix: null, taken: false };

// A turn of node's loop that reads its signals: a signal that came while the module ran without
// waiting (a save, or a burst of piped answers) is acted on here, as it would have been at once.
// One immediate runs before the loop next polls; the second after that poll.
const turnOfTheLoop = () => new Promise((resolve) => setImmediate(() => setImmediate(resolve)));

// What the program says about the driver file as a signal ends it: the module's own line.
function driverOutcome() {
  const kormix = signalState.kormix;
  let at = kormix._kormix_driver_outcome();
  if (!at) return null;
  const heap = kormix.HEAPU8;
  const from = at;
  while (heap[at] !== 0) ++at;
  return Buffer.from(heap.subarray(from, at));
}

function endBySignal(name) {
  if (!signalState.taken) {
    // By default: the signal itself, once no handler is left for it (node's own ignoring of a
    // broken pipe goes with the handler); an ignored one ends the run with its status all the same.
    process.removeAllListeners(name);
    process.kill(process.pid, name);
    exit(128 + os.constants.signals[name]);
  }
  if (coloured) {
    try { writeAll(1, Buffer.from('\x1b[0m\n')); } catch (e) { /* the terminal is gone */ }
  }
  const said = driverOutcome();
  if (said) {
    try { writeAll(2, said); } catch (e) { /* the stream is gone */ }
  }
  exit(128 + os.constants.signals[name]);
}

// The words of the command line after the script's name, as bytes: node decodes its arguments
// as UTF-8, which turns a name that is no UTF-8 into another one. Under Linux the process's own
// record of its command line holds them as given; it ends with node's words as node read them.
// Elsewhere, or where the two do not agree, node's words.
function commandLineBytes(args) {
  const given = args.map((word) => Buffer.from(word));
  let record;
  try { record = fs.readFileSync('/proc/self/cmdline'); } catch (e) { return given; }
  const words = [];
  for (let from = 0; from < record.length;) {
    const end = record.indexOf(0, from);
    const to = end < 0 ? record.length : end;
    words.push(record.subarray(from, to));
    from = to + 1;
  }
  if (words.length < args.length) return given;
  const last = words.slice(words.length - args.length);
  return last.every((word, i) => word.toString('utf8') === args[i]) ? last : given;
}

function nodeHost() {
  const input = standardInput();
  const host = {
    errno: '',
    fail(e) { host.errno = errorOf(e); return -1; },
    write(fd, bytes) {
      if (fd === 1 && bytes.includes(0x1b)) coloured = true;
      try { writeAll(fd, bytes); return true; } catch (e) { host.fail(e); return false; }
    },
    // Answered after a turn of the loop, so that a signal that came with the bytes, or before
    // them while the run went on without waiting, acts before the run goes on with them.
    async read(capacity) {
      const got = await input.read(capacity);
      await turnOfTheLoop();
      if (!got) host.errno = input.failure();
      return got;
    },
    listFolder(folder) {
      try {
        const names = fs.readdirSync(folder.length ? Buffer.from(folder) : '.', { encoding: 'buffer' });
        return Buffer.concat(names.flatMap((n) => [n, Buffer.from('/')]));
      } catch (e) {
        host.fail(e);
        return null;
      }
    },
    kind(name) {
      try {
        const st = fs.statSync(Buffer.from(name));
        if (st.isFile()) return 0;
        return st.isDirectory() ? 1 : st.isFIFO() ? 2 : st.isCharacterDevice() ? 3 : st.isBlockDevice() ? 4 : st.isSocket() ? 5 : 6;
      } catch (e) {
        return 0;
      }
    },
    readFile(name) {
      try {
        const file = Buffer.from(name);
        if (!fs.statSync(file).isFile()) { host.errno = 'EISDIR'; return null; }
        return fs.readFileSync(file);
      } catch (e) {
        host.fail(e);
        return null;
      }
    },
    // Where a picture written to `name` goes: a symbolic link is followed, so that the link
    // stays (null for a name that is no link, or one that leads nowhere).
    resolve(name) {
      try {
        const file = Buffer.from(name);
        return fs.lstatSync(file).isSymbolicLink() ? fs.realpathSync(file, { encoding: 'buffer' }) : null;
      } catch (e) {
        return null;
      }
    },
    writable(name) {
      try { fs.accessSync(Buffer.from(name), fs.constants.W_OK); return true; } catch (e) { return false; }
    },
    // Over the same file, which keeps its length; a new file is made whole under a temporary
    // name beside it, through the disk calls, then renamed into place, with the permissions of
    // the file it replaces (or those a new file gets). Should any step fail, the temporary file
    // goes, and what was at the name stays as it was.
    writeFile(name, bytes, existing) {
      const file = Buffer.from(name);
      if (existing) {
        try {
          const fd = fs.openSync(file, 'r+');
          try { writeAll(fd, bytes, 0); fs.fsyncSync(fd); } finally { fs.closeSync(fd); }
          return true;
        } catch (e) {
          host.fail(e);
          return false;
        }
      }
      const disk = host.disk;
      const text = file.toString('latin1');
      const temporary = Buffer.from(path.join(path.dirname(text), '.' + path.basename(text) + '.' + process.pid + '.tmp'), 'latin1');
      let mode = 0o666 & ~process.umask();
      try { mode = Number(fs.statSync(file).mode) & 0o7777; } catch (e) { /* a new file */ }
      const fd = disk.open(temporary, 2, mode);
      if (fd < 0) return false;  // someone else's file, if it is there: left alone
      let whole = true;
      for (let done = 0; whole && done < bytes.length;) {
        const put = disk.writeAt(fd, bytes.subarray(done), done);
        if (put > 0) done += put;
        else { if (put === 0) host.errno = 'EIO'; whole = false; }
      }
      whole = whole && disk.sync(fd) === 0;
      whole = disk.close(fd) === 0 && whole;
      whole = whole && disk.rename(temporary, file) === 0;
      if (!whole) {
        const why = host.errno;
        disk.unlink(temporary);
        host.errno = why;
      }
      return whole;
    },
    open(name, create) {
      try {
        return fs.openSync(Buffer.from(name), fs.constants.O_RDWR | (create ? fs.constants.O_CREAT : 0), 0o666);
      } catch (e) { return host.fail(e); }
    },
    fstat(fd) { try { return status(fs.fstatSync(fd)); } catch (e) { host.fail(e); return null; } },
    stat(name) { try { return status(fs.statSync(Buffer.from(name))); } catch (e) { host.fail(e); return null; } },
    readAt(fd, length, offset) {
      try {
        const buffer = Buffer.alloc(length);
        return buffer.subarray(0, fs.readSync(fd, buffer, 0, length, offset));
      } catch (e) { return host.fail(e); }
    },
    writeAt(fd, bytes, offset) {
      try { return fs.writeSync(fd, bytes, 0, bytes.length, offset); } catch (e) { return host.fail(e); }
    },
    truncate(fd, length) { try { fs.ftruncateSync(fd, length); return 0; } catch (e) { return host.fail(e); } },
    fsync(fd) { try { fs.fsyncSync(fd); return 0; } catch (e) { return host.fail(e); } },
    close(fd) { try { fs.closeSync(fd); return 0; } catch (e) { return host.fail(e); } },
  };
  host.disk = diskCalls(host);
  return host;
}

// Runs `program` with the command line `args` (bytes each); resolves to its exit status.
// `adjust`, when given, may change the host's calls before the run (the tests make them fail
// there).
async function runConsole(program, args, adjust) {
  const createKormix = require(path.join(__dirname, 'site', 'kormix.js'));
  const host = nodeHost();
  host.takeSignals = () => { signalState.taken = true; };
  if (adjust) adjust(host);
  const module = await createKormix({ kormixHost: host });
  signalState.kormix = module;
  // Each word's bytes as code points 0 to 255, which the module takes back to the bytes.
  const request = {
    program, argBytes: args.map((word) => Buffer.from(word).toString('latin1')), page: false,
    terminal: Boolean(process.stdout.isTTY), NO_COLOR: process.env.NO_COLOR, TERM: process.env.TERM,
  };
  return module.ccall('kormix_run', 'number', ['string'], [JSON.stringify(request)], { async: true });
}

function main(program, adjust) {
  for (const name of endingSignals) process.on(name, () => endBySignal(name));
  const args = process.argv.slice(2);
  runConsole(program, commandLineBytes(args), adjust).then(
    async (code) => {
      if (code === 0 && asksForHelp(args)) {
        try { writeAll(1, Buffer.from(noLockNote)); } catch (e) { code = 1; }
      }
      await turnOfTheLoop();
      exit(code);
    },
    (error) => {
      try { writeAll(2, Buffer.from(program + ': ' + error + '\n')); } catch (e) { /* lost */ }
      exit(70);
    });
}

module.exports = { main, runConsole };

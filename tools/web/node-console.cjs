'use strict';
// The module as a console program under node: standard input and output, the files on the disk.
// The driver is read into the module's memory when the run looks its name up, and what the run
// changed is written back over the same file once the run is over, so an end before that leaves
// every file as it was.
const fs = require('fs');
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

// Standard input as a queue of chunks, with its end.
function standardInput() {
  const chunks = [];
  let ended = false;
  let wake = null;
  process.stdin.on('data', (chunk) => { chunks.push(chunk); if (wake) wake(); });
  process.stdin.on('end', () => { ended = true; if (wake) wake(); });
  let failed = null;
  process.stdin.on('error', (e) => { failed = e; ended = true; if (wake) wake(); });
  // A folder as standard input cannot be read; node hands it over as a stream already ended.
  try { if (fs.fstatSync(0).isDirectory()) failed = { code: 'EISDIR' }; } catch (e) { /* closed */ }
  return async (capacity) => {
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
}

// Whether the console has had PC colours, which an end from outside then gives back.
let coloured = false;

function nodeHost() {
  const input = standardInput();
  const host = {
    errno: '',
    fail(e) { host.errno = errorOf(e); return -1; },
    write(fd, bytes) {
      if (fd === 1 && bytes.includes(0x1b)) coloured = true;
      try { writeAll(fd, bytes); return true; } catch (e) { host.fail(e); return false; }
    },
    async read(capacity) {
      const got = await input(capacity);
      if (!got) host.errno = 'EIO';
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
    writable(name) {
      try { fs.accessSync(Buffer.from(name), fs.constants.W_OK); return true; } catch (e) { return false; }
    },
    // Over the same file, which keeps its length; a new file is made whole under a temporary
    // name beside it, then renamed into place.
    writeFile(name, bytes, existing) {
      const file = Buffer.from(name);
      try {
        if (existing) {
          const fd = fs.openSync(file, 'r+');
          try { writeAll(fd, bytes, 0); fs.fsyncSync(fd); } finally { fs.closeSync(fd); }
          return true;
        }
        const text = file.toString('latin1');
        const temporary = Buffer.from(path.join(path.dirname(text), '.' + path.basename(text) + '.' + process.pid + '.tmp'), 'latin1');
        const fd = fs.openSync(temporary, 'wx');
        try { writeAll(fd, bytes, 0); fs.fsyncSync(fd); } finally { fs.closeSync(fd); }
        fs.renameSync(temporary, file);
        return true;
      } catch (e) {
        host.fail(e);
        return false;
      }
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
  return host;
}

// Runs `program` with the command line `args`; resolves to its exit status.
async function runConsole(program, args) {
  const createKormix = require(path.join(__dirname, 'site', 'kormix.js'));
  const module = await createKormix({ kormixHost: nodeHost() });
  const request = {
    program, args, page: false, terminal: Boolean(process.stdout.isTTY),
    NO_COLOR: process.env.NO_COLOR, TERM: process.env.TERM,
  };
  return module.ccall('kormix_run', 'number', ['string'], [JSON.stringify(request)], { async: true });
}

// An end from outside while the dialogue waits: nothing has been written yet, so the files stay
// as they were. (The write-back itself runs without a turn of the event loop, so no signal
// handler runs in the middle of it.)
function main(program) {
  for (const [signal, number] of [['SIGHUP', 1], ['SIGINT', 2], ['SIGTERM', 15]]) {
    process.on(signal, () => {
      if (coloured) {
        try { writeAll(1, Buffer.from('\x1b[0m\n')); } catch (e) { /* the terminal is gone */ }
      }
      process.exit(128 + number);
    });
  }
  runConsole(program, process.argv.slice(2)).then(
    (code) => process.exit(code),
    (error) => { process.stderr.write(program + ': ' + error + '\n'); process.exit(70); });
}

module.exports = { main, runConsole };

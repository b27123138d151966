'use strict';
// Disk images in the page, loaded with the module that reads them once an image is put in: the
// image's bytes as the runs read and write them, the file calls the module makes of them, and
// the write of a run's changes into the file itself where the image is edited in place.
(() => {
  // The unit in which the image is read and copied on write: a run writes a few of them at most.
  const CHUNK = 65536;
  const sameChunk = (a, b) => a === b || (a.length === b.length && a.every((x, i) => x === b[i]));

  // An image put in whole: its bytes, held in the page.
  class HeldBytes {
    constructor(bytes) {
      this.bytes = bytes;
      this.size = bytes.length;
    }
    chunk(i) { return this.bytes.subarray(i * CHUNK, Math.min(this.size, (i + 1) * CHUNK)); }
  }

  // An image edited in place, through a handle on the file: its parts are read as the runs ask for
  // them (a part not yet read is noted, for the run to be made again once it is), and a part once
  // read is kept as it was loaded.
  class FileBytes {
    constructor(handle, size) {
      this.handle = handle;
      this.size = size;
      this.chunks = new Map();
      this.missing = new Set();
    }
    chunk(i) {
      const kept = this.chunks.get(i);
      if (!kept) this.missing.add(i);
      return kept || null;
    }
    async readMissing() {
      const file = await this.handle.getFile();
      for (const i of [...this.missing]) {
        this.chunks.set(i, await this.read(file, i));
        this.missing.delete(i);
      }
    }
    async read(file, i) {
      return new Uint8Array(await file.slice(i * CHUNK, Math.min(this.size, (i + 1) * CHUNK)).arrayBuffer());
    }
  }

  // The image's bytes as a run sees them: its source's, under the parts the runs have written.
  // A copy shares its parts until it writes one of its own.
  class ImageBytes {
    constructor(source, written = new Map()) {
      this.source = source;
      this.written = written;
      this.own = new Set();
    }
    get length() { return this.source.size; }
    slice() { return new ImageBytes(this.source, new Map(this.written)); }
    chunk(i) { return this.written.get(i) || this.source.chunk(i); }
    // The bytes at `offset`, fewer at the end; null while a part of them is not read yet.
    read(offset, length) {
      const end = Math.min(this.length, offset + length);
      const bytes = new Uint8Array(Math.max(0, end - offset));
      if (!this.readable(offset, end)) return null;
      for (let at = offset; at < end;) {
        const i = Math.floor(at / CHUNK);
        const part = this.chunk(i);
        const count = Math.min(part.length - (at - i * CHUNK), end - at);
        bytes.set(part.subarray(at - i * CHUNK, at - i * CHUNK + count), at - offset);
        at += count;
      }
      return bytes;
    }
    // Whether every part of [offset, end) is read; those that are not are noted, all at once.
    readable(offset, end) {
      let all = true;
      for (let i = Math.floor(offset / CHUNK); i * CHUNK < end; i++) if (!this.chunk(i)) all = false;
      return all;
    }
    // False, with nothing written, while a part it changes is not read yet, or past the end.
    write(offset, bytes) {
      const end = offset + bytes.length;
      if (end > this.length || !this.readable(offset, end)) return false;
      for (let i = Math.floor(offset / CHUNK); i * CHUNK < end; i++) {
        if (!this.own.has(i)) {
          this.written.set(i, this.chunk(i).slice());
          this.own.add(i);
        }
        const from = Math.max(offset, i * CHUNK);
        const to = Math.min(end, (i + 1) * CHUNK);
        this.written.get(i).set(bytes.subarray(from - offset, to - offset), from - i * CHUNK);
      }
      return true;
    }
    // The places where these bytes differ from `other`'s, of the same source: [offset, bytes].
    differences(other) {
      const found = [];
      const parts = [...new Set([...this.written.keys(), ...other.written.keys()])].sort((a, b) => a - b);
      for (const i of parts) {
        const mine = this.chunk(i);
        const theirs = other.chunk(i);
        if (sameChunk(mine, theirs)) continue;
        for (let at = 0; at < mine.length;) {
          if (mine[at] === theirs[at]) { at++; continue; }
          let end = at;
          while (end < mine.length && mine[end] !== theirs[end]) end++;
          found.push([i * CHUNK + at, mine.subarray(at, end)]);
          at = end;
        }
      }
      return found;
    }
    sameAs(other) { return other instanceof ImageBytes && this.differences(other).length === 0; }
    // The whole image, for a download: only an image held in the page has it all.
    blob() {
      const parts = [];
      for (let i = 0; i * CHUNK < this.length; i++) parts.push(this.chunk(i));
      return new Blob(parts, { type: 'application/octet-stream' });
    }
  }

  // node's synchronous file calls, as the module's driver files make them under node, over the
  // folder of one run: the image (a copy of `image`, named `name`) and the files the run makes
  // beside it (the journal of a save), in the page's memory. A failure is -1 with host.errno set;
  // a read of a part of the image not yet read fails as a read error does. A settings file the
  // run is handed among `given` is read through the calls for input, as under node.
  function diskCalls(host, name, image, given = new Map()) {
    const entries = new Map([[name, { image, ino: 1 }]]);
    let inodes = 1;
    const open = new Map();
    let descriptors = 2;
    const fail = (code) => { host.errno = code; return -1; };
    const nameOf = (bytes) => new TextDecoder().decode(bytes);
    const sizeOf = (entry) => (entry.image ? entry.image.length : entry.bytes.length);
    const statusOf = (entry) => (entry ? { kind: 0, size: sizeOf(entry), devHigh: 0, devLow: 0x7e6, inoHigh: 0, inoLow: entry.ino, mode: 0o644 } : null);
    const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);
    return {
      list(folder) {
        const wanted = nameOf(folder);
        const names = [...entries.keys()].filter((n) => folderOf(n) === wanted).map((n) => n.slice(wanted.length));
        return new TextEncoder().encode(names.map((n) => n + '/').join(''));
      },
      stat(path) {
        const entry = entries.get(nameOf(path));
        if (!entry) fail('ENOENT');
        return statusOf(entry);
      },
      fstat(fd) {
        const entry = open.get(fd);
        if (!entry) fail('EBADF');
        return statusOf(entry);
      },
      present: (path) => entries.has(nameOf(path)),
      // how: 0 for reading, 1 for reading and writing, 2 a new file.
      open(path, how) {
        const file = nameOf(path);
        if (how === 2) {
          if (entries.has(file)) return fail('EEXIST');
          entries.set(file, { bytes: new Uint8Array(0), ino: ++inodes });
        } else if (!entries.has(file)) {
          return fail('ENOENT');
        }
        // A descriptor keeps its file, renamed or removed, as the system's does.
        open.set(++descriptors, entries.get(file));
        return descriptors;
      },
      readAt(fd, length, offset) {
        const entry = open.get(fd);
        if (!entry) return fail('EBADF');
        if (entry.bytes) return entry.bytes.slice(offset, offset + length);
        return entry.image.read(offset, length) || fail('EIO');
      },
      writeAt(fd, bytes, offset) {
        const entry = open.get(fd);
        if (!entry) return fail('EBADF');
        if (entry.image) return entry.image.write(offset, bytes) ? bytes.length : fail('EIO');
        if (offset + bytes.length > entry.bytes.length) {
          const grown = new Uint8Array(offset + bytes.length);
          grown.set(entry.bytes);
          entry.bytes = grown;
        }
        entry.bytes.set(bytes, offset);
        return bytes.length;
      },
      openInput(path) {
        const bytes = given.get(nameOf(path));
        if (!bytes || nameOf(path) === name) return fail('ENOENT');
        open.set(++descriptors, { bytes, ino: ++inodes, at: 0 });
        return descriptors;
      },
      // Up to `capacity` bytes from where the last read ended, none at the end; null on a failure.
      readInput(fd, capacity) {
        const entry = open.get(fd);
        if (!entry || !entry.bytes) { fail('EBADF'); return null; }
        const got = entry.bytes.subarray(entry.at, entry.at + capacity);
        entry.at += got.length;
        return got;
      },
      processId: () => 1,
      processRunning: (id) => id === 1,
      sync: (fd) => (open.has(fd) ? 0 : fail('EBADF')),
      close: (fd) => (open.delete(fd) ? 0 : fail('EBADF')),
      rename(from, to) {
        const entry = entries.get(nameOf(from));
        if (!entry) return fail('ENOENT');
        entries.delete(nameOf(from));
        entries.set(nameOf(to), entry);
        return 0;
      },
      unlink: (path) => (entries.delete(nameOf(path)) ? 0 : fail('ENOENT')),
      syncFolder: () => 0,
    };
  }

  // Writes the places where `now` differs from `before` into the image's own file, through its
  // handle: the browser writes them into a copy of the file as it is and puts that in the file's
  // place only once all are written, so the file holds either its old bytes or its new ones, and
  // what another program wrote where the runs read nothing stays. Refused when a part the runs
  // read is no longer as they read it, as a driver that changed since its load is refused.
  async function writeInPlace(before, now) {
    const source = now.source;
    const changes = now.differences(before);
    if (!changes.length) return;
    const there = await source.handle.getFile();
    let same = there.size === source.size;
    for (const i of source.chunks.keys()) {
      if (!same) break;
      same = sameChunk(await source.read(there, i), before.chunk(i));
    }
    if (!same) throw new Error('it changed on the disk since the page read it; put it in again to read it afresh');
    const mode = { mode: 'readwrite' };
    if ((await source.handle.queryPermission(mode)) !== 'granted' && (await source.handle.requestPermission(mode)) !== 'granted') {
      throw new Error('the browser was not allowed to write to it');
    }
    const writable = await source.handle.createWritable({ keepExistingData: true });
    try {
      for (const [position, data] of changes) await writable.write({ type: 'write', position, data });
      await writable.close();
    } catch (e) {
      await writable.abort().catch(() => {});
      throw e;
    }
  }

  // Whether `file` is a disk image, as `module`, one that reads them, tells by its size and its
  // first and last 512 bytes (`head` holds its first bytes).
  async function isDiskImage(module, file, head) {
    const last = file.size > head.length ? new Uint8Array(await file.slice(-512).arrayBuffer()) : head.subarray(Math.max(0, head.length - 512));
    const at = module._malloc(1024);
    module.HEAPU8.fill(0, at, at + 1024);
    module.HEAPU8.set(head.subarray(0, 512), at);
    module.HEAPU8.set(last, at + 512);
    const image = module._kormix_disk_image(at, at + 512, file.size) === 1;
    module._free(at);
    return image;
  }

  // A run (`once(options, image)`) on `image` ([name, bytes]); one that asked for a part of an
  // image edited in place not read yet is made again once it is, unless it has asked a person
  // something meanwhile (the dialogue on the page's screen).
  async function runOn(image, options, once) {
    const source = image[1].source;
    let asked = false;
    const input = options.input;
    const given = options.page && input ? { ...options, input: (...a) => { asked = true; return input(...a); } } : options;
    for (;;) {
      const result = await once(given, image);
      if (!source.missing || !source.missing.size || asked) return result;
      try {
        await source.readMissing();
      } catch (e) {
        return { status: 1, out: '', err: 'kormix-install: ' + image[0] + ' cannot be read: ' + e.message + '\n', written: new Map() };
      }
    }
  }

  // The drivers --find lists: its kind, size and DOS path, and the partition of a volume DOS
  // gives no letter.
  function driversIn(listing) {
    const drivers = [];
    for (const line of listing.split('\n')) {
      const m = /^(current|older)\s+(\d+)\s+(.*?)(?:\s+\(--partition (\d+)\))?$/.exec(line);
      if (m) drivers.push({ kind: m[1], size: Number(m[2]), path: m[3], partition: m[4] || null });
    }
    return drivers;
  }

  window.kormixImages = {
    held: (bytes) => new ImageBytes(new HeldBytes(bytes)),
    inPlace: (handle, size) => new ImageBytes(new FileBytes(handle, size)),
    isImage: (bytes) => bytes instanceof ImageBytes,
    isDiskImage,
    runOn,
    diskCalls,
    writeInPlace,
    driversIn,
  };
})();

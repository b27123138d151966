'use strict';
// A driver inside a disk image, through the node stand-ins, against the native programs on a
// copy of the same image: the same status, output and image bytes afterwards, and the same files
// beside it. The image is a floppy Debian's tools make, the driver in two pieces, so that the
// save goes through its journal; and a qcow2 image, which the web build refuses with the command
// that converts it.
//   node node_image_test.cjs WEB_BUILD_DIR NATIVE_BUILD_DIR
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const test = require('node:test');
const assert = require('node:assert');

const [web, native] = process.argv.slice(2).map((p) => path.resolve(p));
const env = { ...process.env, MTOOLS_SKIP_CHECK: '1', PATH: `${process.env.PATH}:/usr/sbin:/sbin` };

function tool(name, args, cwd) {
  const done = spawnSync(name, args, { cwd, env, timeout: 60000 });
  if (done.status !== 0) {
    throw new Error(`${name} ${args.join(' ')}: ${done.stderr}`);
  }
  return done.stdout;
}

function installed(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { env }).status === 0;
}

function run(program, args, cwd) {
  const done = spawnSync(program[0], [...program.slice(1), ...args], {
    cwd, env, input: '', timeout: 60000,
  });
  return { status: done.status, out: String(done.stdout), err: String(done.stderr) };
}

function listing(folder) {
  return fs.readdirSync(folder).sort().map((name) => [name, fs.readFileSync(path.join(folder, name)).toString('hex')]);
}

const tools = ['mkfs.fat', 'mcopy', 'mdel', 'qemu-img'];
const missing = tools.filter((name) => !installed(name));

test('a driver inside a disk image, as the native programs edit it', { skip: missing.length ? `${missing[0]} is not installed` : false }, () => {
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'kormix-node-image-'));
  try {
    tool(path.join(native, 'make-sample-driver'), ['KXDRV.COM'], made);
    tool('mkfs.fat', ['-C', '-F', '12', 'floppy.img', '1440'], made);
    fs.writeFileSync(path.join(made, 'gap.bin'), Buffer.alloc(3072));
    tool('mcopy', ['-i', 'floppy.img', 'gap.bin', '::GAP.BIN'], made);
    tool('mcopy', ['-i', 'floppy.img', 'KXDRV.COM', '::KEEP.BIN'], made);
    tool('mdel', ['-i', 'floppy.img', '::GAP.BIN'], made);
    tool('mcopy', ['-i', 'floppy.img', 'KXDRV.COM', '::KXDRV.COM'], made);
    const image = fs.readFileSync(path.join(made, 'floppy.img'));
    const programs = {
      'kormix-install': [[path.join(native, 'kormix-install')], ['node', path.join(web, 'kormix-install.cjs')]],
      'kormix-install-sim': [[path.join(native, 'tools/sim/kormix-install-sim')], ['node', path.join(web, 'kormix-install-sim.cjs')]],
    };
    const cases = [
      ['kormix-install', ['--find', 'floppy.img']],
      ['kormix-install', ['--image', 'floppy.img', '--show', '--json', '\\kxdrv.com']],
      ['kormix-install', ['--image', 'floppy.img', '--set', 'vector=61', '--set', 'palette.3=2', 'A:\\KXDRV']],
      ['kormix-install', ['--image', 'floppy.img', '--backup', '--set', 'vector=62', 'KXDRV.COM']],
      ['kormix-install', ['--image', 'floppy.img', '--show', 'NOSUCH.COM']],
      ['kormix-install-sim', ['--image', 'floppy.img', '--set', 'prompt-lines=5', 'KXDRV.COM']],
    ];
    for (const [name, args] of cases) {
      const results = programs[name].map((program, i) => {
        const folder = path.join(made, `${i}`);
        fs.rmSync(folder, { recursive: true, force: true });
        fs.mkdirSync(folder);
        fs.writeFileSync(path.join(folder, 'floppy.img'), image);
        return { ...run(program, args, folder), files: listing(folder) };
      });
      const [own, node] = results;
      assert.deepStrictEqual(node, own, `${name} ${args.join(' ')}`);
      // A run that saves changes the image: the runs agree on something done.
      const after = new Map(node.files).get('floppy.img');
      assert.strictEqual(after !== image.toString('hex'), args.includes('--set') && node.status === 0);
    }
    // qcow2 is read through libnbd, which the web build has not.
    tool('qemu-img', ['convert', '-f', 'raw', '-O', 'qcow2', 'floppy.img', 'floppy.qcow2'], made);
    const refused = run(programs['kormix-install'][1], ['--image', 'floppy.qcow2', '--show', 'KXDRV.COM'], made);
    assert.strictEqual(refused.status, 1);
    assert.match(refused.err, /floppy\.qcow2 is qcow2, .*qemu-img convert -f qcow2 -O raw floppy\.qcow2 floppy\.qcow2\.img/);
  } finally {
    fs.rmSync(made, { recursive: true, force: true });
  }
});

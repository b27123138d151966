#!/usr/bin/env bash
# CI, web part: the browser edition built with Debian's emscripten, and its tests: the model
# comparison and the golden runs through the node stand-ins, and the page in headless Chromium,
# each download compared with the native programs (built first by the default preset).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v em++ >/dev/null 2>&1 || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
[ -x /usr/lib/chromium/chromium ] || need+=(chromium)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
command -v python3 >/dev/null 2>&1 || need+=(python3)
# groff with its HTML device, for the manuals the page links to.
[ -f /usr/share/groff/current/font/devhtml/DESC ] || need+=(groff)
# The disk images the page and the stand-ins are tested on (mkfs.fat, mtools, sfdisk, qemu-img).
command -v mcopy >/dev/null 2>&1 || need+=(mtools)
[ -x /usr/sbin/mkfs.fat ] || [ -x /sbin/mkfs.fat ] || need+=(dosfstools)
[ -x /usr/sbin/sfdisk ] || [ -x /sbin/sfdisk ] || need+=(fdisk)
command -v qemu-img >/dev/null 2>&1 || need+=(qemu-utils)
if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${need[@]}"
fi
# The browser driver and the accessibility checker, as package-lock.json pins them.
[ -d tests/web/node_modules/playwright-core ] && [ -d tests/web/node_modules/axe-core ] ||
    npm ci --prefix tests/web --no-audit --no-fund

# The native programs the downloads are compared with.
cmake --preset default && cmake --build --preset default -j 4

# Debian's em++ needs acorn from Debian's node modules, whatever node is first on the path.
export NODE_PATH=/usr/share/nodejs
cmake --preset web && cmake --build --preset web -j 4 && ctest --preset web

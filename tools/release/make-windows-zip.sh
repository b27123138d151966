#!/usr/bin/env bash
# The Windows part of the release alone: dist/kormix-install-<version>-windows-x86_64.zip and its
# checksum, made as tools/release/make-release.sh makes it (MinGW-w64, groff and zip needed).
set -euo pipefail
exec "$(dirname "$0")/make-release.sh" windows

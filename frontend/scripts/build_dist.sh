#!/usr/bin/env bash
# Builds the app into frontend/dist for the program's asset tables. Several build directories may
# run this at once, so builds take turns on a lock and each lands in dist by a rename: a reader
# that takes the same lock (flock frontend/node_modules/.dist.lock) never sees half a build.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -d node_modules ]; then
  echo "frontend: node_modules is missing; run scripts/install-deps first" >&2
  exit 1
fi

exec 9>node_modules/.dist.lock
flock 9
rm -rf dist.next dist.old
npx --no-install tsc --noEmit
npx --no-install vite build --outDir dist.next --logLevel warn
[ -d dist ] && mv dist dist.old
mv dist.next dist
rm -rf dist.old

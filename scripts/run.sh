#!/usr/bin/env bash
# Installs what is missing, builds Quillet in Release and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target quillet
exec "$root/build/release/src/shell/app/quillet" "$@"

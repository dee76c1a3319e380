#!/usr/bin/env bash
# The program starts without the mail libraries: GMime and libcurl come only with the mail module, which exports
# the entry point the program looks up.
set -euo pipefail
program=$1
module=$2
if ldd "$program" | grep -E 'lib(gmime|curl)'; then
    echo "the program loads the mail libraries at start-up"
    exit 1
fi
for lib in libgmime libcurl; do
    ldd "$module" | grep -q "$lib" || { echo "the mail module does not bring $lib"; exit 1; }
done
nm -D --defined-only "$module" | grep -qw quelvora_correo_envia_v1 || { echo "the mail module lacks its entry point"; exit 1; }

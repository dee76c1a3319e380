#!/usr/bin/env bash
# The program starts without the mail libraries: GMime and libcurl come only with the mail module, which exports
# the entry point the program looks up.
set -euo pipefail
program=$1
module=$2
# Read whole before matching: grep -q stopping early would break the pipe under pipefail.
program_libs=$(ldd "$program")
module_libs=$(ldd "$module")
symbols=$(nm -D --defined-only "$module")
if grep -E 'lib(gmime|curl)' <<<"$program_libs"; then
    echo "the program loads the mail libraries at start-up"
    exit 1
fi
for lib in libgmime libcurl; do
    grep -q "$lib" <<<"$module_libs" || { echo "the mail module does not bring $lib"; exit 1; }
done
grep -qw quelvora_correo_envia_v1 <<<"$symbols" || { echo "the mail module lacks its entry point"; exit 1; }

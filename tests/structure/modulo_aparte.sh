#!/usr/bin/env bash
# A module's libraries stay out of the program's start-up: the program does not load them, the module brings them
# and exports the entry point the program looks up.
#   modulo_aparte.sh PROGRAM MODULE ENTRY LIBRARY...   (LIBRARY: the start of a library file name, as libcurl)
set -euo pipefail
program=$1
module=$2
entry=$3
shift 3
# Read whole before matching: grep -q stopping early would break the pipe under pipefail.
program_libs=$(ldd "$program")
module_libs=$(ldd "$module")
symbols=$(nm -D --defined-only "$module")
for lib in "$@"; do
    if grep -F "$lib" <<<"$program_libs"; then
        echo "the program loads $lib at start-up"
        exit 1
    fi
    grep -qF "$lib" <<<"$module_libs" || { echo "the module $module does not bring $lib"; exit 1; }
done
grep -qw "$entry" <<<"$symbols" || { echo "the module $module lacks its entry point $entry"; exit 1; }

#!/usr/bin/env bash
# The program linking only the core runs, and loads no window library.
set -euo pipefail
program=$1
if ldd "$program" | grep -E 'libQt6(Widgets|PrintSupport)'; then
    echo "the core libraries bring window libraries with them"
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$program"

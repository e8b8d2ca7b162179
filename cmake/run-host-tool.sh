#!/usr/bin/env bash
# Emulator of a cross build's build-time tools: runs the host build of the tool that
# the build asks for.
#
#   run-host-tool.sh HOST_TOOLS_DIR PATH/TO/Tool.exe [ARGUMENTS...]
#
# runs HOST_TOOLS_DIR/Tool with the ARGUMENTS.
set -euo pipefail
host_dir=$1
tool=$(basename "$2" .exe)
shift 2
exec "$host_dir/$tool" "$@"

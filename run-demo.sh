#!/usr/bin/env bash
# Installs what the suite needs, builds it and runs the demo steps in demo/
# in order, each against the freshly built programs.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

kiv_install_packages
kiv_build_normal
export KIV_BUILD=$PWD/build/normal
export KIV_BIN=$KIV_BUILD/bin
for step in demo/[0-9]*.sh; do
  [ -e "$step" ] || continue
  echo
  echo "=== $(basename "$step" .sh)"
  bash "$step"
done

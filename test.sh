#!/usr/bin/env bash
# Installs what is missing, builds incrementally and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
suite_install_packages
suite_build
cd "$SUITE_BUILD_DIR"
exec ctest --output-on-failure --parallel "$(nproc)" "$@"

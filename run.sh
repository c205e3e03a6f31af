#!/usr/bin/env bash
# Installs what is missing and builds everything incrementally.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
suite_install_packages
suite_build
echo "Built into $SUITE_BUILD_DIR"

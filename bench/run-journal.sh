#!/usr/bin/env bash
# Till journal writes (synced) on the disk of the home folder. Called by bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build/default/bench/bench_journal

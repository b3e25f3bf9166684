#!/usr/bin/env bash
# Controller events raised on a simulated controller at random moments while
# a waiter sits in QRCIOC_GETEVENTWAIT, monitor interval 1 s: raise-to-reply
# latency beside the measured interval, and the delivery part (health-status
# command to reply) beside a bare loopback round trip. The program starts
# kivdrvd on a free loopback port with a scenario in a temp folder and stops
# it by its pid.
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
"$build/bin/event_latency_bench" 16

# What the clients' event demo steps share (sourced after
# scripts/loopback-services.sh; not a step of its own): a private folder
# that the exit cleans up with the forwarder, kivdrvd on the default
# simulated host, the launched alert program and the printing of a result.

# kiv_events_demo_begin <name>: the private folder tmp (local times in UTC,
# the runtime folder in it), pids and the exit's clean-up.
kiv_events_demo_begin() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  forwarder_group=
  trap kiv_stop_forwarder_pids_remove_tmp EXIT
  export TZ=UTC XDG_RUNTIME_DIR=$tmp
}

# kiv_events_demo_kivdrvd <bin> <scenario>: kivdrvd on the simulated host
# with its state and control socket in tmp; sets ipc to its port and adds
# its pid to pids.
kiv_events_demo_kivdrvd() {
  local drv_pid
  export KIV_SIMULATION=$2 KIV_SIM_STATE=$tmp/sim.state KIV_SIM_CONTROL=$tmp/sim.sock
  ipc=$(kiv_free_port)
  drv_pid=$(kiv_start_kivdrvd "$1" "$tmp" "$ipc") || { echo "kivdrvd did not start"; return 1; }
  pids+=("$drv_pid")
}

# kiv_events_demo_alert_program: tmp/alert.sh, which appends the count
# and each of its arguments in brackets to $ALERTS (tmp/alerts.txt).
kiv_events_demo_alert_program() {
  cat >"$tmp/alert.sh" <<'SCRIPT'
#!/bin/sh
printf 'alert program got %d arguments:' "$#" >> "$ALERTS"
for a in "$@"; do printf ' [%s]' "$a" >> "$ALERTS"; done
echo >> "$ALERTS"
SCRIPT
  chmod 755 "$tmp/alert.sh"
  export ALERTS=$tmp/alerts.txt
}

# kiv_events_demo_show <title> <file> <text when empty>: the file's lines
# indented under the title.
kiv_events_demo_show() {
  echo "$1"
  if [ -s "$2" ]; then sed -e 's/^/  /' "$2"; else echo "  $3"; fi
}

# The fixture of the tests that play the show live (source it after setting
# $here to the tests' folder): a work folder ($work), tools/setup.sh,
# check "description" command... counting failures in $fails, and a
# PulseAudio server of the test's own: user mode, no default modules, a null
# sink named quill (recorded from quill.monitor) and a native-protocol socket
# in $work, so nothing of the machine's is used (PulseAudio refuses nothing
# as root in user mode; it only warns). Whatever happens, on exit the show
# ($show_pid), the recorder ($rec_pid), the server and the X server are
# stopped and $work removed.
#   start_pulse   starts the server (again, on the same socket) and waits
#                 until it answers; sets pulse_pid; exits the test if it
#                 never does.
work=$(mktemp -d)
pulse_pid= rec_pid= show_pid=
source "$here/../tools/setup.sh"
set +e # setup.sh turns it on; statuses are checked one by one
QUILL_XVFB_PID=
cleanup() {
    for p in $show_pid $rec_pid $pulse_pid $QUILL_XVFB_PID; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

export HOME=$work XDG_RUNTIME_DIR=$work PULSE_SERVER=unix:$work/pulse.sock
start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-null-sink sink_name=quill rate=44100" \
        -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >>"$work/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { cat "$work/pulse.log"; echo "FAIL - PulseAudio did not start"; exit 1; }
}

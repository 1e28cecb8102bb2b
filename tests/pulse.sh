# A PulseAudio server of the test's own, for the tests that play the show
# live (source this file): user mode, no default modules, a null sink named
# quill (recorded from quill.monitor) and a native-protocol socket in the
# test's folder $work, so nothing of the machine's is used. PulseAudio
# refuses nothing as root in user mode; it only warns.
#   start_pulse   starts it (again, on the same socket) and waits until it
#                 answers; sets pulse_pid; exits the test if it never does.
export HOME=$work XDG_RUNTIME_DIR=$work PULSE_SERVER=unix:$work/pulse.sock
start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-null-sink sink_name=quill rate=44100" \
        -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >>"$work/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { cat "$work/pulse.log"; echo "FAIL - PulseAudio did not start"; exit 1; }
}

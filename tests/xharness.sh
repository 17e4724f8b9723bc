# shellcheck shell=bash
# What the tests that run the real editor under X share: a private Xvfb (and a
# window manager if asked for), time limits on every wait and every X client,
# the editor started in $work and its window awaited, its end and its files
# checked, and a cleanup that leaves none of its processes or files behind.
#
# Usage, from a script run with set -euo pipefail:
#   . xharness.sh NAME        say and fail are ready, prefixed with NAME
#   start_harness TOOL...     once the arguments are checked: the tools the
#                             script needs besides Xvfb, xdotool and timeout;
#                             makes $tmp and the cleanup trap
# The script sets $work, the directory the editor runs in. $case, when set,
# names the case under way in failure messages.

harness=$1
case=
tmp=
work=
xpid=
wmpid=
epid=
win=

say() { echo "$harness: $*"; }
fail() {
    echo "$harness: FAIL: ${case:+$case: }$*" >&2
    exit 1
}

# The absolute path of executable $1: the editor runs in a directory of its
# own, so a relative path would not reach it. Fails if $1 is not one.
executable() {
    { [ -f "$1" ] && [ -x "$1" ]; } || fail "$1 is not an executable"
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

start_harness() {
    local tool
    for tool in Xvfb xdotool timeout "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    # The clock below needs bash 5.
    [ -n "${EPOCHREALTIME:-}" ] || fail "bash ${BASH_VERSION} has no EPOCHREALTIME"
    tmp=$(mktemp -d "/tmp/spritedit_$harness.XXXXXX")
    trap cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

cleanup() {
    local status=$?
    set +e
    # KILL, not TERM: a TERM would make a leftover editor save into $work.
    stop_process epid KILL
    stop_process wmpid
    stop_process xpid
    rm -rf "$tmp"
    exit "$status"
}

# --- time limits ----------------------------------------------------------------

# Milliseconds since the epoch, without starting a process.
now_ms() {
    local micro=${EPOCHREALTIME/[.,]/}
    echo $((micro / 1000))
}
deadline() { echo $(($(now_ms) + $1 * 1000)); }
before() { (($(now_ms) < $1)); }

# Every call to an X client goes through this: a wedged server must fail the
# test, not hang it.
bounded() { timeout -k 2 10 "$@"; }

editor_died() {
    local status=0
    wait "$epid" || status=$?
    epid=
    fail "$1: editor exited early with status $status; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

# Runs a command until it succeeds; false if it has not within the seconds
# given. While the editor should be running its death fails at once.
# Usage: wait_for description seconds command...
wait_for() {
    local desc=$1 limit
    limit=$(deadline "$2")
    shift 2
    until "$@"; do
        [ -z "$epid" ] || kill -0 "$epid" 2>/dev/null || editor_died "$desc"
        before "$limit" || return 1
        sleep 0.02
    done
}

not_running() { ! kill -0 "$1" 2>/dev/null; }

# Ends the background process whose pid the named variable holds, if any, with
# the signal given (TERM if none), and empties the variable.
# Usage: stop_process variable [signal]
stop_process() {
    local -n process=$1
    [ -n "$process" ] || return 0
    kill "-${2:-TERM}" "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
    process=
}

# Waits until a server just started in the background is ready, as the
# command given tells; fails if it exits or is not ready within 10 s.
# Usage: await_server name pid log command...
await_server() {
    wait_for "starting $1" 10 server_ready "$@" ||
        fail "$1 did not start within 10 s: $(tr '\n' ' ' <"$3")"
}
server_ready() {
    kill -0 "$2" 2>/dev/null || fail "$1 exited: $(tr '\n' ' ' <"$3")"
    "${@:4}"
}

# --- X server and window manager --------------------------------------------------

# Starts an Xvfb with a screen of the given size, after stopping the one
# before if any. The server picks a free display number itself and writes it
# once it accepts connections, so parallel runs cannot take each other's;
# -noreset keeps what was set on it (a keyboard layout) while no client is
# connected.
start_xvfb() {
    stop_process xpid
    # Emptied here, not by the background job: until that runs, the number of
    # the server before would be read.
    : >"$tmp/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xpid=$!
    await_server Xvfb "$xpid" "$tmp/xvfb.log" display_written
    DISPLAY=:$(<"$tmp/display")
    export DISPLAY
}
display_written() {
    local number
    # read fails until the whole line is there.
    read -r number <"$tmp/display" && [[ $number =~ ^[0-9]+$ ]]
}

# Fullscreen is the window manager's business on X11: with none, SDL's request
# goes unanswered. Openbox with an empty configuration (no key bindings that
# could swallow the editor's keys) and a home of its own in $tmp.
start_wm() {
    mkdir -p "$tmp/wmhome"
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$tmp/wmhome/rc.xml"
    HOME=$tmp/wmhome XDG_CONFIG_HOME=$tmp/wmhome XDG_CACHE_HOME=$tmp/wmhome \
        openbox --sm-disable --config-file "$tmp/wmhome/rc.xml" \
        --startup "touch $tmp/wmhome/started" >"$tmp/wm.log" 2>&1 &
    wmpid=$!
    await_server openbox "$wmpid" "$tmp/wm.log" test -e "$tmp/wmhome/started"
}

# --- the editor -------------------------------------------------------------------

# Runs the command given (the editor, or what starts it) in $work in the
# background, its output in $tmp/editor.out and $tmp/editor.err; $epid is it.
run_editor() {
    (cd "$work" && exec "$@" >"$tmp/editor.out" 2>"$tmp/editor.err") &
    epid=$!
    win=
}

# As run_editor, then waits until the editor's window is mapped and has the
# keyboard focus; $win is the window.
start_editor() {
    run_editor "$@"
    wait_for "waiting for the window" 15 find_window ||
        fail "no window of the editor appeared within 15 s"
    # Keys typed before the window has the focus would go nowhere.
    wait_for "waiting for the focus" 10 has_focus ||
        fail "the editor window did not get the keyboard focus within 10 s"
}
find_window() {
    win=$(bounded xdotool search --onlyvisible --pid "$epid" 2>/dev/null | head -n 1) || win=
    [ -n "$win" ]
}
has_focus() { [ "$(bounded xdotool getwindowfocus 2>/dev/null || true)" = "$win" ]; }

# Types at whatever has the focus (XTEST: synthetic events sent to a window
# are ignored by many programs), faster than xdotool's 12 ms a key.
keys() { bounded xdotool key --delay 2 "$@"; }

# Waits for the editor to end by itself and fails unless its status is the
# one given (0 if none).
# Usage: expect_exit description [status]
expect_exit() {
    local want=${2:-0} status=0 pid=$epid
    # Not while the editor runs: here its end is what is awaited.
    epid=
    wait_for "$1" 10 not_running "$pid" || {
        epid=$pid
        fail "$1: editor still running after 10 s"
    }
    wait "$pid" || status=$?
    [ "$status" -eq "$want" ] ||
        fail "$1: exit status $status, want $want; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

expect_stderr() {
    local got
    got=$(cat "$tmp/editor.err")
    [ "$got" = "$1" ] || fail "stderr is \"$got\", want \"$1\""
}

# The value of a text property of window $1 as xprop prints it, quotes and
# all. Titles are UTF-8, which xprop prints as such only in a UTF-8 locale.
property() { LC_ALL=C.UTF-8 bounded xprop -id "$1" "$2" | sed -n 's/^[^=]* = //p'; }

# --- OBJECTS.DAT ------------------------------------------------------------------

# Writes the file 16 empty objects make, with the given bytes changed (a later
# change of the same byte wins).
# Usage: expected_file path "offset=hex ..."
expected_file() {
    local bytes=() i patch
    for ((i = 0; i < 2144; i++)); do bytes[i]=00; done
    for ((i = 0; i < 16; i++)); do
        bytes[134 * i]=0f
        bytes[134 * i + 2]=0f
    done
    for patch in $2; do bytes[${patch%=*}]=${patch#*=}; done
    printf '%b' "$(printf '\\x%s' "${bytes[@]}")" >"$1"
}

# Fails unless file GOT starts with the bytes of file WANT, naming the first
# byte that differs.
# Usage: expect_bytes description got want
expect_bytes() {
    local desc=$1 got=$2 want=$3 size off
    [ -f "$got" ] || fail "$desc: no $(basename "$got")"
    size=$(wc -c <"$want")
    cmp -s -n "$size" "$want" "$got" && return 0
    off=$( (cmp -n "$size" "$want" "$got" 2>&1 || true) | sed -n 's/.*differ: [a-z]* \([0-9]*\),.*/\1/p')
    [ -n "$off" ] || fail "$desc: $(basename "$got") is $(wc -c <"$got") bytes, shorter than the $size expected"
    off=$((off - 1))
    fail "$desc: $(basename "$got") byte $off is 0x$(od -An -tx1 -j "$off" -N 1 "$got" | tr -d ' ')," \
        "want 0x$(od -An -tx1 -j "$off" -N 1 "$want" | tr -d ' ')"
}

# Fails unless file GOT holds exactly the bytes of file WANT.
# Usage: expect_file description got want
expect_file() {
    local desc=$1 got=$2 want=$3 size
    [ -f "$got" ] || fail "$desc: no $(basename "$got")"
    size=$(wc -c <"$got")
    [ "$size" -eq "$(wc -c <"$want")" ] || fail "$desc: $(basename "$got") is $size bytes, want $(wc -c <"$want")"
    expect_bytes "$desc" "$got" "$want"
}

# Fails unless $work/OBJECTS.DAT is 16 empty objects with the given bytes
# changed, as expected_file writes them.
# Usage: expect_saved description "offset=hex ..."
expect_saved() {
    expected_file "$tmp/saved.dat" "$2"
    expect_file "$1" "$work/OBJECTS.DAT" "$tmp/saved.dat"
}

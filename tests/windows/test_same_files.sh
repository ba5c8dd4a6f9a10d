#!/bin/bash
# The Windows program (under wine) and the Linux one, run through the same
# commands on the simulated pager, each in a folder of its own: every status,
# every line on stdout and stderr and every file they leave (the memory file,
# images in each format, profiles, a trace, the backups, a log) is the same,
# the backups' folder named apart. A configured password word is read from
# each system's configuration folder; on Windows, with no XDG_*_HOME set,
# that is %APPDATA%\pagerprog and the backups go to %LOCALAPPDATA%\pagerprog
# (in the wine prefix, which the test leaves as it found it).
#   test_same_files.sh WINDOWS_PROGRAM LINUX_PROGRAM
set -u
WIN=${1:?usage: test_same_files.sh WINDOWS_PROGRAM LINUX_PROGRAM}
LIN=${2:?usage: test_same_files.sh WINDOWS_PROGRAM LINUX_PROGRAM}
[ -x "$LIN" ] || { echo "SKIP: no Linux program at $LIN"; exit 77; }
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-same.XXXXXX")
trap 'rm -rf "$D"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run SIDE NAME ARGS...: the program of SIDE in its folder, no terminal, its
# status, stdout and stderr kept as NAME.rc, NAME.out, NAME.err.
run() {
    local side=$1 name=$2 bin
    shift 2
    [ "$side" = linux ] && bin=$LIN || bin=$WIN
    (cd "$D/$side" && env -u PAGERPROG_PASSWORD HOME="$D/$side/home" XDG_STATE_HOME="$D/$side/state" \
        XDG_CONFIG_HOME="$D/$side/config" "$bin" "$@" </dev/null >"$D/$side/$name.out" \
        2>"$D/$side/$name.err"
    echo $? >"$D/$side/$name.rc")
}

# The commands of one side, in order; both sides run at once (each command
# with the pager waits its 2 s of power-up).
side() {
    local side=$1
    run "$side" read-blank read --simulate=mem.bin -o blank.bin
    run "$side" program program site.profile --simulate=mem.bin --force --log=run.csv
    run "$side" read read --simulate=mem.bin -o read.bin
    run "$side" read-hex read --simulate=mem.bin -o read.hex --quiet --json
    run "$side" read-srec-be read --simulate=mem.bin -o read.s19 --byte-order=be --trace=read.vcd
    run "$side" show show read.bin
    run "$side" program-other program other.profile --simulate=mem.bin --log=run.csv
    run "$side" diff-files diff read.bin read.hex
    run "$side" diff-pager diff read.bin --simulate=mem.bin --quiet
    run "$side" write write read.s19 --simulate=mem.bin
    run "$side" verify verify site.profile --simulate=mem.bin
    run "$side" dump dump read.hex
    run "$side" unicode read --simulate=mem.bin -o été-Ж-─.bin --quiet
    run "$side" refused-dir read --simulate=mem.bin -o no/such/folder.bin
    # The native run starts on a pager with settings (a blank one keeps no
    # backup): the memory as the commands above left it.
    cp "$D/$side/mem.bin" "$D/$side/native.bin"
    if [ "$side" = linux ]; then
        run linux native program site.profile --simulate=native.bin --force --quiet --no-backup
    else
        # Windows' own folders: no XDG_*_HOME.
        (cd "$D/windows" && env -u XDG_STATE_HOME -u XDG_CONFIG_HOME -u PAGERPROG_PASSWORD "$WIN" \
            program site.profile --simulate=native.bin --force --quiet </dev/null \
            >"$D/windows/native.out" 2>"$D/windows/native.err"
        echo $? >"$D/windows/native.rc")
    fi
}
steps=(read-blank program read read-hex read-srec-be show program-other diff-files diff-pager write
    verify dump unicode refused-dir)

for side in linux windows; do
    mkdir -p "$D/$side/home" "$D/$side/config/pagerprog"
    printf 'password = 0x2468\n' >"$D/$side/config/pagerprog/pagerprog.conf"
    printf 'address_a = 1234567\nlanguage = Spanish\nlockout = 30 Seconds\ngreeting = SITE 7\n' \
        >"$D/$side/site.profile"
    printf 'address_b = 8\nlanguage = English\n' >"$D/$side/other.profile"
done

# The wine prefix's application data folders, for the native case.
roaming=$(echo "${WINEPREFIX:?the Windows program runs in a wine prefix}"/drive_c/users/*/AppData/Roaming)
local_data=${roaming%/Roaming}/Local
[ -d "$roaming" ] || fail "no AppData folder in $WINEPREFIX"
[ ! -e "$roaming/pagerprog" ] && [ ! -e "$local_data/pagerprog" ] ||
    fail "the wine prefix holds pagerprog's folders already"
trap 'rm -rf "$D" "$roaming/pagerprog" "$local_data/pagerprog"' EXIT
mkdir -p "$roaming/pagerprog"
cp "$D/windows/config/pagerprog/pagerprog.conf" "$roaming/pagerprog/"

side linux &
side windows
wait

# The lines name the backups in each system's own way.
norm() {
    sed -e "s|$D/$1/state/pagerprog/backups/|BACKUPS/|g" \
        -e "s|Z:${D//\//\\\\}\\\\$1\\\\state\\\\pagerprog\\\\backups\\\\|BACKUPS/|g" \
        -e 's|BACKUPS/[0-9]\{8\}-[0-9]\{6\}Z|BACKUPS/STAMP|g' \
        -e 's|^[0-9-]*T[0-9:]*Z,|TIME,|' "$2"
}
for s in "${steps[@]}"; do
    for k in rc out err; do
        [ "$(norm linux "$D/linux/$s.$k")" = "$(norm windows "$D/windows/$s.$k")" ] ||
            fail "$s: $k differs: Linux '$(cat "$D/linux/$s.$k")', Windows '$(cat "$D/windows/$s.$k")'"
    done
done

# The native run keeps its backup apart; its status and memory are the same.
[ "$(cat "$D/linux/native.rc")" = "$(cat "$D/windows/native.rc")" ] ||
    fail "native: status $(cat "$D/windows/native.rc"): $(cat "$D/windows/native.err")"

# Every file either left, byte for byte; the backups by what they hold.
files=(mem.bin blank.bin read.bin read.hex read.s19 read.vcd été-Ж-─.bin native.bin)
for f in "${files[@]}"; do
    [ -f "$D/linux/$f" ] || fail "Linux left no $f"
    cmp -s "$D/linux/$f" "$D/windows/$f" || fail "$f differs between Linux and Windows"
done
[ "$(norm linux "$D/linux/run.csv")" = "$(norm windows "$D/windows/run.csv")" ] ||
    fail "the logs differ: $(cat "$D/linux/run.csv") / $(cat "$D/windows/run.csv")"
held() { (cd "$D/$1/state/pagerprog/backups" && sha256sum -- * | cut -d' ' -f1 | sort); }
[ -n "$(held linux)" ] || fail "Linux kept no backup"
[ "$(held linux)" = "$(held windows)" ] || fail "the backups differ"
# The password word is the configured one (the file read on both sides; a
# pager written without it holds another word 16), and the native run kept
# its backup in %LOCALAPPDATA%.
rm -rf "$D/linux/config"
cp "$D/linux/mem.bin" "$D/linux/unconfigured.bin"
run linux unconfigured program site.profile --simulate=unconfigured.bin --force --quiet --no-backup
cmp -s "$D/linux/unconfigured.bin" "$D/linux/native.bin" &&
    fail "the configured password word left no mark in the pager"
[ -n "$(ls "$local_data/pagerprog/backups" 2>/dev/null)" ] ||
    fail "no backup in %LOCALAPPDATA%\\pagerprog\\backups"
echo "same results and files on Linux and Windows: ${#steps[@]} commands, ${#files[@]} files"

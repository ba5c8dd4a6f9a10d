#!/usr/bin/env bash
# F1 and F4 in a real terminal: set a few fields, write a simulated pager kept
# in a memory file, check the file word by word against an image worked out
# here from those settings, then start again on the same file and read it back.
set -euo pipefail
BIN=${1:?usage: test_write_read.sh PATH_TO_PAGERPROG}

tmp=$(mktemp -d)
sock=pagerprog-wr-$$
session=wr
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
FILE=$tmp/pager.bin
PASSWORD=0x1234

t() { tmux -L "$sock" "$@"; }
screen_text() { t capture-pane -p -N -t "$session"; }
fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    screen_text >&2 || true
    exit 1
}

# Polls the screen until `text` shows (in row `row` from column `col` when
# given), or fails after a timeout.
wait_for() {
    local text=$1 row=${2:-} col=${3:-1} timeout=${4:-15}
    local deadline=$((SECONDS + timeout))
    while ((SECONDS < deadline)); do
        local s
        s=$(screen_text 2>/dev/null || true)
        if [[ -z $row ]]; then
            [[ $s == *"$text"* ]] && return 0
        else
            local line
            line=$(sed -n "${row}p" <<<"$s")
            [[ ${line:col-1:${#text}} == "$text" ]] && return 0
        fi
        sleep 0.1
    done
    fail "waited for '$text'${row:+ at row $row column $col}"
}

row_of() { screen_text | sed -n "${1}p"; }

start() {
    t new-session -d -s "$session" -x 80 -y 25 \
        "env TERM=tmux-256color PAGERPROG_PASSWORD=$PASSWORD XDG_CONFIG_HOME=$tmp/config \
         $BIN --simulate=$FILE; echo \"EXITED \$?\"; sleep 60"
    wait_for "Address Identify"
}

stop() {
    t send-keys -t "$session" Escape
    wait_for "EXITED 0"
    t kill-session -t "$session"
}

# After the key that acknowledges a closing message, row 20 empties again.
wait_status_clear() {
    local deadline=$((SECONDS + 5))
    until [[ -z $(row_of 20 | tr -d ' ') ]]; do
        ((SECONDS < deadline)) || fail "status line not cleared after the key"
        sleep 0.1
    done
}

# --- first run: a new pager, blank memory file -----------------------------
start
[[ -f $FILE && $(stat -c %s "$FILE") == 512 ]] || fail "memory file not created with 512 bytes"

t send-keys -t "$session" -l 1234567 # address A; the seventh digit ends the entry
wait_for "1234567" 5 29
t send-keys -t "$session" C-o Space   # pager language: English -> Cyrillic
wait_for "Cyrillic" 11 63
t send-keys -t "$session" C-n Space   # OTA function on
wait_for "Enable " 15 29
t send-keys -t "$session" Enter       # on to the greeting
t send-keys -t "$session" -l HELLO
t send-keys -t "$session" Enter
wait_for "HELLO      " 16 29

t send-keys -t "$session" F1
wait_for "   Write Start...  Please Wait !" 20 1
wait_for "    Write OK! Press any key to continus" 20 1 20
t send-keys -t "$session" Enter
wait_status_clear

# The image those settings give, worked out from the pager's word map.
python3 - "$FILE" "$PASSWORD" <<'PY' || fail "memory file differs from the expected image"
import struct, sys

path, password = sys.argv[1], int(sys.argv[2], 0)
w = [0] * 256

def pair(a):            # address pair: flag + bits 8..22, then bits 0..7 high
    return ((a >> 8) | (0x8000 if a > 7 else 0)), (a & 0xFF) << 8

def swap(v):
    return ((v << 8) & 0xFF00) | ((v >> 8) & 0xFF)

def text(first, s):
    b = s.encode("latin-1")
    for i in range(0, len(b), 2):
        w[first + i // 2] = b[i] | b[i + 1] << 8

cyrillic = [
    "ustan. signal   ", "ustanowitx wremq", "ustan. budilxnik", "wykl`~itx       ",
    "ustan. kontrast ", "~tenie soob}    ", "wwod priwetstwiq", "udalitx soob}   ",
    "za}ititx soob}.?", "udalitx?        ", "snqtx za}itu?   ", "  postrani~no   ",
    "    medl ?      ", "    sredn ?     ", "    bystr ?     ", "    000000000000",
    "wykl`~itx ?     ", "po~towoe soob}. ", "tolxko ton      ", "   MEMORY FULL  ",
]
w[0], w[1] = pair(1234567)
n = int((931162.5 - 21400) / 12.5)
w[8] = 0x00B8 | (1 << 12)       # default SPF word, language Cyrillic
w[9] = 0xAAAA
w[12] = 0x5AA5
w[13] = (n >> 8) & 0x0F00       # lockout off
w[14] = swap(n & 0xFFFF)
w[15] = swap(640)
w[16] = swap(password)
w[17] = swap(0x084B)
w[18] = swap(0xE180)
for r, row in enumerate(cyrillic):
    text(19 + 8 * r, row)
text(224, "HELLO".ljust(16))
w[232] = 0x5AA5
w[235] = 0 * 256 + 30           # alphanumeric, unread alert on
w[236] = 0x0200                 # OTA on

got = struct.unpack("<256H", open(path, "rb").read())
bad = [(i, got[i], w[i]) for i in range(256) if got[i] != w[i]]
for i, g, e in bad[:20]:
    print(f"word {i}: file 0x{g:04X}, expected 0x{e:04X}", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
stop
written=$(md5sum <"$FILE")

# --- second run: the same pager, read back -------------------------------
start
# A fresh program shows the defaults until the pager is read.
wait_for "English" 11 63
t send-keys -t "$session" F4
wait_for "   Read Start ...   Please Wait !" 20 1
wait_for "   Read OK ! Press any Key to Continus" 20 1 20
wait_for "1234567" 5 29
wait_for "Cyrillic" 11 63
wait_for "Enable " 15 29
wait_for "Enable " 14 29
wait_for "HELLO           " 16 29
wait_for "Positive" 11 29
t send-keys -t "$session" Enter
wait_status_clear
stop
[[ $(md5sum <"$FILE") == "$written" ]] || fail "reading the pager changed its memory"
echo "PASS"

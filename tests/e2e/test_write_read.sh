#!/bin/bash
# F1 and F4 in a real terminal: set a few fields, write a simulated pager kept
# in a memory file, check the file word by word against an image worked out
# here from those settings, then start again on the same file and read it back.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
FILE=$E2E_DIR/pager.bin
PASSWORD=0x1234

start() {
    e2e_start -e PAGERPROG_PASSWORD=$PASSWORD --simulate="$FILE"
    e2e_wait_text "Address Identify"
}

stop() {
    e2e_keys Escape
    e2e_expect_status 0
}

# --- first run: a new pager, blank memory file -----------------------------
start
[[ -f $FILE && $(stat -c %s "$FILE") == 512 ]] || e2e_fail "memory file not created with 512 bytes"

e2e_keys -l 1234567 # address A; the seventh digit ends the entry
e2e_wait_at 5 29 "1234567"
e2e_keys C-o Space # pager language: English -> Cyrillic
e2e_wait_at 11 63 "Cyrillic"
e2e_keys C-n Space # OTA function on
e2e_wait_at 15 29 "Enable "
e2e_keys Enter # on to the greeting
e2e_keys -l HELLO
e2e_keys Enter
e2e_wait_at 16 29 "HELLO      "

e2e_keys F1
e2e_wait_at 20 1 "   Write Start...  Please Wait !"
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20

# The image those settings give, worked out from the pager's word map.
python3 - "$FILE" "$PASSWORD" <<'PY' || e2e_fail "memory file differs from the expected image"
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
e2e_wait_at 11 63 "English"
e2e_keys F4
e2e_wait_at 20 1 "   Read Start ...   Please Wait !"
e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
e2e_wait_at 5 29 "1234567"
e2e_wait_at 11 63 "Cyrillic"
e2e_wait_at 15 29 "Enable "
e2e_wait_at 14 29 "Enable "
e2e_wait_at 16 29 "HELLO           "
e2e_wait_at 11 29 "Positive"
e2e_keys Enter
e2e_wait_row_blank 20
stop
[[ $(md5sum <"$FILE") == "$written" ]] || e2e_fail "reading the pager changed its memory"
echo "ok"

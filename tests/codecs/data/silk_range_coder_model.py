#!/usr/bin/env python3
"""Range coder of SILK payloads written from its description (16-bit CDFs, 32-bit base, 16-bit
range), for the C++ coder's bit-exact test. Reads a case file (argument) and prints one line per
case.

Input lines:
  cdf v0 v1 ... vN            a table, numbered from 0 in the order given
  enc k t0 s0 t1 s1 ...       encode k symbols (symbol s with table t), wrap up
  dec HEX k t0 i0 t1 i1 ...   decode k symbols (table t, search start i) from the payload, then check
Output lines:
  enc: HEX error n             the payload (length by the length rule before the wrap-up), the
                               error code, the bytes written
  dec: s0 s1 ... error bits    the symbols, the error code after the check, bits read
"""
import sys

M32 = 0xFFFFFFFF


def clz32(x):
    x &= M32
    return 32 if x == 0 else 32 - x.bit_length()


class Coder:
    def __init__(self):
        self.length = 1024
        self.ix = 0
        self.base = 0
        self.rng = 0xFFFF
        self.error = 0
        self.buf = bytearray(1024)

    def fail(self, code):
        if self.error == 0:
            self.error = code

    def nbits(self):
        bits = 8 * self.ix + clz32(self.rng - 1) - 14
        return bits, (bits + 7) >> 3

    # ---- encoder
    def carry(self):
        i = self.ix - 1
        while i >= 0:
            self.buf[i] = (self.buf[i] + 1) & 0xFF
            if self.buf[i] != 0:
                break
            i -= 1

    def put(self):
        if self.ix >= self.length:
            self.fail(-1)
            return False
        self.buf[self.ix] = self.base >> 24
        self.ix += 1
        self.base = (self.base << 8) & M32
        return True

    def encode(self, s, cdf):
        if self.error:
            return
        low, high = cdf[s], cdf[s + 1]
        old = self.base
        self.base = (self.base + self.rng * low) & M32
        r32 = (self.rng * (high - low)) & M32
        if self.base < old:
            self.carry()
        if r32 >= 1 << 24:
            self.rng = r32 >> 16
        elif r32 >= 1 << 16:
            self.rng = r32 >> 8
            if not self.put():
                return
        else:
            self.rng = r32
            if not self.put() or not self.put():
                return
        if self.rng == 0:
            self.fail(-4)

    def wrap_up(self):
        if self.error:
            return
        bits, nbytes = self.nbits()
        b = 8 * self.ix
        d = bits - b
        v = ((0x800000 >> (d - 1)) + (self.base >> 8)) & M32
        v &= (M32 << (24 - d)) & M32
        if v >= 1 << 24:
            self.carry()
        need = 2 if d >= 9 else 1
        if self.ix + need > self.length:
            self.fail(-1)
            return
        self.buf[self.ix] = (v >> 16) & 0xFF
        self.ix += 1
        if d >= 9:
            self.buf[self.ix] = (v >> 8) & 0xFF
            self.ix += 1
        if bits & 7:
            self.buf[nbytes - 1] |= 0xFF >> (bits & 7)

    # ---- decoder
    def start(self, payload):
        self.__init__()
        n = len(payload)
        if n > 1024:
            self.length = 0
            self.error = -8
            return
        if n < 1:
            self.length = 0
            self.error = -6
            return
        self.buf[:n] = payload
        self.length = n
        self.base = 0
        for k in range(4):
            self.base = (self.base << 8) | (payload[k] if k < n else 0)

    def get(self):
        if self.ix >= self.length:
            return 0
        pos = 4 + self.ix
        self.ix += 1
        return self.buf[pos] if pos < self.length else 0

    def decode(self, cdf, i):
        if self.error:
            return 0
        rng, base = self.rng, self.base
        # Find s with rng*cdf[s] <= base < rng*cdf[s+1], from i down or up.
        if rng * cdf[i] > base:
            while True:
                if i == 0 or cdf[i] == 0:
                    self.fail(-2)
                    return 0
                i -= 1
                if rng * cdf[i] <= base:
                    break
        else:
            while True:
                if cdf[i] > 65534:
                    self.fail(-2)
                    return 0
                if rng * cdf[i + 1] > base:
                    break
                i += 1
        s = i
        low, high = cdf[s], cdf[s + 1]
        base -= rng * low
        r32 = rng * (high - low)
        if r32 >= 1 << 24:
            self.rng = r32 >> 16
        elif r32 >= 1 << 16:
            if base >= 1 << 24:
                self.fail(-3)
                return s
            self.rng = r32 >> 8
            base = ((base << 8) | self.get()) & M32
        else:
            if base >= 1 << 16:
                self.fail(-3)
                return s
            self.rng = r32
            base = ((base << 8) | self.get()) & M32
            base = ((base << 8) | self.get()) & M32
        self.base = base
        if self.rng == 0:
            self.fail(-4)
        return s

    def check(self):
        if self.error:
            return
        bits, nbytes = self.nbits()
        if nbytes > self.length:
            self.fail(-5)
            return
        if bits & 7:
            mask = 0xFF >> (bits & 7)
            if self.buf[nbytes - 1] & mask != mask:
                self.fail(-5)


def main():
    cdfs = []
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "cdf":
                cdfs.append([int(x) for x in w[1:]])
            elif w[0] == "enc":
                k = int(w[1])
                c = Coder()
                for j in range(k):
                    c.encode(int(w[3 + 2 * j]), cdfs[int(w[2 + 2 * j])])
                bits, nbytes = c.nbits()
                c.wrap_up()
                hexs = bytes(c.buf[:min(nbytes, 1024)]).hex() if nbytes > 0 else "-"
                out.append("%s %d %d" % (hexs, c.error, c.ix))
            elif w[0] == "dec":
                payload = bytes.fromhex(w[1]) if w[1] != "-" else b""
                k = int(w[2])
                c = Coder()
                c.start(payload)
                syms = [c.decode(cdfs[int(w[3 + 2 * j])], int(w[4 + 2 * j])) for j in range(k)]
                c.check()
                bits, _ = c.nbits()
                out.append(" ".join(str(s) for s in syms) + " %d %d" % (c.error, bits))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reference values for the hash tests, computed by plain Python implementations written
from the published algorithm descriptions (MurmurHash3 x86_32, the MPQ string hash and
SpookyHash V2 Short), independent of the C++ sources.

Prints one line per case:  <algorithm> <parameter> <hex input> <hex result>
"""

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


def rotl32(x, r):
    return ((x << r) | (x >> (32 - r))) & M32


def murmur3_x86_32(data, seed):
    c1, c2 = 0xCC9E2D51, 0x1B873593
    h = seed & M32
    n = len(data) // 4
    for i in range(n):
        k = int.from_bytes(data[4 * i:4 * i + 4], "little")
        k = (k * c1) & M32
        k = rotl32(k, 15)
        k = (k * c2) & M32
        h ^= k
        h = rotl32(h, 13)
        h = (h * 5 + 0xE6546B64) & M32
    tail = data[4 * n:]
    if tail:
        k = int.from_bytes(tail, "little")
        k = (k * c1) & M32
        k = rotl32(k, 15)
        k = (k * c2) & M32
        h ^= k
    h ^= len(data) & M32
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & M32
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & M32
    h ^= h >> 16
    return h


def mpq_table():
    table = [0] * 1280
    seed = 0x00100001
    for i in range(256):
        for r in range(5):
            seed = (seed * 125 + 3) % 0x2AAAAB
            high = seed & 0xFFFF
            seed = (seed * 125 + 3) % 0x2AAAAB
            low = seed & 0xFFFF
            table[r * 256 + i] = (high << 16) | low
    return table


TABLE = mpq_table()


def mpq_hash(data, htype):
    s1, s2 = 0x7FED7FED, 0xEEEEEEEE
    for b in data:
        c = b - 32 if 0x61 <= b <= 0x7A else b  # C-locale upper case
        s1 = TABLE[htype * 256 + c] ^ ((s1 + s2) & M32)
        s2 = (c + s1 + s2 + (s2 << 5) + 3) & M32
    return s1


def rot64(x, k):
    return ((x << k) | (x >> (64 - k))) & M64


SC_CONST = 0xDEADBEEFDEADBEEF


def short_mix(h):
    rots = [50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36]
    for step, r in enumerate(rots):
        # step j rotates h[j+2], adds h[j+3], xors into h[j] (indices mod 4)
        i = (step + 2) % 4
        h[i] = rot64(h[i], r)
        h[i] = (h[i] + h[(i + 1) % 4]) & M64
        h[(i + 2) % 4] ^= h[i]


def short_end(h):
    rots = [15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63]
    for step, r in enumerate(rots):
        # h[j+3] ^= h[j+2]; h[j+2] = rot(h[j+2]); h[j+3] += h[j+2]
        i = (step + 2) % 4
        t = (i + 1) % 4
        h[t] ^= h[i]
        h[i] = rot64(h[i], r)
        h[t] = (h[t] + h[i]) & M64


def spooky_short(data, seed1, seed2):
    length = len(data)
    h = [seed1, seed2, SC_CONST, SC_CONST]
    pos = 0

    def word(off):
        return int.from_bytes(data[off:off + 8], "little")

    if length > 15:
        while length - pos >= 32:
            h[2] = (h[2] + word(pos)) & M64
            h[3] = (h[3] + word(pos + 8)) & M64
            short_mix(h)
            h[0] = (h[0] + word(pos + 16)) & M64
            h[1] = (h[1] + word(pos + 24)) & M64
            pos += 32
        if length - pos >= 16:
            h[2] = (h[2] + word(pos)) & M64
            h[3] = (h[3] + word(pos + 8)) & M64
            short_mix(h)
            pos += 16
    rest = data[pos:]
    h[3] = (h[3] + ((length << 56) & M64)) & M64
    if not rest:
        h[2] = (h[2] + SC_CONST) & M64
        h[3] = (h[3] + SC_CONST) & M64
    else:
        # the last 0..15 bytes: the first 8 go to c, the rest to d, little-endian
        h[2] = (h[2] + int.from_bytes(rest[:8], "little")) & M64
        h[3] = (h[3] + int.from_bytes(rest[8:], "little")) & M64
    short_end(h)
    return h[0], h[1]


def inputs():
    texts = [b"", b"a", b"abc", b"Abc", b"ABC", b"hello world", b"open_id_12345",
             b"The quick brown fox jumps over the lazy dog", bytes(range(256))]
    for n in range(0, 100):
        texts.append(bytes((i * 37 + n) & 0xFF for i in range(n)))
    return texts


def main():
    out = []
    for data in inputs():
        hx = data.hex() or "-"
        for seed in (0, 97, 10163, 0xFFFFFFFF):
            out.append("murmur3_32 %d %s %08x" % (seed, hx, murmur3_x86_32(data, seed)))
        for t in range(5):
            out.append("mpq %d %s %08x" % (t, hx, mpq_hash(data, t)))
        for s1, s2 in ((0, 0), (10163, 97), (0x0123456789ABCDEF, 0xFEDCBA9876543210)):
            h1, h2 = spooky_short(data, s1, s2)
            out.append("spooky %x:%x %s %016x:%016x" % (s1, s2, hx, h1, h2))
    print("\n".join(out))


if __name__ == "__main__":
    main()

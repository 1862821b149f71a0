#!/usr/bin/python3
"""Reference for the TEA tests, written from the published Tiny Encryption Algorithm with the
cycle count as a parameter (16 here), the two chaining modes and their padding format, and the
16-bit frame variant. Independent of the C++ sources.

  tea_reference.py batch <file>
      runs one decrypt or encrypt command (arguments as below) per line of the file, printing
      one result line each
  tea_reference.py uin <key hex> <text>
      reads an account-number tag (the letters-and-digits base64 of a mode-2 ciphertext) back
      to the number, or prints "refused"
  tea_reference.py vectors
      prints "ecb <key> <block> <cipher>" and "frame <key words> <frame words> <cipher words>"
  tea_reference.py decrypt <mode 1|2> <key hex> <cipher hex>
      prints the plaintext hex ("-" when empty) or "refused"
  tea_reference.py encrypt <mode 1|2> <key hex> <plain hex or -> <random hex>
      prints the ciphertext; the random hex gives the head byte's random bits, the pad bytes and
      the two random bytes in that order (3 + pad bytes)
"""
import sys

M32 = 0xFFFFFFFF
DELTA = 0x9E3779B9


def tea_encrypt(block, key, cycles=16):
    y, z = int.from_bytes(block[:4], "big"), int.from_bytes(block[4:], "big")
    k = [int.from_bytes(key[i:i + 4], "big") for i in range(0, 16, 4)]
    s = 0
    for _ in range(cycles):
        s = (s + DELTA) & M32
        y = (y + ((((z << 4) + k[0]) & M32) ^ ((z + s) & M32) ^ (((z >> 5) + k[1]) & M32))) & M32
        z = (z + ((((y << 4) + k[2]) & M32) ^ ((y + s) & M32) ^ (((y >> 5) + k[3]) & M32))) & M32
    return y.to_bytes(4, "big") + z.to_bytes(4, "big")


def tea_decrypt(block, key, cycles=16):
    y, z = int.from_bytes(block[:4], "big"), int.from_bytes(block[4:], "big")
    k = [int.from_bytes(key[i:i + 4], "big") for i in range(0, 16, 4)]
    s = (DELTA * cycles) & M32
    for _ in range(cycles):
        z = (z - ((((y << 4) + k[2]) & M32) ^ ((y + s) & M32) ^ (((y >> 5) + k[3]) & M32))) & M32
        y = (y - ((((z << 4) + k[0]) & M32) ^ ((z + s) & M32) ^ (((z >> 5) + k[1]) & M32))) & M32
        s = (s - DELTA) & M32
    return y.to_bytes(4, "big") + z.to_bytes(4, "big")


# The published algorithm (32 cycles) with an all-zero key and block.
assert tea_encrypt(bytes(8), bytes(16), 32).hex() == "41ea3a0a94baa940"


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def padded(plain, rnd):
    pad = (8 - (len(plain) + 10) % 8) % 8
    assert len(rnd) == 3 + pad
    return bytes([(rnd[0] & 0xF8) | pad]) + rnd[1:] + plain + bytes(7)


def encrypt(mode, key, plain, rnd):
    msg = padded(plain, rnd)
    prev_c, prev_x, out = bytes(8), bytes(8), b""
    for i in range(0, len(msg), 8):
        x = xor(msg[i:i + 8], prev_c)
        c = tea_encrypt(x, key) if mode == 1 else xor(tea_encrypt(x, key), prev_x)
        out += c
        prev_c, prev_x = c, x
    return out


def decrypt(mode, key, cipher):
    if len(cipher) < 16 or len(cipher) % 8:
        return None
    prev_c, prev_x, msg = bytes(8), bytes(8), b""
    for i in range(0, len(cipher), 8):
        c = cipher[i:i + 8]
        x = tea_decrypt(c if mode == 1 else xor(c, prev_x), key)
        msg += xor(x, prev_c)
        prev_c, prev_x = c, x
    pad = msg[0] & 7
    n = len(cipher) - pad - 10
    if n < 0 or any(msg[3 + pad + n:]):
        return None
    return msg[3 + pad:3 + pad + n]


def frame_encrypt(v, k):
    y, z = v
    s = 0
    for _ in range(32):
        s = (s + 0x325F) & 0xFFFF
        y = (y + ((((z << 4) + k[0]) ^ (z + s) ^ ((z >> 5) + k[1])) & 0xFFFF)) & 0xFFFF
        z = (z + ((((y << 4) + k[2]) ^ (y + s) ^ ((y >> 5) + k[3])) & 0xFFFF)) & 0xFFFF
    return y, z


def vectors():
    keys = [bytes(16), bytes(range(16)), bytes.fromhex("0123456789abcdeffedcba9876543210"), b"\xff" * 16]
    blocks = [bytes(8), bytes(range(8)), b"\xff" * 8, bytes.fromhex("deadbeef01234567")]
    for k in keys:
        for b in blocks:
            print("ecb", k.hex(), b.hex(), tea_encrypt(b, k).hex())
    fkeys = [(0, 0, 0, 0), (1, 2, 3, 4), (0xFFFF, 0x1234, 0xABCD, 0x8000)]
    frames = [(0, 0), (1, 2), (0xFFFF, 0xFFFF), (0x1234, 0xFEDC)]
    for k in fkeys:
        for f in frames:
            c = frame_encrypt(f, k)
            print("frame", "%04x%04x%04x%04x" % k, "%04x%04x" % f, "%04x%04x" % c)


URL_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*_"


def url_decode(text):
    values, i = [], 0
    while i < len(text):
        if text[i] == "i":
            values.append({"a": 34, "b": 62, "c": 63}[text[i + 1]])
            i += 2
        else:
            values.append(URL_CHARS.index(text[i]))
            i += 1
    bits = "".join(format(v, "06b") for v in values)
    return bytes(int(bits[j:j + 8], 2) for j in range(0, len(bits) - 7, 8))


def run(args):
    cmd = args[0]
    if cmd == "decrypt":
        p = decrypt(int(args[1]), bytes.fromhex(args[2]), bytes.fromhex(args[3]))
        print("refused" if p is None else (p.hex() or "-"))
    elif cmd == "encrypt":
        plain = b"" if args[3] == "-" else bytes.fromhex(args[3])
        print(encrypt(int(args[1]), bytes.fromhex(args[2]), plain, bytes.fromhex(args[4])).hex())
    elif cmd == "uin":
        p = decrypt(2, bytes.fromhex(args[1]), url_decode(args[2]))
        print("refused" if p is None or len(p) != 4 else int.from_bytes(p, "little"))
    else:
        raise SystemExit("unknown command " + cmd)


def main():
    if sys.argv[1] == "vectors":
        vectors()
    elif sys.argv[1] == "batch":
        with open(sys.argv[2]) as f:
            for line in f:
                if line.strip():
                    run(line.split())
    else:
        run(sys.argv[1:])


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a driver archive for the installer's tests:
  make_driver.py OUT.zip KEY.pem KIND
KIND: good (a signed bundle), tampered (a file changed after signing), nobundle (an archive without
the bundle), slip (a good bundle plus an entry escaping the folder), unsigned (no signature file).
The manifest is one line "<sha256 hex>  <path>" per file in byte order, signed with openssl."""
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

out, key, kind = sys.argv[1], sys.argv[2], sys.argv[3]
files = {
    "Contents/Info.plist": b"<plist><dict><key>CFBundleIdentifier</key></dict></plist>\n",
    "Contents/MacOS/VIMBAudioPlugin": bytes(range(256)) * 8,
    "Contents/Resources/en.lproj/Localizable.strings": b"\"name\" = \"Virtual sound\";\n",
}
manifest = "".join("%s  %s\n" % (hashlib.sha256(files[p]).hexdigest(), p) for p in sorted(files))
with tempfile.TemporaryDirectory() as tmp:
    mpath = os.path.join(tmp, "manifest")
    with open(mpath, "w") as f:
        f.write(manifest)
    spath = os.path.join(tmp, "sig")
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, "-out", spath, mpath], check=True)
    with open(spath, "rb") as f:
        signature = f.read()
if kind == "tampered":
    files["Contents/Info.plist"] = b"<plist>changed</plist>\n"
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
root = "VIMBAudioPlugin.driver/" if kind != "nobundle" else "OtherPlugin.driver/"
for p in sorted(files):
    z.writestr(root + p, files[p])
if kind != "unsigned":
    z.writestr(root + "Contents/_CodeSignature/signature", signature)
if kind == "slip":
    z.writestr("../escaped.txt", b"outside")
z.close()

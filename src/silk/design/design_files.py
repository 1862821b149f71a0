"""The design scripts' last step: compare the committed table files with a fresh design (--check,
exit 1 on any difference) or write them."""

import os


def fenced(rel, text):
    """A C/C++ table file with its tables fenced from the formatter: clang-format off after the
    leading comments and includes, on at the end (files that fence themselves are left)."""
    if not rel.endswith((".cpp", ".h")) or "// clang-format off" in text:
        return text
    lines = text.split("\n")
    at = 0
    while at < len(lines) and (lines[at].startswith(("//", "#")) or not lines[at].strip()):
        at += 1
    body = "\n".join(lines[at:]).rstrip("\n")
    return "\n".join(lines[:at] + ["// clang-format off", body, "// clang-format on"]) + "\n"


def check_or_write(root, files, report, check, what):
    """files maps paths relative to root to their text; what names them in the all-match line."""
    files = {rel: fenced(rel, text) for rel, text in files.items()}
    if check:
        bad = 0
        for rel, text in files.items():
            try:
                with open(os.path.join(root, rel)) as f:
                    have = f.read()
            except OSError:
                have = None
            if have != text:
                print(f"{rel}: differs from the design script's output")
                bad = 1
        if not bad:
            print(f"all designed {what} match")
        return bad
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    print("\n".join(report))
    return 0

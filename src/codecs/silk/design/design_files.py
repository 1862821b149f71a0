"""The design scripts' last step: compare the committed table files with a fresh design (--check,
exit 1 on any difference) or write them."""

import os


def check_or_write(root, files, report, check, what):
    """files maps paths relative to root to their text; what names them in the all-match line."""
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

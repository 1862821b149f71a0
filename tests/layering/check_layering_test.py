#!/usr/bin/python3
"""The layering check on small trees: it passes a clean one and names file and line of each
deliberate breach.  Usage: check_layering_test.py <path of check_layering.py>"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = None

TARGETS = [
    ("kyz_foundation", "src/foundation", []),
    ("kyz_transport", "src/transport", ["kyz_foundation"]),
    ("kyz_protocol", "src/protocol", ["kyz_foundation"]),
    ("kyz_engine_os", "src/engine/os", ["kyz_foundation"]),
    ("kyz_engine", "src/engine", ["kyz_engine_os"]),
    ("kyz_platform_http", "platform/http", ["kyz_foundation"]),
    ("kyz_test_support", "tests/support", ["kyz_transport"]),
    ("foundation_tests", "tests/foundation", ["kyz_foundation", "kyz_test_support"]),
    ("transport_tests", "tests/transport", ["kyz_transport", "kyz_test_support"]),
    ("kyz_bench_a", "bench", ["kyz_protocol"]),
    ("kyz_bench_b", "bench", ["kyz_transport"]),
]

FOLDERS = """
family audio: engine dsp
kyz_foundation:
  sys task
kyz_transport:
  binary rudp rudp/sender
"""

# A tree that keeps every rule.
CLEAN = {
    "src/foundation/sys/a.h": "#pragma once\n#include <vector>\n",
    "src/foundation/task/b.h": '#include "foundation/sys/a.h"\n#include "foundation/task/b_internal.h"\n',
    "src/foundation/task/b_internal.h": "#pragma once\n",
    "src/transport/binary/c.h": '#include "foundation/task/b.h"\n',
    "src/transport/rudp/face.h": '#include "transport/binary/c.h"\n',
    "src/transport/rudp/sender/s.cpp": '#include "transport/rudp/face.h"\n',
    "src/protocol/pkg/p.cpp": '#include "protocol/pkg/pkg_messages.h"\n#include "foundation/sys/a.h"\n',
    "src/engine/os/log.h": '#include "foundation/sys/a.h"\n',
    "src/engine/graph.h": '#include "engine/os/log.h"\n#include "local.h"\n',
    "src/engine/local.h": "#pragma once\n",
    "platform/http/client.h": '#include "foundation/sys/a.h"\n#include <curl/curl.h>\n',
    "tests/support/helper.h": '#include "transport/binary/c.h"\n',
    "tests/foundation/sys/a_test.cpp": '#include "support/helper.h"\n#include "foundation/sys/a.h"\n',
    "tests/transport/x_test.cpp": '#include "transport/rudp/face.h"\n#include "foundation/sys/a.h"\n',
    "bench/a_bench.cpp": '#include "protocol/pkg/pkg_messages.h"\n#include "transport/binary/c.h"\n'
                         '#include "quality_report/quality_report.pb.h"\n',
}


class LayeringCheckTest(unittest.TestCase):
    def run_check(self, extra=None, drop=(), targets_extra=()):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN)
            files.update(extra or {})
            for rel in drop:
                files.pop(rel)
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            targets = os.path.join(root, "targets.txt")
            with open(targets, "w") as f:
                for name, folder, deps in TARGETS + list(targets_extra):
                    f.write("%s\t%s\t%s\n" % (name, folder, ",".join(deps)))
            folders = os.path.join(root, "folders.txt")
            with open(folders, "w") as f:
                f.write(textwrap.dedent(FOLDERS))
            r = subprocess.run([sys.executable, CHECK, "--root", root, "--targets", targets,
                                "--folders", folders], capture_output=True, text=True)
            return r.returncode, r.stdout + r.stderr

    def assertBreach(self, extra, where, words):
        code, out = self.run_check(extra)
        self.assertEqual(code, 1, out)
        lines = [l for l in out.splitlines() if l.startswith(where + ":")]
        self.assertEqual(len(lines), 1, out)
        for w in words:
            self.assertIn(w, lines[0])

    def test_clean_tree_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_library_including_a_library_it_does_not_link(self):
        self.assertBreach({"src/protocol/pkg/q.cpp": '// upper\n#include "transport/binary/c.h"\n'},
                          "src/protocol/pkg/q.cpp:2", ["kyz_protocol", "kyz_transport", "DEPS"])

    def test_lower_library_including_a_higher_one(self):
        self.assertBreach({"src/foundation/sys/d.h": '#include "transport/binary/c.h"\n'},
                          "src/foundation/sys/d.h:1", ["kyz_foundation", "kyz_transport"])

    def test_nested_library_is_its_own(self):
        # engine/os sits inside engine's folder but is a library below it.
        self.assertBreach({"src/engine/os/e.cpp": '#include "engine/graph.h"\n'},
                          "src/engine/os/e.cpp:1", ["kyz_engine_os", "kyz_engine"])

    def test_nested_library_linked_from_below_its_outer_one(self):
        # The room, below the context, links a library kept in the context's folder.
        nested = [("kyz_room", "src/room", ["kyz_context_ids"]),
                  ("kyz_context_ids", "src/context/ids", ["kyz_foundation"]),
                  ("kyz_context", "src/context", ["kyz_room", "kyz_context_ids"])]
        code, out = self.run_check(targets_extra=nested)
        self.assertEqual(code, 1, out)
        lines = [l for l in out.splitlines() if l.startswith("src/room:")]
        self.assertEqual(len(lines), 1, out)
        for w in ("kyz_context_ids", "src/context/ids", "kyz_context", "folder of its own"):
            self.assertIn(w, lines[0])
        # Within one family the same shape is the family's own business.
        family = [("kyz_dsp", "src/dsp", ["kyz_engine_os"]),
                  ("kyz_engine", "src/engine", ["kyz_engine_os", "kyz_dsp"])]
        code, out = self.run_check(targets_extra=family)
        self.assertEqual(code, 0, out)

    def test_folder_holding_a_higher_floor(self):
        # dsp links the engine's OS layer, which it may include; but that layer sits in the folder of
        # the engine, which holds a library above dsp, so the folders no longer read as floors.
        upper = [("kyz_dsp", "src/dsp", ["kyz_engine_os"]),
                 ("kyz_engine_graph", "src/engine/topo", ["kyz_engine", "kyz_dsp"])]
        code, out = self.run_check({"src/dsp/d.cpp": '#include <math.h>\n#include "engine/os/log.h"\n'},
                                   targets_extra=upper)
        self.assertEqual(code, 1, out)
        lines = [l for l in out.splitlines() if l.startswith("src/dsp/d.cpp:2:")]
        self.assertEqual(len(lines), 1, out)
        for w in ("kyz_dsp (floor 2)", "engine/os/log.h", "src/engine/", "floor 3"):
            self.assertIn(w, lines[0])
        # The same library in a folder of its own at its floor keeps the rule.
        own = [("kyz_dsp", "src/dsp", ["kyz_engine_os"]),
               ("kyz_engine_graph", "src/enginetopo", ["kyz_engine", "kyz_dsp"])]
        code, out = self.run_check({"src/dsp/d.cpp": '#include "engine/os/log.h"\n',
                                    "src/enginetopo/t.cpp": '#include "engine/graph.h"\n#include "dsp/d.h"\n',
                                    "src/dsp/d.h": "#pragma once\n"}, targets_extra=own)
        self.assertEqual(code, 0, out)

    def test_platform_library_keeps_its_deps(self):
        self.assertBreach({"platform/http/d.cpp": '#include "protocol/pkg/pkg_messages.h"\n'},
                          "platform/http/d.cpp:1", ["kyz_platform_http", "kyz_protocol"])

    def test_folder_including_a_folder_above_it(self):
        self.assertBreach({"src/foundation/sys/d.cpp": '\n\n#include "foundation/task/b.h"\n'},
                          "src/foundation/sys/d.cpp:3", ["sys/", "task/", "above"])
        self.assertBreach({"src/transport/rudp/bad.h": '#include "transport/rudp/sender/s.h"\n',
                           "src/transport/rudp/sender/s.h": "#pragma once\n"},
                          "src/transport/rudp/bad.h:1", ["rudp/", "rudp/sender/"])

    def test_folder_missing_from_the_order(self):
        self.assertBreach({"src/foundation/newdir/n.cpp": '#include "foundation/sys/a.h"\n'},
                          "src/foundation/newdir/n.cpp:1", ["newdir", "not listed"])

    def test_internal_header_of_another_folder(self):
        self.assertBreach({"src/transport/binary/i.cpp": '#include "foundation/task/b_internal.h"\n'},
                          "src/transport/binary/i.cpp:1", ["internal"])

    def test_tests_including_another_subsystems_tests(self):
        self.assertBreach({"tests/foundation/helper.h": "#pragma once\n",
                           "tests/transport/y_test.cpp": '#include "foundation/helper.h"\n'},
                          "tests/transport/y_test.cpp:1", ["tests of foundation", "tests/support"])

    def test_test_support_gives_its_headers_not_its_links(self):
        self.assertBreach({"tests/foundation/z_test.cpp": '#include "transport/binary/c.h"\n'},
                          "tests/foundation/z_test.cpp:1", ["foundation_tests", "kyz_transport"])

    def test_library_including_test_code(self):
        self.assertBreach({"src/transport/binary/t.cpp": '#include "support/helper.h"\n'},
                          "src/transport/binary/t.cpp:1", ["kyz_test_support"])

    def test_benchmarks_see_what_any_of_them_links_only(self):
        self.assertBreach({"bench/c_bench.cpp": '#include "engine/graph.h"\n'},
                          "bench/c_bench.cpp:1", ["kyz_engine"])

    def test_relative_include_is_resolved_beside_the_file(self):
        self.assertBreach({"src/protocol/pkg/up.h": "#pragma once\n",
                           "src/foundation/sys/r.cpp": '#include "../../protocol/pkg/up.h"\n'},
                          "src/foundation/sys/r.cpp:1", ["kyz_protocol"])


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main(verbosity=1)

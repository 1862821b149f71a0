#!/usr/bin/python3
"""The architecture page check on small trees: it passes a page that names everything and names
each thread, folder or path a page leaves out or gets wrong.
Usage: check_architecture_test.py <path of check_architecture.py>"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# Every way the code names a thread today, each once.
TREE = {
    "src/foundation/singleton/xp_task_manager.h":
        'class XPTaskManager {\n  static constexpr const char* kDefaultTaskName = "sdk_task_default";\n};\n',
    "src/foundation/singleton/xp_task_manager.cpp":
        "const Row kSharedTasks[] = {\n    {XPTaskManager::kDefaultTaskName, 10},\n};\n",
    "src/signalling/network/net.h": 'struct N { static constexpr const char* kTaskName = "sdk_task_network"; };\n',
    "src/signalling/network/net.cpp": "N::N() : m_task(new CXPTaskIO(kTaskName, 1, prio)) {}\n",
    "src/config/chan.h": 'struct C { static constexpr const char* kTaskName = "sdk_task_httpChannel"; };\n',
    "src/config/chan.cpp": "void C::Go() { m_task = new CXPTaskIO(kTaskName, 1, prio); }\n",
    "src/voicemsg/asr.cpp":
        'A::A() : m_task(new CXPTaskIO("sdk_task_ASR_network", 1, ethread_priority_middle)) {}\n'
        '// new CXPTaskIO("in_a_comment", 1, 1) is no thread\n',
    "src/voicemsg/transfer/queue.cpp":
        'void Q::Run() {\n  pthread_setname_np(pthread_self(), "ptt_http_queue");\n}\n',
    "src/voicemsg/audio/voice.h": 'struct V { static constexpr const char* kThreadName = "VoiceThreadHelper"; };\n',
    "src/voicemsg/audio/voice.cpp":
        "void V::Run() {\n  const std::string name = std::string(kThreadName).substr(0, 15);\n"
        "  pthread_setname_np(pthread_self(), name.c_str());\n}\n",
    "src/engine/os/thread.cpp": "void T::Go() { pthread_setname_np(pthread_self(), shortName); }\n",
    "platform/http/loop.cpp":
        'constexpr char kLoopThreadName[] = "url_loop";\n'
        'void L::Go() { CXPTaskIO task("url_task", 1, 1); auto t = std::make_unique<CXPTaskIO>("url_made", 1, 1); }\n',

    "tools/demo/main.cpp": 'int main() { CXPTaskBase* t = XPTaskCreate("demo_task", 1, 1); }\n',
    "tools/testservice/app/app.cpp": "int a;\n",
    "tools/testservice/voice/voice.cpp": "int v;\n",
}

PAGE = """# Architecture

| thread | made by |
|---|---|
| "sdk_task_default" | `XPTaskManager` (`src/foundation/singleton`) |
| "sdk_task_network" | `src/signalling/network/net.cpp` |
| "sdk_task_httpChannel" | `src/config` |
| "sdk_task_ASR_network" | `src/voicemsg/asr.cpp` |
| "ptt_http_queue" | `src/voicemsg/transfer` |
| "VoiceThreadHelper" | `src/voicemsg/audio` |
| "demo_task" | `tools/demo` |
| "url_loop", "url_task", "url_made" | `platform/http` |

Folders: `src/foundation`, `src/signalling`, `src/config`, `src/voicemsg`, `src/engine`,
`platform/http`, `tools/testservice/app`, `tools/testservice/voice`, and `tools/testservice`.
"""


class ArchitectureCheckTest(unittest.TestCase):
    def run_check(self, page=PAGE, extra=None):
        with tempfile.TemporaryDirectory() as root:
            files = dict(TREE)
            files.update(extra or {})
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "architecture.md"), "w") as f:
                f.write(page)
            r = subprocess.run([sys.executable, CHECK, "--root", root, "--list"], capture_output=True, text=True)
            return r.returncode, r.stdout + r.stderr

    def test_a_page_naming_everything_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)
        for name in ("sdk_task_default", "sdk_task_network", "sdk_task_httpChannel", "sdk_task_ASR_network",
                     "ptt_http_queue", "VoiceThreadHelper", "demo_task", "url_loop", "url_task", "url_made"):
            self.assertIn('"%s"' % name, out)
        self.assertNotIn("in_a_comment", out)

    def test_each_missing_thread_fails(self):
        for name in ("sdk_task_default", "sdk_task_network", "sdk_task_httpChannel", "sdk_task_ASR_network",
                     "ptt_http_queue", "VoiceThreadHelper", "demo_task", "url_loop", "url_task", "url_made"):
            with self.subTest(name=name):
                code, out = self.run_check(PAGE.replace('"%s"' % name, "(gone)"))
                self.assertEqual(code, 1, out)
                self.assertIn('thread "%s"' % name, out)

    def test_a_name_unquoted_or_inside_a_longer_one_does_not_count(self):
        page = PAGE.replace('"sdk_task_network"', "sdk_task_network")
        code, out = self.run_check(page)
        self.assertEqual(code, 1, out)
        self.assertIn('thread "sdk_task_network"', out)

    def test_a_new_thread_in_the_code_fails_until_the_page_names_it(self):
        extra = {"src/report/diag.cpp": 'void D::Go() { pthread_setname_np(pthread_self(), "net_diagnose"); }\n'}
        code, out = self.run_check(PAGE + "\n`src/report`\n", extra)
        self.assertEqual(code, 1, out)
        self.assertIn('thread "net_diagnose"', out)
        code, out = self.run_check(PAGE + '\n`src/report` "net_diagnose"\n', extra)
        self.assertEqual(code, 0, out)

    def test_each_missing_folder_fails(self):
        for folder in ("src/config", "platform/http", "tools/testservice/voice"):
            with self.subTest(folder=folder):
                code, out = self.run_check(PAGE.replace("`%s`" % folder, "").replace("`%s/" % folder, "`"))
                self.assertEqual(code, 1, out)
                self.assertIn("folder %s is not on the page" % folder, out)

    def test_a_longer_folder_name_does_not_stand_for_a_shorter_one(self):
        code, out = self.run_check(PAGE, {"src/voice/x.cpp": "int x;\n"})
        self.assertEqual(code, 1, out)
        self.assertIn("folder src/voice is not on the page", out)

    def test_a_file_or_member_that_does_not_exist_fails(self):
        code, out = self.run_check(PAGE + "\n`net.cpp` `V::Run` `N::N` `XPTaskManager::kDefaultTaskName`\n")
        self.assertEqual(code, 0, out)
        for token in ("gone.cpp", "V::Gone", "Gone::Run"):
            with self.subTest(token=token):
                code, out = self.run_check(PAGE + "\n`%s`\n" % token)
                self.assertEqual(code, 1, out)
                self.assertIn("names %s," % token, out)

    def test_a_backticked_path_that_does_not_exist_fails(self):
        code, out = self.run_check(PAGE + "\nSee `src/config/gone.cpp` and `tests/<subsystem>`.\n")
        self.assertEqual(code, 1, out)
        self.assertIn("src/config/gone.cpp", out)
        self.assertNotIn("<subsystem>", out)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()

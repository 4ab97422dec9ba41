#!/usr/bin/env python3
"""Plants tiny trees and checks that check-event-loops.py fails on a new
wait for events in product code, and on a listed one that went, and passes
on tests, comments and strings."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-event-loops.py")


def check(files, known=()):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, SCRIPT, "--root", root, "--known", *known],
                              capture_output=True, text=True)


class EventLoopCheck(unittest.TestCase):
    def test_new_waits_in_product_code_fail(self):
        for text in ("void f() { QCoreApplication::processEvents(); }\n",
                     "void f() { QApplication::processEvents(QEventLoop::AllEvents, 10); }\n",
                     "void f() { QEventLoop loop; loop.exec(); }\n",
                     "void f() { auto* l = new QEventLoop(this); }\n"):
            result = check({"backup/forms/NewWindow.cpp": text})
            self.assertEqual(result.returncode, 1, text)
            self.assertIn("backup/forms/NewWindow.cpp", result.stdout)

    def test_tests_comments_and_strings_pass(self):
        result = check({
            "tests/forms/WindowTest.cpp": "void f() { QCoreApplication::processEvents(); }\n",
            "bench/Bench.cpp": "void f() { QEventLoop loop; }\n",
            "ui/Doc.h": "// no processEvents() here, no QEventLoop loop;\n/* processEvents() */\n",
            "ui/Text.cpp": 'const char* t = "processEvents()";\n',
        })
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_listed_waits_pass_and_only_as_many(self):
        wait = "void f() { QCoreApplication::processEvents(); }\n"
        self.assertEqual(check({"ui/Old.cpp": wait}, ["ui/Old.cpp=1"]).returncode, 0)
        result = check({"ui/Old.cpp": wait * 2}, ["ui/Old.cpp=1"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("ui/Old.cpp: 2 event wait(s), 1 allowed", result.stdout)

    def test_a_listed_wait_that_went_must_leave_the_list(self):
        result = check({"ui/Old.cpp": "int x;\n"}, ["ui/Old.cpp=1"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("shorten KNOWN", result.stdout)


if __name__ == "__main__":
    unittest.main()

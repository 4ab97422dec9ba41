#!/usr/bin/env python3
"""Plants tiny trees and checks that check-layering.py fails on every upward
include and passes on the includes the layering allows."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layering.py")

# (including file, included file): each must be refused.
UPWARD = [
    ("platform/A.cpp", "foundation/B.h"),
    ("platform/net/A.cpp", "transfer/B.h"),
    ("foundation/A.h", "transfer/B.h"),
    ("foundation/A.cpp", "ui/B.h"),
    ("transfer/A.cpp", "ui/B.h"),
    ("ui/A.cpp", "transfer/B.h"),
    ("transfer/A.cpp", "services/ftp/B.h"),
    ("services/mail/A.cpp", "backup/B.h"),
    ("backup/A.cpp", "ui/B.h"),
    ("backup/A.cpp", "backup/forms/B.h"),
    ("backup/forms/A.cpp", "editor/B.h"),
    ("editor/A.cpp", "main/B.h"),
    ("scheduling/A.cpp", "backup/B.h"),
    ("scheduling/A.cpp", "ui/B.h"),
    ("scheduling/A.cpp", "scheduling/forms/B.h"),
    ("scheduling/forms/A.cpp", "editor/B.h"),
    ("restore/A.cpp", "ui/B.h"),
    ("restore/A.cpp", "restore/forms/B.h"),
    ("restore/A.cpp", "editor/B.h"),
    ("restore/forms/A.cpp", "main/B.h"),
    ("editor/A.cpp", "restore/forms/B.h"),
    ("restore/A.cpp", "main/B.h"),
    ("programs/common/A.cpp", "ui/B.h"),
    ("programs/common/A.cpp", "transfer/B.h"),
    ("programs/ravelin/A.cpp", "ui/B.h"),
    ("programs/ravelin/A.cpp", "programs/ravelin/forms/B.h"),
    ("programs/ravelin/A.cpp", "programs/common/forms/B.h"),
    ("programs/sentrel/A.cpp", "ui/B.h"),
    ("programs/sentrel/A.cpp", "programs/ravelin/B.h"),
    ("programs/sentrel/A.cpp", "programs/sentrel/forms/B.h"),
    ("programs/sentrel/forms/A.cpp", "programs/ravelin/forms/B.h"),
    # Units of one folder kept apart: the walk and what it writes to.
    ("backup/DirWalk.cpp", "backup/ZipLayouts.h"),
    ("backup/DirWalk.h", "backup/FtpDestination.h"),
    ("backup/DirWalk.cpp", "backup/LocalDestination.h"),
    ("backup/DirWalk_files.cpp", "backup/ZipLayouts.h"),
    ("backup/LocalDestination.cpp", "backup/DirWalk.h"),
    ("backup/ZipLayouts.cpp", "backup/DirWalk.h"),
    ("backup/FtpDestination.h", "backup/DirWalk.h"),
    ("backup/PendingCopy.cpp", "backup/DirWalk.h"),
    ("backup/CopyWithVersions.cpp", "backup/DirWalk.h"),
]

# (including file, included file): each must pass.
ALLOWED = [
    ("platform/A.cpp", "platform/net/B.h"),
    ("foundation/A.cpp", "platform/B.h"),
    ("transfer/A.cpp", "foundation/B.h"),
    ("ui/A.cpp", "platform/B.h"),
    ("services/ftp/A.cpp", "ui/B.h"),
    ("services/ftp/A.cpp", "transfer/B.h"),
    ("backup/A.cpp", "services/processes/B.h"),
    ("backup/forms/A.cpp", "backup/B.h"),
    ("backup/forms/A.cpp", "ui/B.h"),
    ("restore/forms/A.cpp", "editor/B.h"),
    ("editor/A.cpp", "backup/forms/B.h"),
    ("main/A.cpp", "editor/B.h"),
    ("main/A.cpp", "scheduling/B.h"),
    ("scheduling/A.cpp", "services/processes/B.h"),
    ("scheduling/forms/A.cpp", "scheduling/B.h"),
    ("scheduling/forms/A.cpp", "ui/B.h"),
    ("editor/A.cpp", "scheduling/forms/B.h"),
    ("programs/ravelin/forms/A.cpp", "backup/forms/B.h"),
    ("programs/ravelin/A.cpp", "programs/common/B.h"),
    ("programs/ravelin/A.cpp", "transfer/B.h"),
    ("programs/ravelin/forms/A.cpp", "programs/common/forms/B.h"),
    ("programs/ravelin/program/A.cpp", "programs/ravelin/forms/B.h"),
    ("programs/sentrel/A.cpp", "backup/B.h"),
    ("programs/sentrel/A.cpp", "programs/common/B.h"),
    ("programs/sentrel/forms/A.cpp", "ui/B.h"),
    ("programs/sentrel/forms/A.cpp", "programs/sentrel/B.h"),
    ("tests/backup/A.cpp", "main/B.h"),
    ("restore/A.cpp", "backup/B.h"),
    ("restore/forms/A.cpp", "restore/B.h"),
    ("restore/forms/A.cpp", "backup/forms/B.h"),
    ("main/A.cpp", "restore/B.h"),
    ("main/A.cpp", "restore/forms/B.h"),
    ("backup/DirWalk.cpp", "backup/WalkDestination.h"),
    ("backup/DirWalk.cpp", "backup/WalkContext.h"),
    ("backup/ZipLayouts.cpp", "backup/WalkContext.h"),
    ("backup/ZipLayouts.cpp", "backup/LocalDestination.h"),
    ("backup/RunEntriesStage.cpp", "backup/DirWalk.h"),
    ("backup/RunEntriesStage.cpp", "backup/ZipLayouts.h"),
    ("restore/A.cpp", "backup/ZipLayouts.h"),
]


def plant(root, including, included, directive=None):
    for rel, text in ((included, "#pragma once\n"),
                      (including, directive or f'#include <vector>\n#include "{included}"\n')):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)


class LayeringCheck(unittest.TestCase):
    def check(self, including, included, directive=None):
        with tempfile.TemporaryDirectory() as root:
            plant(root, including, included, directive)
            return run_check(root)

    def test_fails_on_each_upward_include(self):
        for including, included in UPWARD:
            with self.subTest(including=including, included=included):
                result = self.check(including, included)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{including}:2: ", result.stdout)
                self.assertIn(included, result.stdout)

    def test_passes_on_each_allowed_include(self):
        for including, included in ALLOWED:
            with self.subTest(including=including, included=included):
                result = self.check(including, included)
                self.assertEqual(result.returncode, 0, result.stdout)

    def test_relative_include_is_resolved_beside_the_includer(self):
        result = self.check("foundation/A.cpp", "transfer/B.h", '#include "../transfer/B.h"\n')
        self.assertEqual(result.returncode, 1, result.stdout)

    def test_folder_without_a_layer_is_reported(self):
        result = self.check("gadgets/A.cpp", "platform/B.h")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("gadgets/A.cpp: folder has no place", result.stdout)

    def test_engine_files_outside_the_bridge_never_name_the_global_settings(self):
        reads = "#pragma once\nint Wait() { return TnSettings.OtherSettings.MaxWaitTime; }\n"
        cases = [
            ("backup/Run.cpp", reads, 1),
            ("restore/sub/Run.h", reads, 1),
            ("services/ftp/A.cpp", reads, 1),
            ("backup/forms/Dlg.cpp", reads, 0),
            ("main/Program.cpp", reads, 0),
            ("backup/ProgramValues.cpp", reads, 0),
            ("foundation/ProgramState.cpp", reads, 0),
            ("backup/Run.cpp", "// TnSettings stays out\nint x = env.TnSettings;\n", 0),
        ]
        for rel, text, code in cases:
            with self.subTest(rel=rel, text=text):
                with tempfile.TemporaryDirectory() as root:
                    os.makedirs(os.path.join(root, os.path.dirname(rel)))
                    with open(os.path.join(root, rel), "w") as f:
                        f.write(text)
                    result = run_check(root)
                    self.assertEqual(result.returncode, code, result.stdout)
                    if code:
                        self.assertIn(f"{rel}:2: an engine file reads the global TnSettings", result.stdout)

    def test_build_tree_inside_the_source_is_left_out(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, "build/platform/A.cpp", "foundation/B.h")
            open(os.path.join(root, "build", "CMakeCache.txt"), "w").close()
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
